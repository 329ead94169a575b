#!/usr/bin/env bash
# Configures and builds one configuration: `scripts/build.sh` (normal, in build/) or
# `scripts/build.sh asan` (AddressSanitizer + UndefinedBehaviorSanitizer, in build-asan/).
set -euo pipefail
cd "$(dirname "$0")/.."
kind="${1:-normal}"
case "$kind" in
  normal) dir=build; flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan) dir=build-asan; flags=(-DCMAKE_BUILD_TYPE=Debug -DBAHI_SANITIZE=ON) ;;
  *) echo "usage: scripts/build.sh [normal|asan]" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
ninja -C "$dir"

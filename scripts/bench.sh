#!/usr/bin/env bash
# Builds and runs the benchmarks (normal build, in build/). Arguments go to the engine benchmark,
# e.g. scripts/bench.sh --records 100000
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh normal
./build/bench/bahi-bench-engine "$@"

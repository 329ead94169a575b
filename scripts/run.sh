#!/usr/bin/env bash
# Installs what is missing, builds, makes a sample folder (once) and starts the program on it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh normal
if [ ! -f sample/COFILE.DBF ]; then
  build/tools/bahi-demo sample
fi
exec build/bahi --dir sample

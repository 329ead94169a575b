#!/usr/bin/env bash
# Installs what is missing, builds the normal and the sanitizer configurations, and runs every test
# of both through ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh normal
scripts/build.sh asan
jobs=$(nproc)
ctest --test-dir build --output-on-failure -j "$jobs"
# The engine and the posting core once more on the portable file path (plain reads and writes, no
# mappings: what network shares take), which the local disks of the runs above never choose.
BAHI_PORTABLE_IO=1 build/tests/engine_tests --gtest_brief=1
BAHI_PORTABLE_IO=1 build/tests/app_tests --gtest_brief=1 --gtest_filter='Posting*:BillWise*:BillLines*:Recompute*'
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
echo "test.sh: all tests passed"

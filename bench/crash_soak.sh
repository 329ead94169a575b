#!/usr/bin/env bash
# Kills a posting process with SIGKILL at random moments, 1,000 times by default (a fresh company
# for most kills, the rest piling up on one company), and checks the company after each kill: every
# table and index sound, every confirmed operation whole, the interrupted one done or undone whole,
# every balance equal to its rows. Prints the figures of the run; exits 1 when a check failed.
#   bench/crash_soak.sh [KILLS]
set -uo pipefail
cd "$(dirname "$0")/.."
kills=${1:-1000}
[ -x build/tests/app_tests ] || scripts/build.sh normal || exit 1
start=$(date +%s)
out=$(BAHI_CRASH_KILLS=$kills build/tests/app_tests --gtest_brief=1 --gtest_filter='PostingCrash.*' 2>&1)
rc=$?
end=$(date +%s)
echo "$out" | grep -E '^kills|Failure|FAILED|Expected|differ|torn|missing' | head -40
echo "crash soak: $kills kills in $((end - start)) s, $([ $rc -eq 0 ] && echo 'every check passed' || echo 'CHECKS FAILED')"
exit $rc

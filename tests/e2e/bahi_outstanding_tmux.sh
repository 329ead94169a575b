#!/usr/bin/env bash
# Drives the real bahi program in a real terminal (tmux, 80x25) through the party-wise outstanding
# statement of a sample company: Report > OS Reports > Billwise-I with the screen's choices
# (receivable, all pending, all parties, with page break), as on the year end, DOS printing to a
# file. The file must equal what `bahi report OSREPOI` prints with the same answers.
#
#   bahi_outstanding_tmux.sh <path to bahi> <path to bahi-demo> <path to bahi-books> <path to bahi-table>
set -euo pipefail
bahi="$1" demo="$2" books="$3" table="$4"
sock="bahi-e2e-outstanding-$$"
. "$(dirname "$0")/e2e_lib.sh"

"$demo" "$work/x" --vouchers 300 >/dev/null
start x
keys R
wait_for "3. OS Reports"
keys 3
wait_for "1. Billwise-I"
keys 1
wait_for "PartyWise OutStanding Report" "As On Date :"
# The four lists as they stand, then the date.
keys Enter Enter Enter Enter
keys C-y 31032027
wait_for "Select Printing Type"
keys Enter
wait_for "SELECT DEVICE OF OUTPUT"
keys Right Enter
wait_for "Enter File Name"
keys C-y OSREP Enter
wait_gone "Enter File Name"
"$bahi" report OSREPOI --date 31/03/2027 --dir "$work/x" --format prn --out "$work/cmd.prn" || fail "bahi report OSREPOI failed"
cmp -s "$work/x/OSREP.PRN" "$work/cmd.prn" || {
  diff <(cat -v "$work/cmd.prn") <(cat -v "$work/x/OSREP.PRN") >&2 || true
  fail "OSREP.PRN differs from bahi report OSREPOI"
}
grep -aq "Total Outstanding :" "$work/x/OSREP.PRN" || fail "nothing outstanding in the sample company"

# Out through the pull-downs and the start menu.
esc
esc
wait_gone "1. Billwise-I"
keys E
keys Enter
wait_for "1. Account" "2. Utility"
esc
wait_for "EXIT=0"
T kill-session -t x
"$books" "$work/x" check >/dev/null || fail "the books do not pass the check"
echo "bahi outstanding e2e: ok"

#!/usr/bin/env bash
# Drives the real bahi program in a real terminal (tmux, 80x25) through the final-account reports
# of a sample company: Report > Ledger > Ledger (the defaults, two accounts picked by name, to a
# file), Report > Final Account > Trial Balance (DOS printing, as on the year end, to
# a file) and > Balance Sheet > Summary (as on the year end, closing stock 5000, T layout, to a
# file). Each file must equal what `bahi report` prints with the same answers, and the balance
# sheet's two totals must agree.
#
#   bahi_reports_tmux.sh <path to bahi> <path to bahi-demo> <path to bahi-books> <path to bahi-table>
set -euo pipefail
bahi="$1" demo="$2" books="$3" table="$4"
sock="bahi-e2e-reports-$$"
. "$(dirname "$0")/e2e_lib.sh"

# The output device "File" and its name; back on the menu when the report is written.
to_file() {
  wait_for "SELECT DEVICE OF OUTPUT"
  keys Right Enter
  wait_for "Enter File Name"
  keys C-y "$1" Enter
  wait_gone "Enter File Name"
}
# The same report from the command line, as text with the printer's codes.
same_as_command() {  # file report options...
  local file="$1"
  shift
  "$bahi" report "$@" --dir "$work/x" --format prn --out "$work/cmd.prn" || fail "bahi report $* failed"
  cmp -s "$work/x/$file" "$work/cmd.prn" || {
    diff <(cat -v "$work/cmd.prn") <(cat -v "$work/x/$file") >&2 || true
    fail "$file differs from bahi report $*"
  }
}

"$demo" "$work/x" --vouchers 300 >/dev/null
start x
# Report > 5. Ledger > 1. Ledger: PgDn takes the defaults (vertical, selected accounts, the year,
# with remarks); CASH and HDFC BANK are picked by typing their names.
keys R
wait_for "5. Ledger"
keys 5
wait_for "2. Ledger Summary"
keys 1
wait_for "Press PgDn For Default Settings"
keys PgDn
wait_for "ADVERTISEMENT"
keys CASH Enter
keys HDFC Enter
keys Escape
wait_for "Select Printing Type"
keys Enter
to_file LEDGER
code_of() { "$table" dump "$work/x/ACMST001.DBF" --fields ACCODE,ACNAME | awk -F, -v n="$1" '$2 == n { gsub(/ /, "", $1); print $1 }'; }
cash="$(code_of CASH)" hdfc="$(code_of "HDFC BANK")"
[ -n "$cash" ] && [ -n "$hdfc" ] || fail "no CASH or HDFC BANK account"
same_as_command LEDGER.PRN LEGERPRN --account "$cash,$hdfc"
esc
wait_gone "2. Ledger Summary"
# > 6. Final Account > 6. Trial Balance: DOS printing, "As On Date", the year's last day.
wait_for "6. Final Account"
keys 6
wait_for "6. Trial Balance"
keys 6
wait_for "Select Printing Type"
keys Enter
wait_for "ENTER YOUR SELECTION"
keys Right Enter
wait_for "Trial Balance As on :"
keys C-y 31032027
to_file TBAL
same_as_command TBAL.PRN TB --mode ason --date 31/03/2027

# > 3. Balance Sheet > 2. Summary: as on the year's last day, no schedules, stock 5000, T layout.
wait_for "3. Balance Sheet"
keys 3
wait_for "2. Summary"
keys 2
wait_for "UP-TO-DATE"
keys Right Enter
wait_for "Balance Sheet As On :"
keys C-y 31032027
wait_for "Print Schedule"
keys N
wait_for "Please Enter Closing Stock Value Rs."
keys 5000 Enter
wait_for "Vertical Format"
keys T
wait_for "T-Format"
keys Enter
wait_for "Select Printing Type"
keys Enter
to_file BSHEET
same_as_command BSHEET.PRN BS --mode ason --date 31/03/2027 --stock 5000 --layout t
totals="$(tr -d '\r' <"$work/x/BSHEET.PRN" | grep -a 'T O T A L   L I A B I L I T Y' | sed 's/[^0-9,.|]//g')"
left="$(cut -d'|' -f2 <<<"$totals")" right="$(cut -d'|' -f4 <<<"$totals")"
[ -n "$left" ] && [ "$left" = "$right" ] || fail "the balance sheet does not balance: $totals"

# Out through the pull-downs and the start menu.
esc
esc
esc
wait_gone "6. Final Account"
keys E
keys Enter
wait_for "1. Account" "2. Utility"
esc
wait_for "EXIT=0"
T kill-session -t x
"$books" "$work/x" check >/dev/null || fail "the books do not pass the check"
echo "bahi reports e2e: ok"

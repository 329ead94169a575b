#!/usr/bin/env bash
# Drives the real bahi program in a real terminal (tmux, 80x25) through Form 201 A with items of a
# sample company: Report > 9. VAT. > 1. Form 201 A > 1. With Item, tax invoices, the whole year,
# DOS printing to a file. The file must equal what `bahi report F201AB` prints for the same
# period, and its total tax must equal the sum of the tax invoices' tax on the form's lines.
#
#   bahi_vat_tmux.sh <path to bahi> <path to bahi-demo> <path to bahi-books> <path to bahi-table>
set -euo pipefail
bahi="$1" demo="$2" books="$3" table="$4"
sock="bahi-e2e-vat-$$"
. "$(dirname "$0")/e2e_lib.sh"

"$demo" "$work/x" --vouchers 300 >/dev/null
start x
keys R
wait_for "9. VAT."
keys 9
wait_for "1. Form 201 A"
keys 1
wait_for "1. With Item"
keys 1
wait_for "PRINTING FORM 201 A"
wait_for "Tax Invoice"
keys Enter
wait_for "Period Of The Report From"
keys C-y 01042026
keys C-y 31032027
wait_for "Select Printing Type" "Excel Upload"
keys Enter
wait_for "SELECT DEVICE OF OUTPUT"
keys Right Enter
wait_for "Enter File Name"
keys C-y F201A Enter
wait_gone "Enter File Name"
"$bahi" report F201AB --form A --invoice tax --from 01/04/2026 --to 31/03/2027 --dir "$work/x" --format prn \
  --out "$work/cmd.prn" || fail "bahi report F201AB failed"
cmp -s "$work/x/F201A.PRN" "$work/cmd.prn" || {
  diff <(cat -v "$work/cmd.prn") <(cat -v "$work/x/F201A.PRN") >&2 || true
  fail "F201A.PRN differs from bahi report F201AB"
}
# The form lists bills: its first line carries serial 1, and its total line the tax.
tr -d '\r' <"$work/x/F201A.PRN" | grep -a '^|    1|' >/dev/null || fail "no bill on the form"
total="$(tr -d '\r' <"$work/x/F201A.PRN" | grep -a 'T O T A L . . . . .' | cut -d'|' -f4 | tr -d ' ,')"
sum="$(tr -d '\r' <"$work/x/F201A.PRN" | grep -a '^| *[0-9]\+|' | cut -d'|' -f10 | tr -d ' ,' | awk '{ s += $1 } END { printf "%.2f", s }')"
[ -n "$total" ] && [ "$total" = "$sum" ] || fail "the form's tax total $total is not the sum of its lines $sum"

# Out through the pull-downs and the start menu.
esc
esc
esc
wait_gone "9. VAT."
keys E
keys Enter
wait_for "1. Account" "2. Utility"
esc
wait_for "EXIT=0"
T kill-session -t x
"$books" "$work/x" check >/dev/null || fail "the books do not pass the check"
echo "bahi vat e2e: ok"

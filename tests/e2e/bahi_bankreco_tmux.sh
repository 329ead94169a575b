#!/usr/bin/env bash
# Drives the real bahi program in a real terminal (tmux, 80x25) through a bank reconciliation on a
# sample company: three cheque payments from STATE BANK OF INDIA (3) entered, then on the bank's
# reconciliation browse the first cleared on a typed date, the second on its own date (F4), the
# third typed as well, the first un-cleared again (F3) and the third found by its cheque number
# (F7); the clearing dates are checked in the posting rows, and an edit of the second payment's
# amount keeps its clearing date.
#
#   bahi_bankreco_tmux.sh <path to bahi> <path to bahi-demo> <path to bahi-books> <path to bahi-table>
set -euo pipefail
bahi="$1" demo="$2" books="$3" table="$4"
sock="bahi-e2e-bankreco-$$"
. "$(dirname "$0")/e2e_lib.sh"

# A payment of the amount from the bank to office expenses (25) on the date; its cheque number
# is the bank's next one, proposed by the form.
payment() {  # date amount
  keys "$1"
  keys Enter
  wait_for "Press F1: Help"
  keys 3 Enter
  wait_for "STATE BANK OF INDIA"
  keys Enter 25 Enter
  wait_for "OFFICE EXPENSES"
  keys Enter "$2" Enter
  wait_for "REMARKS"
  keys F2
  save
}
# The bank's posting rows of July's payments: "date,cheque clearing date".
cleared() {
  "$table" dump "$work/x/LEGER001.DBF" --fields BOOK,VDATE,ACT1,CLDATE | awk -F, '$1 == "B" && $3 == "    3" && $2 ~ /^202607/ { print $2 "," $4 }' | sort
}

"$demo" "$work/x" --vouchers 20 >/dev/null
start x
book "5. Payment"
payment 10072026 1000
payment 11072026 2000
payment 12072026 3000
leave
# Data Entry > Bank Recon.: the banks by name, the third is STATE BANK OF INDIA.
keys D
wait_for "C. Bank Recon."
keys C
wait_for "STATE BANK OF INDIA"
keys Down Down Enter
wait_for "Both"
keys Down Down Enter
wait_for "Period Of The Report From"
keys 01072026 31072026
wait_for "Cl.Dt.* F1:Find Date."
keys Enter 15072026
wait_for "15/07/2026"
keys F4
wait_for "11/07/2026"
keys Enter 16072026
wait_for "16/07/2026"
keys Up Up F3
wait_for "Make This Un-cleared Cheque ?"
keys Right Enter
wait_gone "Make This Un-cleared Cheque ?"
keys F7
wait_for "Chq.No.:"
# The third payment's cheque: the bank's cheques run on from the sample's, so it is read back.
chq="$("$table" dump "$work/x/RPDEE001.DBF" --fields BOOK,VDATE,CHEQUENO | awk -F, '$1 == "B" && $2 == "20260712" { print $3 }')"
[ -n "$chq" ] && [ "$chq" != 0 ] || fail "the third payment has no cheque number"
keys "$chq" Enter
wait_gone "Chq.No.:"
screen | grep -qF "12/07/26" || fail "the cheque $chq was not found"
esc
wait_gone "Cl.Dt.* F1:Find Date."
stop
[ "$(cleared)" = "$(printf '20260710,\n20260711,20260711\n20260712,20260716')" ] \
  || fail "clearing dates: $(cleared | tr '\n' ' ')"

# The second payment's amount edited: its clearing date stays.
start x
book "5. Payment"
keys 11072026
keys 1 Enter
wait_for "RECORD EXISTS !"
keys Right Enter
keys 11072026
keys Enter Enter Enter Enter
keys 2500 Enter
wait_for "REMARKS"
keys F2
save
leave
stop
[ "$(cleared | sed -n 2p)" = "20260711,20260711" ] || fail "the edit lost the clearing date: $(cleared | tr '\n' ' ')"
"$table" dump "$work/x/LEGER001.DBF" --fields BOOK,VDATE,ACT1,AMOUNT | grep -x "B,20260711,    3,2500.00" >/dev/null \
  || fail "the payment's amount was not changed to 2,500"
"$books" "$work/x" check >/dev/null || fail "the books do not pass the check"
echo "bahi bank reconciliation e2e: ok"

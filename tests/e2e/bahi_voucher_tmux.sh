#!/usr/bin/env bash
# Drives the real bahi program in a real terminal (tmux, 80x25) through a day's money vouchers on
# a sample company whose books hold a purchase bill of PATEL TRADERS (247) still open for 64,902.80:
#   - a receipt into the bank (3) with a cheque number, from party 101;
#   - a cash payment to 247 settling that bill bill-wise;
#   - a three-line journal: office expenses (25) debited 3,000, parties 101 and 247 credited;
# checks the balances against figures worked out by hand and the bill-wise adjustment; then edits
# the receipt's date and amount and deletes the payment, and compares the books with a second copy
# of the same company into which only the final receipt and the journal were entered.
#
#   bahi_voucher_tmux.sh <path to bahi> <path to bahi-demo> <path to bahi-books> <path to bahi-table>
set -euo pipefail
bahi="$1" demo="$2" books="$3" table="$4"
sock="bahi-e2e-voucher-$$"
. "$(dirname "$0")/e2e_lib.sh"

receipt() {  # date amount
  book "4. Receipt"
  keys "$1"
  keys Enter
  wait_for "Press F1: Help"
  keys 3 Enter
  keys 456789 Enter
  keys "SBI MAIN" Enter
  keys 101 Enter
  wait_for "SHIVAM TRADERS 58"
  keys "$2" Enter
  wait_for "REMARKS"
  keys "Cheque from Shivam" F2
  save
  leave
}
journal() {
  book "6. Journal"
  keys 10072026
  keys Enter
  wait_for "A/c. Name" "Sel"
  keys Enter 25 Enter 3000 Enter Enter
  wait_for "OFFICE EXPENSES"
  keys Enter
  keys Enter 101 Enter 1000 Enter
  wait_for "SHIVAM TRADERS 58"
  keys Enter
  keys Enter 247 Enter
  wait_for "2000.00"
  keys Enter
  wait_for "PATEL TRADERS 204"
  keys Enter
  wait_for "3,000.00          3,000.00"
  esc
  wait_for "REMARKS"
  keys "Expenses shared" F2
  save
  leave
}
balance() { "$books" "$work/$1" tb | awk -F'\t' -v a="$2" '$1 == a { print $3 }'; }
expect_balance() {  # company account figure
  local got
  got="$(balance "$1" "$2")"
  [ "$got" = "$3" ] || fail "balance of $2 in $1: $got, not $3"
}

"$demo" "$work/x" --vouchers 20 >/dev/null
cp -r "$work/x" "$work/y"

start x
receipt 10072026 5000
# The cash payment: the cheque number is skipped for the cash account; the bill is marked.
book "5. Payment"
keys 10072026
keys Enter
wait_for "Press F1: Help"
keys 2 Enter
keys 247 Enter
wait_for "PATEL TRADERS 204"
keys Enter
# Two decimals typed fill the amount field, which then moves on by itself.
keys 64902.80
wait_for "Doc. Amt" "Balance"
keys Enter
wait_for "√"
esc
wait_for "REMARKS"
keys "Paid Patel in cash" F2
save
leave
journal
stop
# Worked out by hand from the sample's balances.
expect_balance x 3 2142925.00     # 2,137,925.00 + 5,000 received
expect_balance x 101 62859.00     # 68,859.00 - 5,000 - 1,000
expect_balance x 2 103399.20      # 168,302.00 - 64,902.80 paid
expect_balance x 247 -131837.00   # -194,739.80 + 64,902.80 - 2,000
expect_balance x 25 58942.00      # 55,942.00 + 3,000
"$table" dump "$work/x/BILSL001.DBF" | grep -E "^B,20260710,1,P,20260701,1,  247,64902.80$" >/dev/null \
  || fail "the payment's adjustment of the purchase bill was not recorded"

# The receipt moved to 15/07/2026 with 7,500; the payment deleted.
start x
book "4. Receipt"
keys 10072026
keys 1 Enter
wait_for "RECORD EXISTS !"
keys Right Enter
keys 15072026
keys Enter Enter Enter Enter
keys 7500 Enter
wait_for "REMARKS"
keys F2
save
leave
book "5. Payment"
keys 10072026
keys 1 Enter
wait_for "RECORD EXISTS !"
keys Right Right Enter
wait_for "Press Any Key To Continue"
keys Enter
wait_for "PRESS ESC TO EXIT"
esc
wait_for "Are You sure To Delete The Record"
keys Y
wait_for "Please Confirm"
keys Y
wait_for "Voucher Date :"
leave
stop

# The second copy: only the final receipt and the journal.
start y
receipt 15072026 7500
journal
stop

# Both books sound, their running balances worked out again, and the same rows and balances.
for c in x y; do
  "$books" "$work/$c" check >/dev/null || fail "company $c does not pass the check"
  "$books" "$work/$c" recompute >/dev/null || fail "company $c could not be recomputed"
done
# Live rows in any order; a numeric field left blank and one holding 0 read alike (an adjustment
# undone leaves ADJAMT 0.00 where a bill never adjusted has it blank).
rows() { "$table" dump "$1" | sed -E 's/(^|,)0\.00(,|$)/\1\2/g; s/(^|,)0\.00(,|$)/\1\2/g' | sort; }
for f in RPDEE001 LEGER001 BILSL001 REMRK001 ACMST001 GROUP001; do
  diff <(rows "$work/x/$f.DBF") <(rows "$work/y/$f.DBF") >&2 \
    || fail "$f differs from the company where only the final vouchers were entered"
done
expect_balance x 3 2145425.00     # 2,137,925.00 + 7,500
expect_balance x 2 168302.00
"$table" dump "$work/x/BILSL001.DBF" | grep 247 >/dev/null && fail "the deleted payment's adjustment stayed"
echo "bahi voucher e2e: ok"

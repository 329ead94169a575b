#!/usr/bin/env bash
# Drives the real bahi program in a real terminal (tmux, 80x25) through a tax invoice on a sample
# company: three items at two VAT rates (12.5% and 20%) for a debtor without a VAT number, saved,
# printed at once as text to a file (compared with a golden file), then printed from the browse as
# the graphics invoice, whose PDF must show the party, a line and the total at their places.
#
#   bahi_bill_tmux.sh <path to bahi> <path to bahi-demo> <path to bahi-books> <path to bahi-table>
set -euo pipefail
bahi="$1" demo="$2" books="$3" table="$4"
golden="$(cd "$(dirname "$0")" && pwd)/golden/tax_invoice.PRN"
sock="bahi-e2e-bill-$$"
. "$(dirname "$0")/e2e_lib.sh"

# One line of the item grid: item and quantity; rate and tax class from the item, gross, discount
# rate, discount, tax and remarks as proposed.
item_line() {
  keys Enter
  wait_for "Quantity"
  keys "$1" Enter "$2" Enter
  for _ in 1 2 3 4 5 6 7; do keys Enter; done
  wait_gone "Quantity"
}
# The print screen of one bill: the first copy only, the range proposed.
one_copy() {
  wait_for "** BILL PRINTING **" "[√] Original"
  keys Enter Space Enter Enter Enter Enter Enter
  wait_for "Select Printing Type"
}
# The word's box in the PDF near (x, y) points, within 2 points.
at_place() {  # word x y
  pdftotext -bbox "$work/x/Invoice_Print.PDF" - | awk -v w="$1" -v x="$2" -v y="$3" '
    index($0, ">" w "</word>") {
      match($0, /xMin="[0-9.]+"/); xm = substr($0, RSTART + 6, RLENGTH - 7)
      match($0, /yMin="[0-9.]+"/); ym = substr($0, RSTART + 6, RLENGTH - 7)
      if (xm - x < 2 && x - xm < 2 && ym - y < 2 && y - ym < 2) found = 1
    }
    END { exit found ? 0 : 1 }'
}

"$demo" "$work/x" --vouchers 20 >/dev/null
start x
book "1. Sales" "2. Tax Invoice"
keys 15072026
keys Enter
# Series as it was, the next bill number (7), a debit sale, no vehicle, order number or date.
for _ in 1 2 3 4 5 6; do keys Enter; done
keys 63 Enter
wait_for "Plase Define Party Guj. TIN No."
keys Enter
wait_gone "Plase Define Party Guj. TIN No."
keys Enter 4 Enter Enter
wait_for "Press Enter To Enter Item Details"
item_line 2 3
item_line 1 2
item_line 5 1
wait_for "11772.00"
esc
keys Enter Enter Enter Enter
wait_for "REMARKS"
keys "Three items" F2
wait_for "SAVE RECORD ?"
keys Enter
wait_for "Want To Print Invoice"
keys Right Enter
one_copy
keys Enter
wait_for "SELECT DEVICE OF OUTPUT"
keys Right Enter
wait_for "Enter File Name"
keys C-y INVOICE Enter
wait_for "Voucher Date :"
wait_gone "** BILL PRINTING **"
[ -f "$work/x/INVOICE.PRN" ] || fail "no INVOICE.PRN was made"
cmp -s "$work/x/INVOICE.PRN" "$golden" || {
  diff <(cat -v "$golden") <(cat -v "$work/x/INVOICE.PRN") >&2 || true
  fail "the printed invoice differs from $golden"
}
# The graphics invoice from the browse (the new bill is its second row).
esc
wait_for "Ins: New"
keys Down
keys F6
one_copy
keys Right Enter
wait_for "Invoice_Print.PDF"
keys Enter
wait_gone "Invoice_Print.PDF"
# Positions are those of the layout in inches, 72 points each, plus the printer's margin of 0.25.
at_place "M/s" 43.2 187.2 || fail "M/s is not at 2.35 in, 0.35 in"
at_place "SHIVAM" 64.8 187.2 || fail "the party is not at 2.35 in, 0.65 in"
at_place "TAPE" 72.0 316.8 || fail "the first line is not at 4.15 in, 0.75 in"
at_place "13,861.00" 543.4 612.0 || fail "the total is not at 8.25 in, right-aligned at 7.75 in"
esc
wait_gone "Ins: New"
esc
stop
"$books" "$work/x" check >/dev/null || fail "the books do not pass the check"
echo "bahi bill e2e: ok"

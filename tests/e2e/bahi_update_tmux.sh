#!/usr/bin/env bash
# Drives the real bahi program in a real terminal (tmux, 80x25) through the balance update of a
# sample company whose stored figures were damaged on disk: an account's balance, an item's stock
# and the amount of one posting row (the books then no longer balance). Master > Update > "All"
# must show the net difference of that posting, and leave every balance, group total and stock
# exactly as the recomputation of bahi-books works them out.
#
#   bahi_update_tmux.sh <path to bahi> <path to bahi-demo> <path to bahi-books> <path to bahi-table>
set -euo pipefail
bahi="$1" demo="$2" books="$3" table="$4"
sock="bahi-e2e-update-$$"
. "$(dirname "$0")/e2e_lib.sh"

# Writes a value into a field of one record of a DBF file, right-aligned as numbers are stored.
poke() {  # file record field value
  python3 - "$@" <<'PY'
import struct, sys
path, rec, name, value = sys.argv[1], int(sys.argv[2]), sys.argv[3].encode(), sys.argv[4].encode()
with open(path, "r+b") as f:
    head = f.read(32)
    header_len, record_len = struct.unpack("<HH", head[8:12])
    offset, pos = 1, 32
    while True:
        f.seek(pos)
        d = f.read(32)
        if d[0] == 0x0D:
            sys.exit("no field " + name.decode())
        length = d[16]
        if d[:11].rstrip(b"\0") == name:
            break
        offset += length
        pos += 32
    f.seek(header_len + (rec - 1) * record_len + offset)
    f.write(value.rjust(length))
PY
}
figures() {
  "$table" dump "$work/x/ACMST001.DBF" --fields ACCODE,CURBAL
  "$table" dump "$work/x/GROUP001.DBF" --fields GRPNO,GRPTOT,GRPOP,TOTAC
  "$table" dump "$work/x/ITEM001.DBF" --fields ITEMCODE,CLQTY
}

"$demo" "$work/x" --vouchers 300 >/dev/null
# The first posting row of the year gets 100.00 more than its voucher's other side.
"$table" dump "$work/x/LEGER001.DBF" --fields VDATE,AMOUNT >"$work/postings.csv"
row="$(awk -F, 'NR > 1 && $1 >= "20260401" { print NR - 1; exit }' "$work/postings.csv")"
amount="$(sed -n "$((row + 1))p" "$work/postings.csv" | cut -d, -f2 | tr -d ' ')"
[ -n "$row" ] && [ -n "$amount" ] || fail "no posting row of the year"
poke "$work/x/LEGER001.DBF" "$row" AMOUNT "$(python3 -c "print(f'{$amount + 100:.2f}')")"
poke "$work/x/ACMST001.DBF" 1 CURBAL 99999.99
poke "$work/x/ITEM001.DBF" 1 CLQTY 7.000
damaged="$(figures)"

start x
keys M
wait_for "4. Update"
keys 4
wait_for "UPDATE BALANCE" "All"
keys Enter
wait_for "NET DIFFERENCE :" "100.00"
keys Enter
wait_gone "NET DIFFERENCE :"
wait_for "4. Update"
stop x

updated="$(figures)"
[ "$updated" != "$damaged" ] || fail "the balance update changed nothing"
"$books" "$work/x" recompute >"$work/recompute.txt" || fail "bahi-books recompute failed"
grep -qF "rows rewritten 0" "$work/recompute.txt" || fail "posting rows left wrong: $(cat "$work/recompute.txt")"
grep -qE "net difference -?100.00" "$work/recompute.txt" || fail "another net difference: $(cat "$work/recompute.txt")"
[ "$(figures)" = "$updated" ] || {
  diff <(echo "$updated") <(figures) >&2 || true
  fail "the balance update left other figures than the recomputation"
}
echo "PASS"

#!/usr/bin/env bash
# Drives the real bahi program in a real terminal (tmux, 80x25) through the day's first job: on a
# sample company, Data Entry > Receipt opens the receipt book, Ins enters a cash receipt (date,
# number, cash account, party, amount, narration, "SAVE RECORD ?"), and the browse shows it; F3
# shows its narration. Then the books are checked by the batch tool.
#
#   bahi_voucher_tmux.sh <path to bahi> <path to bahi-demo> <path to bahi-books>
set -euo pipefail
bahi="$1" demo="$2" books="$3"
if ! command -v tmux >/dev/null 2>&1; then
  if [ "${CI:-}" = true ]; then echo "tmux is not installed" >&2; exit 1; fi
  echo "tmux is not installed: skipped"; exit 77
fi
export LC_ALL=C.UTF-8
sock="bahi-e2e-voucher-$$"
work="$(mktemp -d /tmp/bahi-e2e-XXXXXX)"
T() { tmux -L "$sock" -f /dev/null "$@"; }
cleanup() { T kill-server >/dev/null 2>&1 || true; rm -rf "$work"; }
trap cleanup EXIT
target=app
fail() {
  echo "FAIL: $*" >&2
  echo "---- screen ----" >&2
  T capture-pane -p -t "$target" >&2 2>/dev/null || true
  exit 1
}
screen() { T capture-pane -p -t "$target"; }
wait_for() {
  local deadline=$((SECONDS + 20)) all s
  while true; do
    s="$(screen 2>/dev/null || true)"
    all=1
    for text in "$@"; do
      if ! grep -qF -- "$text" <<<"$s"; then all=0; break; fi
    done
    [ "$all" = 1 ] && return 0
    [ "$SECONDS" -ge "$deadline" ] && fail "did not see: $*"
    sleep 0.1
  done
}
keys() { T send-keys -t "$target" "$@"; }

"$demo" "$work/books" --vouchers 50 >/dev/null
T new-session -d -s app -x 80 -y 25 "env TERM=xterm-256color '$bahi' --dir '$work/books'; echo EXIT=\$?; sleep 60"
wait_for "Press Any Key To Continue."
keys x
wait_for "1. Account" "2. Utility"
keys 1
wait_for "RAVI TRADERS"
keys Enter
wait_for "Select Status" "3. Owner"
keys 3
wait_for "Enter PassWord :"
keys Enter
wait_for "Data Entry" "F.Y. : 2026-2027"
keys D
wait_for "4. Receipt"
keys 4
wait_for "RECEIPT" "F1: Search * Ins: New"
# A new cash receipt: the cash account (2) has no cheque number, so the bank name comes next.
keys IC
wait_for "Voucher Date :" "Bank / Cash :"
keys 15062026
keys Enter
wait_for "Press F1: Help"
keys 2 Enter
keys Enter
keys 254 Enter
wait_for "ANAND & SONS 211"
keys 1234.50 Enter
wait_for "REMARKS"
keys "Cash from Anand" F2
wait_for "SAVE RECORD ?"
keys Enter
sleep 0.5
keys Escape
wait_for "15/06/2026" "1,234.50"
# The narration of the new row.
keys Down Down Down F3
wait_for "Cash from Anand"
keys Escape
sleep 0.4
keys Escape
sleep 0.4
keys Escape
wait_for "Data Entry"
sleep 0.4
keys E
keys Enter
wait_for "1. Account" "2. Utility"
sleep 0.4
keys Escape
wait_for "EXIT=0"
"$books" "$work/books" check >/dev/null || fail "the books do not pass the check after the receipt"
"$books" "$work/books" ledger 254 | grep -qF "1234.50" || fail "the party's ledger has no posting of 1234.50"
echo "bahi voucher e2e: ok"

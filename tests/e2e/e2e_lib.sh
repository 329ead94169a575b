# What the end-to-end runs of bahi on a sample company share: a tmux server of their own, waiting
# by polling the screen, the sign-in, and the way in and out of an entry screen. Sourced by the
# scripts, after they have set $bahi, $demo, $books and $table and the name of their tmux server
# in $sock.
if ! command -v tmux >/dev/null 2>&1; then
  if [ "${CI:-}" = true ]; then echo "tmux is not installed" >&2; exit 1; fi
  echo "tmux is not installed: skipped"; exit 77
fi
export LC_ALL=C.UTF-8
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
wait_gone() {
  local deadline=$((SECONDS + 20))
  # The screen is captured whole first: grep -q leaving early would break the pipe of a capture
  # still being written, and under pipefail that reads as "not shown".
  while grep -qF -- "$1" <<<"$(screen 2>/dev/null || true)"; do
    [ "$SECONDS" -ge "$deadline" ] && fail "still shown: $1"
    sleep 0.1
  done
}
keys() { T send-keys -t "$target" "$@"; }
# Esc followed at once by another key reads as Alt+key: every Esc stands alone.
esc() { keys Escape; sleep 0.4; }

# Starts bahi on the company folder and signs in as the owner (no password yet).
start() {
  target="$1"
  T new-session -d -s "$target" -x 80 -y 25 "env TERM=xterm-256color '$bahi' --dir '$work/$target'; echo EXIT=\$?; sleep 60"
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
}
stop() {
  # The pull-down of the last command is closed first.
  esc
  wait_gone "6. Journal"
  keys E
  keys Enter
  wait_for "1. Account" "2. Utility"
  esc
  wait_for "EXIT=0"
  T kill-session -t "$target"
}
# Data Entry > the book's item (and the sub-item given second), then Ins: the entry screen of a new
# voucher.
book() {
  keys D
  wait_for "$1"
  keys "${1%%.*}"
  if [ -n "${2:-}" ]; then
    wait_for "$2"
    keys "${2%%.*}"
  fi
  wait_for "Ins: New"
  keys IC
  wait_for "Voucher Date :"
}
# Leaves the entry screen and the browse, back to the menu bar.
leave() {
  esc
  wait_gone "Voucher Date :"
  wait_for "Ins: New"
  esc
  wait_gone "Ins: New"
  wait_for "Data Entry"
}
save() {
  wait_for "SAVE RECORD ?"
  keys Enter
  wait_gone "SAVE RECORD ?"
  wait_for "Voucher Date :"
  sleep 0.3
}

#!/usr/bin/env bash
# Drives the real bahi program in a real terminal (tmux, 80x25): starts it on a fresh folder,
# passes the splash screen, reaches the start menu and leaves with Esc; checks that the terminal is
# given back in its normal state. Waits by polling the screen. Uses a tmux server of its own.
#
#   bahi_tmux.sh <path to bahi>
set -euo pipefail
bahi="$1"
if ! command -v tmux >/dev/null 2>&1; then
  if [ "${CI:-}" = true ]; then echo "tmux is not installed" >&2; exit 1; fi
  echo "tmux is not installed: skipped"; exit 77
fi
export LC_ALL=C.UTF-8
sock="bahi-e2e-app-$$"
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
  local deadline=$((SECONDS + 15)) all s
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

T new-session -d -s app -x 80 -y 25 "env TERM=xterm-256color '$bahi' --dir '$work'; echo EXIT=\$?; echo MODES \$(stty -a | tr ' ;' '\\n\\n' | grep -xE -- '-?(icanon|echo)'); sleep 60"
wait_for "FINANCIAL ACCOUNTING SYSTEM" "Developed By :" "Press Any Key To Continue."
keys x
wait_for "1. Account" "2. Utility" "X. Exit"
s="$(screen)"
grep -qF "Developed By" <<<"$s" && fail "the splash screen is still shown"
for box in "╔" "╣" "╠" "╝"; do grep -qF -- "$box" <<<"$s" || fail "box character $box missing"; done
# Accounts: the company list is empty; a new business is added with Ins.
keys 1
wait_for "Ins : Add New Company"
keys IC
wait_for "Comp.  Name :"
keys "ravi traders" Enter
keys "01042026"
wait_for "31/03/2027"
keys Enter
wait_for "SAVE RECORD ?"
keys Enter
# The form itself shows the name: wait for the question to go and the tables to be there (a slow
# build, under the sanitizers, is still making them when the question has gone).
deadline=$((SECONDS + 15))
until [ -f "$work/ACMST001.DBF" ] && ! screen | grep -qF "SAVE RECORD ?"; do
  [ "$SECONDS" -ge "$deadline" ] && fail "the company's tables were not made"
  sleep 0.1
done
wait_for "RAVI TRADERS"
# Choosing it: one year, so straight to the sign-in; the Owner level has no password yet.
keys Enter
wait_for "Select Status" "3. Owner"
keys Enter
wait_for "Enter PassWord :"
keys Enter
# The first opening re-indexes the new company, then shows the menu bar.
wait_for "Data Entry" "Report" "Query" "Master" "F.Y. : 2026-2027"
for pad in D:"1. Sales" R:"1. Bank / Cash" Q:"X. Exit" M:"X. Exit"; do
  keys "${pad%%:*}"
  wait_for "${pad#*:}"
  keys Escape
  # Esc followed at once by a letter reads as Alt+letter: let the Esc stand alone.
  sleep 0.4
done
keys E
keys Enter
wait_for "1. Account" "2. Utility"
sleep 0.4
keys Escape
wait_for "EXIT=0" "MODES"
s="$(screen)"
grep -qE "MODES.* icanon( |$)" <<<"$s" || fail "terminal left without canonical input"
grep -qE "MODES.* echo( |$)" <<<"$s" || fail "terminal left without echo"
[ -f "$work/COFILE.DBF" ] || fail "no company list was made"

# The start menu on an 8-colour terminal (TERM=xterm offers 8 colours and 64 pairs): in colour,
# with the highlighted prompt in other colours than the rest.
target=app8
T new-session -d -s app8 -x 80 -y 25 "env TERM=xterm '$bahi' --dir '$work'; echo EXIT=\$?; sleep 60"
wait_for "Press Any Key To Continue."
keys x
wait_for "1. Account" "2. Utility" "X. Exit"
styled="$(T capture-pane -e -p -t "$target")"
# The colours in force just before a text on its line, as "foreground/background/bold".
style_of() {
  perl -e '
    my $t = shift;
    while (<STDIN>) {
      my $i = index($_, $t);
      next if $i < 0;
      my ($fg, $bg, $b) = ("d", "d", 0);
      my $pre = substr($_, 0, $i);
      while ($pre =~ /\e\[([0-9;]*)m/g) {
        for my $c (split /;/, ($1 eq "" ? "0" : $1)) {
          if ($c == 0) { ($fg, $bg, $b) = ("d", "d", 0) }
          elsif ($c == 1) { $b = 1 } elsif ($c == 22) { $b = 0 }
          elsif (($c >= 30 && $c <= 37) || ($c >= 90 && $c <= 97)) { $fg = $c } elsif ($c == 39) { $fg = "d" }
          elsif (($c >= 40 && $c <= 47) || ($c >= 100 && $c <= 107)) { $bg = $c } elsif ($c == 49) { $bg = "d" }
        }
      }
      print "$fg/$bg/$b\n";
      exit;
    }' "$1" <<<"$styled"
}
on="$(style_of "1. Account")"
off="$(style_of "2. Utility")"
[ -n "$on" ] && [ -n "$off" ] || fail "start menu prompts not found in the styled capture"
[ "$on" != "$off" ] || fail "TERM=xterm: the highlighted prompt looks like the others ($on)"
case "$off" in */d/*) fail "TERM=xterm: the start menu has no background colour ($off)" ;; esac
# A window made too small shows only its notice, and no key acts on the menu behind it.
T resize-window -t "$target" -x 80 -y 24
wait_for "it needs at least 80x25"
keys Escape
sleep 1
T resize-window -t "$target" -x 80 -y 25
wait_for "1. Account" "2. Utility" "X. Exit"
sleep 0.5
screen | grep -qF "EXIT=" && fail "Esc acted on the start menu while the window was too small"
keys Escape
wait_for "EXIT=0"
echo "bahi e2e: ok"

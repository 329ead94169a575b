#!/usr/bin/env bash
# Drives bahi-console-demo in a real terminal (tmux, 80x25, TERM=xterm-256color): sends F2, F10,
# Alt+E, Ctrl+PgDn, arrows and Esc, and reads the screen back with capture-pane, box characters
# included. Waits by polling the screen, never by fixed sleeps alone. Uses a tmux server of its
# own, which is always killed at the end.
#
#   console_demo_tmux.sh <path to bahi-console-demo>
set -euo pipefail
demo="$1"
if ! command -v tmux >/dev/null 2>&1; then
  if [ "${CI:-}" = true ]; then echo "tmux is not installed" >&2; exit 1; fi
  echo "tmux is not installed: skipped"; exit 77
fi
export LC_ALL=C.UTF-8
sock="bahi-e2e-console-$$"
T() { tmux -L "$sock" -f /dev/null "$@"; }
cleanup() { T kill-server >/dev/null 2>&1 || true; }
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "---- screen ----" >&2
  T capture-pane -p -t "$target" >&2 2>/dev/null || true
  exit 1
}

screen() { T capture-pane -p -t "$target"; }

# Waits until every given text is on the screen (10 s at most).
wait_for() {
  local deadline=$((SECONDS + 10)) all
  while true; do
    local s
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

# 1. A window smaller than 80x25 is refused with a clear message.
target=small
T new-session -d -s small -x 60 -y 20 "env TERM=xterm-256color '$demo'; echo EXIT=\$?; sleep 60"
wait_for "needs at least 80 columns by 25 rows" "EXIT=1"
T kill-session -t small

# 2. The demo itself.
target=demo
T new-session -d -s demo -x 80 -y 25 "env TERM=xterm-256color '$demo'"
wait_for "Console demo" "Last key:" "Ready"
s="$(screen)"
for box in "╔" "╚" "╝" "═" "║" "╤" "╧" "│" "╪" "┼" "▼" "[√]"; do
  grep -qF -- "$box" <<<"$s" || fail "box character $box missing"
done
grep -qF "  1│Ashok Traders" <<<"$s" || fail "first grid row missing"
grep -qF "5,24,692.25" <<<"$s" || fail "footing total missing"

# The clock (an idle hook) sits in the top-right corner and moves while the demo waits for keys.
clock="$(screen | sed -n 1p | grep -oE '[0-9]{2}:[0-9]{2}:[0-9]{2}[ap]$')" || fail "no clock at the top right"
deadline=$((SECONDS + 5))
while [ "$(screen | sed -n 1p | grep -oE '[0-9]{2}:[0-9]{2}:[0-9]{2}[ap]$' || true)" = "$clock" ]; do
  [ "$SECONDS" -ge "$deadline" ] && fail "the clock did not move"
  sleep 0.2
done

keys F2
wait_for "This is an alert" "with two lines" "┌" "┘" " Yes " " No "
keys Right Enter
wait_for "Alert returned 2"
grep -qF "This is an alert" <<<"$(screen)" && fail "alert still shown after it was closed"

keys F10
wait_for "F10 hot key ran 1 time"
keys F10
wait_for "F10 hot key ran 2 times"

keys M-e
wait_for "Last key: Alt+E (274)" "Alt+E on row 1: Ashok Traders"

keys C-NPage
wait_for "Last key: Ctrl+PgDn (30)" " 40│Hari Om Steel 5" "Row 40 of 40"

keys Up Up
wait_for "Last key: Up (5)" "Row 38 of 40"

keys Right Right Right
wait_for "Last key: Right (4)" "Date" "30/07/2006"

keys C-PPage
wait_for "Last key: Ctrl+PgUp (31)" "Row 1 of 40"

# Colours: 16 foreground by 16 background (bright white on blue for the frame, bright white on
# cyan for the form's fields), as SGR codes in the pane.
coloured="$(T capture-pane -p -e -t "$target")"
grep -qE $'\e\\[[0-9;]*(97|1;37)[0-9;]*m' <<<"$coloured" || fail "no bright white foreground"
grep -qE $'\e\\[[0-9;]*44[0-9;]*m' <<<"$coloured" || fail "no blue background"
grep -qE $'\e\\[[0-9;]*46[0-9;]*m' <<<"$coloured" || fail "no cyan background"

# The clipboard through OSC 52: tmux keeps what the program copied as a paste buffer.
T set-option -s set-clipboard on
keys M-1
wait_for "Copied: Ashok Traders"
deadline=$((SECONDS + 5))
until [ "$(T show-buffer 2>/dev/null || true)" = "Ashok Traders" ]; do
  [ "$SECONDS" -ge "$deadline" ] && fail "clipboard text did not reach the terminal (OSC 52)"
  sleep 0.1
done

keys Escape
deadline=$((SECONDS + 10))
while T has-session -t demo 2>/dev/null; do
  [ "$SECONDS" -ge "$deadline" ] && fail "the demo did not end on Esc"
  sleep 0.1
done
# 3. A signal ends the program and leaves the terminal as it was: the demo's screen is gone and
# the line discipline is back in canonical mode with echo.
target=sig
T new-session -d -s sig -x 80 -y 25 "env TERM=xterm-256color '$demo'; echo EXIT=\$?; stty -a | tr ' ' '\n' | grep -E '^-?(icanon|echo)$' | tr '\n' ' '; echo; sleep 60"
wait_for "Console demo" "Last key:"
shell_pid="$(T display-message -p -t sig '#{pane_pid}')"
# The demo is the shell's child; find it by its parent's id (no procps needed).
demo_pid="$(awk '{print $1}' "/proc/$shell_pid/task/$shell_pid/children" 2>/dev/null || true)"
if [ -z "$demo_pid" ]; then
  for d in /proc/[0-9]*; do
    if [ "$(awk '{print $4}' "$d/stat" 2>/dev/null)" = "$shell_pid" ]; then demo_pid="${d#/proc/}"; break; fi
  done
fi
[ -n "$demo_pid" ] || fail "cannot find the demo's process"
kill -TERM "$demo_pid"
wait_for "EXIT=143" "icanon echo"
grep -qF "Console demo" <<<"$(screen)" && fail "the demo's screen was left behind after SIGTERM"

echo "console demo in tmux: ok"

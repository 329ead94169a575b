#!/usr/bin/env bash
# Drives the real bahi program in a real terminal (tmux, 80x25) through the utilities of the start
# menu on a sample company: a backup to a typed folder (the archive and the company list land
# there and Info-ZIP's unzip finds the archive sound), a restore refused with "File is Openend"
# while a second copy of the program has the company open, and the same restore once that copy
# has left, after which the company's tables are the ones backed up and it opens again.
#
#   bahi_utilities_tmux.sh <path to bahi> <path to bahi-demo>
set -euo pipefail
bahi="$1" demo="$2"
sock="bahi-e2e-utilities-$$"
. "$(dirname "$0")/e2e_lib.sh"

# The start menu of a new copy of the program in its own tmux session.
launch() {
  target="$1"
  T new-session -d -s "$target" -x 80 -y 25 "env TERM=xterm-256color '$bahi' --dir '$work/x'; echo EXIT=\$?; sleep 60"
  wait_for "Press Any Key To Continue."
  keys x
  wait_for "1. Account" "2. Utility"
}
# On the utilities screen: the choice > the company (its only year) > "  Others" > the typed
# folder.
utility() {  # choice title folder
  wait_for "UTILITIES" "1. Backup" "8. Restore - II"
  keys "$1"
  wait_for "RAVI TRADERS"
  keys Enter
  wait_for "$2"
  wait_for "Select Drive  :"
  keys End Enter
  wait_for "Directory Name :"
  keys "$3" Enter
}

"$demo" "$work/x" --vouchers 20 >/dev/null
backups="$work/bk"

launch app
keys 2
utility 1 "BACK-UP" "$backups"
wait_for "Back-Up Operation is Over on $backups"
keys Enter
wait_for "1. Backup"
[ -f "$backups/XCMP001.ZIP" ] || fail "no archive in $backups"
[ -f "$backups/COFILE.DBF" ] || fail "no company list beside the archive"
/usr/bin/unzip -tqq "$backups/XCMP001.ZIP" || fail "unzip -t finds the archive damaged"
cmp -s "$backups/XCMP001.ZIP" "$work/x/XCMP001.ZIP" || fail "the copy differs from the archive"
ledger_then="$(sha256sum < "$work/x/LEGER001.DBF")"

# A second copy opens the company and keeps it open.
launch other
keys 1
wait_for "RAVI TRADERS"
keys Enter
wait_for "3. Owner"
keys 3
wait_for "Enter PassWord :"
keys Enter
wait_for "Data Entry" "F.Y. : 2026-2027"

target=app
utility 2 "RESTORE" "$backups"
wait_for "File is Openend"
keys Enter
wait_for "1. Backup"

# The second copy leaves; the restore now goes through.
target=other
keys E Enter
wait_for "1. Account" "2. Utility"
esc
wait_for "EXIT=0"
T kill-session -t other

target=app
utility 2 "RESTORE" "$backups"
wait_for "Restore Operation is Over !"
keys Enter
wait_for "1. Backup"
[ "$(sha256sum < "$work/x/LEGER001.DBF")" = "$ledger_then" ] || fail "the restored ledger differs from the backed-up one"
if [ -f "$work/x/LEGER001.CDX" ]; then fail "the old index files stayed"; fi
esc
wait_for "1. Account" "2. Utility"

# The restored company opens (its indexes are built again on the way in).
keys 1
wait_for "RAVI TRADERS"
keys Enter
wait_for "3. Owner"
keys 3
wait_for "Enter PassWord :"
keys Enter
wait_for "Data Entry" "F.Y. : 2026-2027"
[ -f "$work/x/LEGER001.CDX" ] || fail "the ledger's index was not built again"
keys E Enter
wait_for "1. Account" "2. Utility"
esc
wait_for "EXIT=0"
echo "PASS"

#!/usr/bin/env bash
# Installs the Debian packages bahi needs to build, run and test, and only those that are missing.
# Safe to run again and again. Run as root (or with sudo available).
set -euo pipefail

PACKAGES=(
  # build
  g++ cmake ninja-build pkg-config
  # libraries
  libncurses-dev libsodium-dev libfmt-dev zlib1g-dev libminizip-dev
  libcairo2-dev libcups2-dev libxlsxwriter-dev fonts-liberation fonts-dejavu-core
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev sqlite3 tmux clang
  # printing tests: a private print server (its socket backend feeds a test printer), PDF readers
  cups cups-client poppler-utils
  # independent readers of our table files, used as test oracles
  python3 python3-dbfread python3-dbf libdbd-xbase-perl pgdbf
  # ledger-cli checks the balances of the sample company from its exported journal
  ledger
  # an independent reader of the spreadsheets bahi writes, used as a test oracle
  python3-openpyxl
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything is installed"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

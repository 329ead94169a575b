#!/usr/bin/env bash
# Installs what is missing, builds, makes a sample in sample/ (once) and starts the program on it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh normal
mkdir -p sample
if [ -x build/bahi ]; then
  exec build/bahi --dir sample
fi
# Until the full-screen program is built: a sample table, shown with the table tool.
if [ ! -f sample/SAMPLE.DBF ]; then
  build/tools/bahi-table create sample/SAMPLE.DBF NAME:C:20 AMOUNT:N:14:2 VDATE:D PAID:L NOTE:M
  printf 'NAME,AMOUNT,VDATE,PAID,NOTE\nRavi Traders,12500.00,20260401,T,first sale\nMehta & Sons,-340.50,20260415,F,"returned, damaged"\n' |
    build/tools/bahi-table load sample/SAMPLE.DBF
fi
build/tools/bahi-table info sample/SAMPLE.DBF
build/tools/bahi-table dump sample/SAMPLE.DBF

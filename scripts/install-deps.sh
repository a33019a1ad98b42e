#!/usr/bin/env bash
# Installs the Debian packages Quavik needs. Safe to run again: apt-get skips
# what is already there.
#
#   bash scripts/install-deps.sh          what a desk needs to build and run the client
#   bash scripts/install-deps.sh --test   and what the tests need besides
set -euo pipefail

# What the client needs at run time (the .deb of scripts/package.sh declares
# the same, in packaging/CMakeLists.txt): Qt's libraries and database drivers,
# Qt's Chinese translations, a CJK font, libsodium and the scanner library
# with its backends (the tests' virtual scanner is one of them), the chart
# library, the barcode encoder, the zip library that opens .xlsx manifests
# and the .xlsx writer of the export.
RUNTIME=(
  libqt6widgets6 libqt6printsupport6 libqt6sql6 libqt6sql6-sqlite libqt6sql6-psql
  libqt6serialport6 libqt6charts6 qt6-translations-l10n
  libsodium23 libzint2.11
  libzip4 libxlsxwriter4
  libsane1
  fonts-noto-cjk
)
# What building it needs (file: CPack's Debian generator reads the programs
# with it when it packages them).
BUILD=(
  build-essential cmake pkg-config file
  qt6-base-dev qt6-base-dev-tools
  qt6-serialport-dev qt6-charts-dev libqt6opengl6-dev
  libzint-dev
  libsodium-dev libsane-dev libpq-dev libsqlite3-dev
  libzip-dev libxlsxwriter-dev
)
# Only for the tests: a throwaway PostgreSQL server, SANE's virtual scanner,
# a virtual screen, the PDF text reader the report tests use and the barcode
# reader that checks the printed bars, and an .xlsx reader of its own that
# checks the exported workbooks.
TEST=(
  postgresql postgresql-contrib
  sane-utils
  xvfb xauth
  poppler-utils
  zbar-tools
  sqlite3
  python3-openpyxl
)

PACKAGES=("${RUNTIME[@]}" "${BUILD[@]}")
if [ "${1:-}" = "--test" ]; then
  PACKAGES+=("${TEST[@]}")
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

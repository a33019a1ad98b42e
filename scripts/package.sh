#!/usr/bin/env bash
# Builds the Debian package of the client, build/quavik_<version>_<arch>.deb:
# the client and quavik-admin in /opt/quavik with their ini files, a desktop
# entry with the icon, and the runtime packages as dependencies, so that
#   sudo apt-get install ./build/quavik_*.deb
# on a fresh Debian 12 brings in everything the client needs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh quavik quavik-admin
BUILD_DIR="${QUAVIK_BUILD_DIR:-build}"
cd "$BUILD_DIR"
cpack -G DEB -C RelWithDebInfo
ls -1 "$PWD"/quavik_*.deb

#!/usr/bin/env bash
# Sets Quavik up on the embedded database and starts the client:
# installs the packages, builds, creates build/bin/data/quavik.db with a demo
# branch when it does not exist yet, prints the demo login and starts quavik.
#
# Settings (environment):
#   QUAVIK_DEMO_PASSWORD  password given to the demo users (default: quavik-demo)
#   QUAVIK_NO_START=1     set up only, do not start the client
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
BIN="${QUAVIK_BUILD_DIR:-build}/bin"
export QUAVIK_DEMO_PASSWORD="${QUAVIK_DEMO_PASSWORD:-quavik-demo}"
if [ ! -f "$BIN/data/quavik.db" ]; then
  "$BIN/quavik-admin" --dir "$BIN" init
  "$BIN/quavik-admin" --dir "$BIN" demo --password-env QUAVIK_DEMO_PASSWORD
else
  "$BIN/quavik-admin" --dir "$BIN" init
fi
echo
echo "Demo login: user 'admin' (every right, level Super), password \$QUAVIK_DEMO_PASSWORD ('$QUAVIK_DEMO_PASSWORD' unless you set it)."
echo "Other demo users: clerk, cashier, driver - same password."
if [ "${QUAVIK_NO_START:-0}" != "1" ]; then
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: starting under Xvfb." >&2
    exec xvfb-run -a "$BIN/quavik"
  fi
  exec "$BIN/quavik"
fi

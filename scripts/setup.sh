#!/usr/bin/env bash
# Sets Quavik up on the embedded database and starts the client:
# installs the packages a desk needs, builds the client and the administration
# command, creates build/bin/data/quavik.db with a demo branch when it does not
# exist yet, prints the demo login and starts quavik. The tests and benchmarks
# are built by scripts/test.sh and bench/run.sh, not here.
#
# Settings (environment):
#   QUAVIK_DEMO_PASSWORD  password given to the demo users when the demo
#                         database is created (default: quavik-demo)
#   QUAVIK_NO_START=1     set up only, do not start the client
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh quavik quavik-admin
BIN="${QUAVIK_BUILD_DIR:-build}/bin"
echo
if [ ! -f "$BIN/data/quavik.db" ]; then
  export QUAVIK_DEMO_PASSWORD="${QUAVIK_DEMO_PASSWORD:-quavik-demo}"
  "$BIN/quavik-admin" --dir "$BIN" init
  "$BIN/quavik-admin" --dir "$BIN" demo --password-env QUAVIK_DEMO_PASSWORD
  echo
  echo "Demo login: user 'admin' (every right, level Super), password '$QUAVIK_DEMO_PASSWORD'."
  echo "Other demo users, same password: clerk, cashier, driver (branch 广州), szclerk (branch 深圳)."
else
  "$BIN/quavik-admin" --dir "$BIN" init
  # The passwords are stored as hashes only: the set-up cannot tell them, and
  # a new QUAVIK_DEMO_PASSWORD does not change an existing demo.
  echo "The demo database $BIN/data/quavik.db exists already: the demo users (admin, clerk,"
  echo "cashier, driver, szclerk) keep the password they were given when it was created"
  echo "(quavik-demo unless QUAVIK_DEMO_PASSWORD was set then). To give a user another one"
  echo "(typed on the next line, then Enter):"
  echo "  $BIN/quavik-admin --dir $BIN set-password --login admin --password-stdin"
  echo "To start again from a fresh demo, remove $BIN/data/quavik.db and run this command again."
fi
if [ "${QUAVIK_NO_START:-0}" != "1" ]; then
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    if command -v xvfb-run >/dev/null 2>&1; then
      echo "No display found: starting under Xvfb." >&2
      exec xvfb-run -a "$BIN/quavik"
    fi
    echo "No display found: start $BIN/quavik from a desktop session." >&2
    exit 0
  fi
  exec "$BIN/quavik"
fi

#!/usr/bin/env bash
# Builds Quavik and runs every test: the database tests run once on SQLite and
# once on a throwaway PostgreSQL cluster started by pg_virtualenv.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --test
bash scripts/build.sh
BUILD_DIR="${QUAVIK_BUILD_DIR:-build}"
cd "$BUILD_DIR"
export QT_QPA_PLATFORM=offscreen
PGVER=$(ls /usr/lib/postgresql | sort -n | tail -1)
# The database tests fail instead of skipping when the server is missing.
export QUAVIK_REQUIRE_POSTGRES=1
exec pg_virtualenv -t -v "$PGVER" ctest --output-on-failure -j2 "$@"

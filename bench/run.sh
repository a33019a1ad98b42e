#!/usr/bin/env bash
# Builds the benchmarks, generates the big database once (bench/data/big.db,
# about 1,000,000 consignments) and prints the figures.
#   QUAVIK_BENCH_ONLY="bench_arrival bench_export" bash bench/run.sh
# builds and runs only the named benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
ONLY="${QUAVIK_BENCH_ONLY:-}"
only() { [ -z "$ONLY" ] || [[ " $ONLY " == *" $1 "* ]]; }
if [ -n "$ONLY" ]; then
  # shellcheck disable=SC2086
  bash scripts/build.sh $ONLY $([ -f bench/data/big.db ] || echo gen_bigdb)
else
  bash scripts/build.sh
fi
BIN="${QUAVIK_BUILD_DIR:-build}/bin"
DB="${QUAVIK_BENCH_DB:-bench/data/big.db}"
mkdir -p "$(dirname "$DB")"
[ -f "$DB" ] || "$BIN/gen_bigdb" "$DB" "${QUAVIK_BENCH_ROWS:-1000000}" 20 3
only bench_open && "$BIN/bench_open" "$DB" "${QUAVIK_BENCH_DELAY:-7}" "${QUAVIK_BENCH_REPEATS:-5}"
only bench_analysis && "$BIN/bench_analysis" "$DB" "${QUAVIK_BENCH_REPEATS:-5}"
# Opens the database read-only.
only bench_supersearch && "$BIN/bench_supersearch" "$DB" "${QUAVIK_BENCH_REPEATS:-5}"
only bench_stats && "$BIN/bench_stats" "$DB" "${QUAVIK_BENCH_REPEATS:-5}"
# The exception categories of one branch: the screen's 90 days, then every day.
only bench_exceptions && "$BIN/bench_exceptions" "$DB" "${QUAVIK_BENCH_REPEATS:-5}" 90
# The benchmarks that write work on a copy of the big database, never on the
# file itself (SQLite's backup when the sqlite3 shell is there: it takes the
# write-ahead log along).
COPY="$(mktemp -d)/big.db"
if ! sqlite3 "$DB" ".backup '$COPY'" 2>/dev/null; then
  cp "$DB" "$COPY"
  [ ! -f "$DB-wal" ] || cp "$DB-wal" "$COPY-wal"
fi
only bench_delivery && "$BIN/bench_delivery" "$COPY" "${QUAVIK_BENCH_REPEATS:-7}"
# Each round takes 8,000 fresh unconfirmed rows of the head office.
only bench_arrival && "$BIN/bench_arrival" "$COPY" 2000 "${QUAVIK_BENCH_ARRIVAL_REPEATS:-3}"
# Car matching rolls each run back.
only bench_dispatch && "$BIN/bench_dispatch" "$COPY" "${QUAVIK_BENCH_REPEATS:-5}" 500
# Cash cancellation and sign-off of 500 numbers, rolled back likewise.
only bench_cancellation && "$BIN/bench_cancellation" "$COPY" "${QUAVIK_BENCH_REPEATS:-5}" 500
only bench_signoff && "$BIN/bench_signoff" "$COPY" "${QUAVIK_BENCH_REPEATS:-5}" 500
# Confirmation and settlement of 2,000 consignments, rolled back likewise.
only bench_money && "$BIN/bench_money" "$COPY" "${QUAVIK_BENCH_REPEATS:-5}" 2000
rm -rf "$(dirname "$COPY")"

# A full sheet exported against plain writes of the same bytes (no database).
only bench_export && "$BIN/bench_export" "${QUAVIK_BENCH_REPEATS:-5}"

# Writes into a copy of the database made in the temporary folder.
only bench_entry && "$BIN/bench_entry" "$DB" "${QUAVIK_BENCH_ENTRIES:-1000}"
exit 0

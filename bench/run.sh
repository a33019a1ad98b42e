#!/usr/bin/env bash
# Builds the benchmarks, generates the big database once (bench/data/big.db,
# about 1,000,000 consignments) and prints the figures.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
BIN="${QUAVIK_BUILD_DIR:-build}/bin"
DB="${QUAVIK_BENCH_DB:-bench/data/big.db}"
mkdir -p "$(dirname "$DB")"
[ -f "$DB" ] || "$BIN/gen_bigdb" "$DB" "${QUAVIK_BENCH_ROWS:-1000000}" 20 3
"$BIN/bench_open" "$DB" "${QUAVIK_BENCH_DELAY:-7}" "${QUAVIK_BENCH_REPEATS:-5}"
"$BIN/bench_analysis" "$DB" "${QUAVIK_BENCH_REPEATS:-5}"
# Opens the database read-only.
"$BIN/bench_supersearch" "$DB" "${QUAVIK_BENCH_REPEATS:-5}"
"$BIN/bench_stats" "$DB" "${QUAVIK_BENCH_REPEATS:-5}"
# The exception categories of one branch: the screen's 90 days, then every day.
"$BIN/bench_exceptions" "$DB" "${QUAVIK_BENCH_REPEATS:-5}" 90
# The benchmarks that write work on a copy of the big database, never on the
# file itself (SQLite's backup when the sqlite3 shell is there: it takes the
# write-ahead log along).
COPY="$(mktemp -d)/big.db"
if ! sqlite3 "$DB" ".backup '$COPY'" 2>/dev/null; then
  cp "$DB" "$COPY"
  [ ! -f "$DB-wal" ] || cp "$DB-wal" "$COPY-wal"
fi
"$BIN/bench_delivery" "$COPY" "${QUAVIK_BENCH_REPEATS:-7}"
"$BIN/bench_arrival" "$COPY" 2000 "${QUAVIK_BENCH_REPEATS:-3}"
# Car matching rolls each run back.
"$BIN/bench_dispatch" "$COPY" "${QUAVIK_BENCH_REPEATS:-5}" 500
# Cash cancellation and sign-off of 500 numbers, rolled back likewise.
"$BIN/bench_cancellation" "$COPY" "${QUAVIK_BENCH_REPEATS:-5}" 500
"$BIN/bench_signoff" "$COPY" "${QUAVIK_BENCH_REPEATS:-5}" 500
# Confirmation and settlement of 2,000 consignments, rolled back likewise.
"$BIN/bench_money" "$COPY" "${QUAVIK_BENCH_REPEATS:-5}" 2000
rm -rf "$(dirname "$COPY")"

# A full sheet exported against plain writes of the same bytes (no database).
"$BIN/bench_export" "${QUAVIK_BENCH_REPEATS:-5}"

# Writes into a copy of the database made in the temporary folder.
"$BIN/bench_entry" "$DB" "${QUAVIK_BENCH_ENTRIES:-1000}"

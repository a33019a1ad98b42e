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
# Writes into a copy of the database made in the temporary folder.
"$BIN/bench_entry" "$DB" "${QUAVIK_BENCH_ENTRIES:-1000}"

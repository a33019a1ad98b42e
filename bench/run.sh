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
# The delivery desk writes: it collects on a copy of the big database.
WORK="$(mktemp -d)"
for f in "$DB" "$DB-wal"; do if [ -f "$f" ]; then cp "$f" "$WORK/"; fi; done
"$BIN/bench_delivery" "$WORK/$(basename "$DB")" "${QUAVIK_BENCH_REPEATS:-7}"
rm -rf "$WORK"

# Arrival writes: on a copy of the big database, never on the shared file.
ARRIVAL_COPY="${TMPDIR:-/tmp}/quavik-bench-arrival.db"
rm -f "$ARRIVAL_COPY" "$ARRIVAL_COPY-wal" "$ARRIVAL_COPY-shm"
if ! sqlite3 "$DB" ".backup '$ARRIVAL_COPY'" 2>/dev/null; then
  cp "$DB" "$ARRIVAL_COPY"
  [ ! -f "$DB-wal" ] || cp "$DB-wal" "$ARRIVAL_COPY-wal"
fi
"$BIN/bench_arrival" "$ARRIVAL_COPY" 2000 "${QUAVIK_BENCH_REPEATS:-3}"
rm -f "$ARRIVAL_COPY" "$ARRIVAL_COPY-wal" "$ARRIVAL_COPY-shm"

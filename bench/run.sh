#!/usr/bin/env bash
# Builds the benchmarks, generates the big database once (bench/data/big.db,
# about 1,000,000 consignments) and prints the figures.
#   QUAVIK_BENCH_ONLY="bench_arrival bench_export" bash bench/run.sh
# builds and runs only the named benchmarks.
#
# On PostgreSQL:
#   QUAVIK_BENCH_BACKEND=postgres bash bench/run.sh
# runs the same benchmarks against a server database holding the big
# database, loaded by load_pg. With QUAVIK_BENCH_PG_HOST (and optionally
# QUAVIK_BENCH_PG_PORT, QUAVIK_BENCH_PG_USER, QUAVIK_BENCH_PG_DB, the password
# in PGPASSWORD) that server is used: the database (default quavik_bench) is
# made and loaded when it does not exist yet, and kept afterwards. Without it a
# throwaway cluster is made in a temporary folder on a free loopback port,
# loaded once and removed on exit (QUAVIK_BENCH_PG_OPTIONS: its server
# settings). The benchmarks that write each get a fresh copy of the loaded
# database (CREATE DATABASE ... TEMPLATE), dropped afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
ONLY="${QUAVIK_BENCH_ONLY:-}"
BACKEND="${QUAVIK_BENCH_BACKEND:-sqlite}"
case "$BACKEND" in
  sqlite|postgres) ;;
  *) echo "QUAVIK_BENCH_BACKEND must be sqlite or postgres" >&2; exit 2 ;;
esac
only() { [ -z "$ONLY" ] || [[ " $ONLY " == *" $1 "* ]]; }
if [ -n "$ONLY" ]; then
  # shellcheck disable=SC2086
  bash scripts/build.sh $ONLY $([ -f bench/data/big.db ] || echo gen_bigdb) \
    $([ "$BACKEND" = postgres ] && echo load_pg)
else
  bash scripts/build.sh
fi
BIN="${QUAVIK_BUILD_DIR:-build}/bin"
DB="${QUAVIK_BENCH_DB:-bench/data/big.db}"
mkdir -p "$(dirname "$DB")"
[ -f "$DB" ] || "$BIN/gen_bigdb" "$DB" "${QUAVIK_BENCH_ROWS:-1000000}" 20 3

TMP="$(mktemp -d)"
PG_DATA=""
cleanup() {
  if [ -n "$PG_DATA" ]; then
    as_pg "$PG_BIN/pg_ctl" -D "$PG_DATA" -w -m fast stop >/dev/null 2>&1 || true
  fi
  rm -rf "$TMP"
}
trap cleanup EXIT

# The server refuses to run as root: its programs then run as postgres.
as_pg() {
  if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

if [ "$BACKEND" = postgres ]; then
  command -v psql >/dev/null || { echo "psql is needed for the PostgreSQL run" >&2; exit 1; }
  if [ -n "${QUAVIK_BENCH_PG_HOST:-}" ]; then
    PG_HOST="$QUAVIK_BENCH_PG_HOST"
    PG_PORT="${QUAVIK_BENCH_PG_PORT:-5432}"
    PG_USER="${QUAVIK_BENCH_PG_USER:-${PGUSER:-postgres}}"
  else
    PG_BIN="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)"
    [ -x "$PG_BIN/pg_ctl" ] || { echo "no PostgreSQL server programs installed" >&2; exit 1; }
    PG_HOST=127.0.0.1
    PG_USER=postgres
    PG_PORT=""
    for p in $(shuf -i 20000-60000 -n 100); do
      if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then PG_PORT=$p; break; fi
    done
    [ -n "$PG_PORT" ] || { echo "no free port found" >&2; exit 1; }
    [ "$(id -u)" != 0 ] || chown postgres "$TMP"
    as_pg "$PG_BIN/initdb" -D "$TMP/pgdata" -U postgres --auth=trust -E UTF8 --locale=C -N >/dev/null
    PG_DATA="$TMP/pgdata"
    as_pg "$PG_BIN/pg_ctl" -D "$PG_DATA" -w -l "$TMP/pg.log" \
      -o "-p $PG_PORT -k $TMP -c listen_addresses=127.0.0.1 ${QUAVIK_BENCH_PG_OPTIONS:--c shared_buffers=512MB -c max_wal_size=4GB}" \
      start >/dev/null
    echo "throwaway PostgreSQL cluster on 127.0.0.1:$PG_PORT"
  fi
  PG_DB="${QUAVIK_BENCH_PG_DB:-quavik_bench}"
  pg() { PGOPTIONS="-c client_min_messages=warning ${PGOPTIONS:-}" psql -X -q -v ON_ERROR_STOP=1 -h "$PG_HOST" -p "$PG_PORT" -U "$PG_USER" -d postgres "$@"; }
  pgurl() { echo "postgres://$PG_USER@$PG_HOST:$PG_PORT/$1"; }
  # psql's variables reach only statements read from standard input.
  exists="$(echo "select 1 from pg_database where datname = :'db'" | pg -At -v db="$PG_DB")"
  if [ -z "$exists" ]; then
    echo "create database :\"db\"" | pg -v db="$PG_DB"
    if ! "$BIN/load_pg" "$DB" "$(pgurl "$PG_DB")"; then
      echo "drop database :\"db\"" | pg -v db="$PG_DB"
      exit 1
    fi
  fi
  # A fresh copy of the loaded database for one writing benchmark.
  COPY_DB="${PG_DB}_copy"
  # From version 15 on the copy is made file by file instead of through the
  # write-ahead log, which is much quicker for a database this size.
  STRATEGY=""
  [ "$(pg -At -c 'show server_version_num' </dev/null)" -lt 150000 ] || STRATEGY="strategy file_copy"
  fresh_copy() {
    echo "drop database if exists :\"c\"" | pg -v c="$COPY_DB"
    echo "create database :\"c\" template :\"db\" $STRATEGY" | pg -v c="$COPY_DB" -v db="$PG_DB"
    echo "$(pgurl "$COPY_DB")"
  }
  drop_copy() { echo "drop database if exists :\"c\"" | pg -v c="$COPY_DB"; }
  READ_TARGET="$(pgurl "$PG_DB")"
else
  READ_TARGET="$DB"
  # The benchmarks that write work on a copy of the big database, never on
  # the file itself (SQLite's backup when the sqlite3 shell is there: it takes
  # the write-ahead log along).
  fresh_copy() {
    local copy="$TMP/big.db"
    if [ ! -f "$copy" ]; then
      if ! sqlite3 "$DB" ".backup '$copy'" 2>/dev/null; then
        cp "$DB" "$copy"
        [ ! -f "$DB-wal" ] || cp "$DB-wal" "$copy-wal"
      fi
    fi
    echo "$copy"
  }
  drop_copy() { :; }
fi

# Runs a benchmark that writes (its first argument the database) on a copy:
# one copy of the file for all of them on SQLite (each rolls back or takes
# fresh rows), a fresh one each on the server.
# On the server each is followed by the share of its updates of GoodsInfo
# that stayed on their page (HOT: no index entry written).
on_copy() {
  local program="$1" target
  shift
  target="$(fresh_copy)"
  "$program" "$target" "$@"
  if [ "$BACKEND" = postgres ]; then
    sleep 1 # the statistics of the benchmark's session reach the server as it ends
    pg -d "$COPY_DB" -At -F ' ' -c "select n_tup_upd, n_tup_hot_upd from pg_stat_user_tables where relname = 'goodsinfo'" </dev/null |
      awk -v p="$(basename "$program")" '{ printf "%s: GoodsInfo updates %d, on their page (HOT) %d (%.0f %%)\n", p, $1, $2, $1 ? 100 * $2 / $1 : 0 }'
  fi
  drop_copy
}

only bench_open && "$BIN/bench_open" "$READ_TARGET" "${QUAVIK_BENCH_DELAY:-7}" "${QUAVIK_BENCH_REPEATS:-5}"
# On the server the message poll writes its messages into the database and
# rolls them back: a copy of its own.
if only bench_analysis; then
  if [ "$BACKEND" = postgres ]; then
    on_copy "$BIN/bench_analysis" "${QUAVIK_BENCH_REPEATS:-5}"
  else
    "$BIN/bench_analysis" "$DB" "${QUAVIK_BENCH_REPEATS:-5}"
  fi
fi
# Opens the database read-only.
only bench_supersearch && "$BIN/bench_supersearch" "$READ_TARGET" "${QUAVIK_BENCH_REPEATS:-5}"
only bench_stats && "$BIN/bench_stats" "$READ_TARGET" "${QUAVIK_BENCH_REPEATS:-5}"
# The exception categories of one branch: the screen's 90 days, then every day.
only bench_exceptions && "$BIN/bench_exceptions" "$READ_TARGET" "${QUAVIK_BENCH_REPEATS:-5}" 90
only bench_grid && "$BIN/bench_grid" "$READ_TARGET" "${QUAVIK_BENCH_GRID_REPEATS:-3}"
only bench_delivery && on_copy "$BIN/bench_delivery" "${QUAVIK_BENCH_REPEATS:-7}"
# Each round takes 8,000 fresh unconfirmed rows of the head office.
only bench_arrival && on_copy "$BIN/bench_arrival" 2000 "${QUAVIK_BENCH_ARRIVAL_REPEATS:-3}"
# Car matching rolls each run back.
only bench_dispatch && on_copy "$BIN/bench_dispatch" "${QUAVIK_BENCH_REPEATS:-5}" 500
# Cash cancellation and sign-off of 500 numbers, rolled back likewise.
only bench_cancellation && on_copy "$BIN/bench_cancellation" "${QUAVIK_BENCH_REPEATS:-5}" 500
only bench_signoff && on_copy "$BIN/bench_signoff" "${QUAVIK_BENCH_REPEATS:-5}" 500
# Confirmation and settlement of 2,000 consignments, rolled back likewise.
only bench_money && on_copy "$BIN/bench_money" "${QUAVIK_BENCH_REPEATS:-5}" 2000

# A full sheet exported against plain writes of the same bytes (no database).
only bench_export && "$BIN/bench_export" "${QUAVIK_BENCH_REPEATS:-5}"
# 200,000 records to .xlsx against libxlsxwriter alone, and the export's
# memory for growing results up to 1,000,000 records (no database).
only bench_xlsx && "$BIN/bench_xlsx" 200000 "${QUAVIK_BENCH_REPEATS:-5}" 1000000
# A manifest of 5,000 rows imported against entry's save of the same rows,
# on a fresh embedded database of its own.
only bench_import && "$BIN/bench_import" 5000 "${QUAVIK_BENCH_REPEATS:-5}"

# On a file: writes into a copy made in the temporary folder. On the server:
# writes into a fresh copy.
if only bench_entry; then
  if [ "$BACKEND" = postgres ]; then
    on_copy "$BIN/bench_entry" "${QUAVIK_BENCH_ENTRIES:-1000}"
  else
    "$BIN/bench_entry" "$DB" "${QUAVIK_BENCH_ENTRIES:-1000}"
  fi
fi
exit 0

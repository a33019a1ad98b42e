#!/usr/bin/env bash
# Many desks on one PostgreSQL server: starts a throwaway cluster (with
# pg_stat_statements), loads the big database into it (bench/data/big.db,
# generated once when missing), plays 10, 50 and 200 desks for a minute each
# and writes the figures, the statements the server spent its time on, and
# the plot of the curve (docs/desks-load.png).
#   QUAVIK_DESKS="10 50" QUAVIK_DESKS_SECONDS=30 bash bench/run_desks.sh
#   bash bench/run_desks.sh 300000 20 3     a generated database of that many
#       consignments, branches and years (bench/data/big-300000-20-3.db,
#       generated once when missing)
#   bash bench/run_desks.sh demo            the demo data of quavik-admin demo
#   bash bench/run_desks.sh some/file.db    that file
#   (no argument: bench/data/big.db, or QUAVIK_BENCH_DB, as before)
#   QUAVIK_DESKS_SERVER=1 bash bench/run_desks.sh   the server of PGHOST, PGPORT,
#       PGUSER, PGPASSWORD and PGDATABASE instead, its database already loaded
# Each run's report gives the CPU time of the desks, of the server and of the
# rest of the machine, the statements the server spent its time on and the
# plans of the desks' searches (statements.tsv.plans).
# Exits non-zero when a run had an error or its check of the tables failed.
set -euo pipefail
cd "$(dirname "$0")/.."
DESKS="${QUAVIK_DESKS:-10 50 200}"
SECONDS_EACH="${QUAVIK_DESKS_SECONDS:-60}"
DB="${QUAVIK_BENCH_DB:-bench/data/big.db}"
GEN=("${QUAVIK_BENCH_ROWS:-1000000}" 20 3)
DEMO=""
case "${1:-}" in
  "") ;;
  demo) DEMO=1 ;;
  *[!0-9]*) DB="$1" ;;
  *)
    GEN=("$1" "${2:-20}" "${3:-3}")
    DB="bench/data/big-${GEN[0]}-${GEN[1]}-${GEN[2]}.db"
    ;;
esac
BUILD_DIR="${QUAVIK_BUILD_DIR:-build}"
BIN="$BUILD_DIR/bin"
OUT="${QUAVIK_DESKS_OUT:-$BUILD_DIR/desks}"
PLOT="${QUAVIK_DESKS_PLOT:-docs/desks-load.png}"

if [ -n "$DEMO" ]; then
  bash scripts/build.sh load_desks load_desks_plot quavik-admin
else
  bash scripts/build.sh load_desks load_desks_plot load_pg $([ -f "$DB" ] || echo gen_bigdb)
  mkdir -p "$(dirname "$DB")"
  [ -f "$DB" ] || "$BIN/gen_bigdb" "$DB" "${GEN[@]}"
fi
mkdir -p "$OUT"

MAX=0
for n in $DESKS; do [ "$n" -gt "$MAX" ] && MAX=$n; done

if [ -z "${QUAVIK_DESKS_SERVER:-}" ]; then
  PGBIN="/usr/lib/postgresql/$(ls /usr/lib/postgresql | sort -n | tail -1)/bin"
  CLUSTER=$(mktemp -d)
  RUNAS=()
  if [ "$(id -u)" = 0 ]; then
    chown postgres "$CLUSTER"
    RUNAS=(runuser -u postgres --)
  fi
  stop() {
    "${RUNAS[@]}" "$PGBIN/pg_ctl" -D "$CLUSTER/data" -m fast stop >/dev/null 2>&1 || true
    rm -rf "$CLUSTER"
  }
  trap stop EXIT
  "${RUNAS[@]}" "$PGBIN/initdb" -D "$CLUSTER/data" -U postgres -A trust -E UTF8 >/dev/null
  PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  # A desk reads a large result apart on a second connection for a while.
  cat >>"$CLUSTER/data/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
port = $PORT
unix_socket_directories = '$CLUSTER'
max_connections = $((2 * MAX + 20))
shared_buffers = 512MB
shared_preload_libraries = 'pg_stat_statements'
CONF
  "${RUNAS[@]}" "$PGBIN/pg_ctl" -D "$CLUSTER/data" -l "$CLUSTER/server.log" -w start >/dev/null
  export PGHOST=127.0.0.1 PGPORT=$PORT PGUSER=postgres PGDATABASE=quavik_big
  unset PGPASSWORD
  psql -q -d postgres -c "create database quavik_big"
  if [ -n "$DEMO" ]; then
    # The demo made by the administration command through a desk's settings.
    mkdir -p "$CLUSTER/config"
    cp config/*.ini "$CLUSTER/config/"
    for f in Quavik.ini LocalSvr.ini; do
      printf '[LocalSvr]\nBackend=postgresql\nHostName=127.0.0.1\nPort=%s\nDataBase=quavik_big\nUser_Name=postgres\nPassword=xxxxxxxxxxxxxx\n[Len]\nStart=15\nLen=0\n' \
        "$PORT" >"$CLUSTER/config/$f"
    done
    DEMO_PW='demo pass' "$BIN/quavik-admin" --dir "$CLUSTER/config" init >/dev/null
    DEMO_PW='demo pass' "$BIN/quavik-admin" --dir "$CLUSTER/config" demo --password-env DEMO_PW >/dev/null
    psql -q -c "analyze"
  else
    "$BIN/load_pg" "$DB" "postgres://postgres@127.0.0.1:$PORT/quavik_big"
  fi
fi

: >"$OUT/figures.tsv"
: >"$OUT/statements.tsv"
STATUS=0
# shellcheck disable=SC2086
"$BIN/load_desks" --desks "$(echo $DESKS | tr ' ' ',')" --seconds "$SECONDS_EACH" \
  --figures "$OUT/figures.tsv" --statements "$OUT/statements.tsv" | tee "$OUT/report.txt" ||
  STATUS=$?
"$BIN/load_desks_plot" "$OUT/figures.tsv" "$PLOT"
echo "figures: $OUT/figures.tsv, statements: $OUT/statements.tsv, plot: $PLOT"
exit $STATUS

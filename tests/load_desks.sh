#!/usr/bin/env bash
# The desk load in small: three desks for a few seconds against the demo
# branches on the test server; the run passes its own check. Then the check
# must notice a log line taken away after the run, and a hand-out written
# behind the desks' backs.
# Usage: load_desks.sh <load_desks> <quavik-admin> <config dir>
set -euo pipefail
LOAD="$1"
ADMIN="$2"
CONFIG="$3"
if [ -z "${PGHOST:-}" ]; then
  echo "no PostgreSQL server given"
  [ "${QUAVIK_REQUIRE_POSTGRES:-0}" = "1" ] && exit 1
  exit 77
fi
DIR=$(mktemp -d)
DB="quavik_desks_$$"
psql -q -d "${PGDATABASE:-postgres}" -c "create database $DB"
trap 'psql -q -d "${PGDATABASE:-postgres}" -c "drop database if exists $DB" >/dev/null 2>&1; rm -rf "$DIR"' EXIT
cp "$CONFIG"/*.ini "$DIR"/
for f in Quavik.ini LocalSvr.ini; do
  cat > "$DIR/$f" <<INI
[LocalSvr]
Backend=postgresql
HostName=$PGHOST
Port=${PGPORT:-5432}
DataBase=$DB
User_Name=$PGUSER
Password=xxxxxxxxxxxxxx$PGPASSWORD
[Len]
Start=15
Len=${#PGPASSWORD}
INI
done
export DEMO_PW='demo pass'
"$ADMIN" --dir "$DIR" init >/dev/null
"$ADMIN" --dir "$DIR" demo --password-env DEMO_PW >/dev/null
# The check is tried on logs and counts no desk could write: past the rules,
# as the administration writes.
sql() { psql -qtA -d "$DB" -c "set quavik.bulk = on; $1"; }

PGDATABASE="$DB" "$LOAD" --desks 3 --seconds 8 --keep "$DIR/runs" | tee "$DIR/out"
grep -q "^check: every reported action" "$DIR/out"
RUN="$DIR/runs/3"

# A line a desk reported, taken out of its consignment's log.
read -r ID LINE < <(awk -F'\t' '$3 == "ok" && $5 != "" && $4 != 0 { print $4 "\t" $5; exit }' "$RUN"/desk*.tsv)
[ -n "$ID" ]
ESCAPED=${LINE//\'/\'\'}
sql "update GoodsInfo set FlowNote = replace(FlowNote, '$ESCAPED', '') where NumID = $ID"
if PGDATABASE="$DB" "$LOAD" --check "$RUN" >"$DIR/lost"; then
  echo "a lost log line went unnoticed"; cat "$DIR/lost"; exit 1
fi
grep -q "consignment $ID: line" "$DIR/lost"
sql "update GoodsInfo set FlowNote = FlowNote || '$ESCAPED' where NumID = $ID"
PGDATABASE="$DB" "$LOAD" --check "$RUN" >/dev/null

# A consignment a desk collected: its cash voided and collected again at a
# desk outside the run is a legal life; a further collection without a void
# between is not, and the check names its line.
read -r ID < <(awk -F'\t' '$1 == "collect" && $3 == "ok" && $4 != 0 { print $4; exit }' "$RUN"/desk*.tsv) || true
if [ -n "${ID:-}" ]; then
  SAVED=$(sql "select FlowNote from GoodsInfo where NumID = $ID")
  sql "update GoodsInfo set PrintCount = 1, FlowNote = FlowNote || '(@)收银员 2099-01-02 00:00:00 收银作废(@)收银员 2099-01-02 00:00:01 打印单据并收银' where NumID = $ID"
  PGDATABASE="$DB" "$LOAD" --check "$RUN" >/dev/null
  sql "update GoodsInfo set FlowNote = FlowNote || '(@)收银员 2099-01-02 00:00:02 打印单据并收银' where NumID = $ID"
  if PGDATABASE="$DB" "$LOAD" --check "$RUN" >"$DIR/again"; then
    echo "a second collection went unnoticed"; cat "$DIR/again"; exit 1
  fi
  grep -q "consignment $ID: line [0-9]* of its log" "$DIR/again"
  SAVED=${SAVED//\'/\'\'}
  sql "update GoodsInfo set PrintCount = 1, FlowNote = '$SAVED' where NumID = $ID"
  PGDATABASE="$DB" "$LOAD" --check "$RUN" >/dev/null
fi

# A consignment the desks acted on, handed out once more behind their backs
# (as a refused collection that wrote anyway would): printed again, with a
# hand-out line of a desk of the run that no desk reported.
read -r ID LINE < <(awk -F'\t' '$3 == "ok" && $5 != "" && $4 != 0 { print $4 "\t" $5; exit }' "$RUN"/desk*.tsv)
USER=${LINE#(@)}
USER=${USER%% *}
sql "update GoodsInfo set PrintCount = coalesce(PrintCount,0) + 1, FlowNote = FlowNote || '(@)$USER 2099-01-02 00:00:00 打印单据' where NumID = $ID"
if PGDATABASE="$DB" "$LOAD" --check "$RUN" >"$DIR/twice"; then
  echo "a hand-out nobody reported went unnoticed"; cat "$DIR/twice"; exit 1
fi
grep -q "consignment $ID: 1 lines of the desks reported, 2 found\|consignment $ID: [0-9]* lines of the desks reported" "$DIR/twice"
echo "desk load and its check: ok"

#!/usr/bin/env bash
# load_pg end to end against the test server: a small generated file with
# awkward values (tabs, newlines, backslashes, "\N", empty against NULL,
# decimals, a deleted last key) loaded through the desk's own settings file
# and read back. Usage: test_load_pg.sh <folder of gen_bigdb and load_pg>
set -euo pipefail
BIN="$1"
if [ -z "${PGHOST:-}" ]; then
  echo "no PostgreSQL server given"
  # Skipped (77) unless the test command promised a server.
  [ "${QUAVIK_REQUIRE_POSTGRES:-0}" = "1" ] && exit 1
  exit 77
fi
command -v sqlite3 >/dev/null || { echo "no sqlite3 shell"; exit 77; }
DIR=$(mktemp -d)
DB="quavik_load_$$"
pg() { psql -X -q -v ON_ERROR_STOP=1 -d "${PGDATABASE:-postgres}" "$@"; }
trap 'pg -c "drop database if exists $DB" >/dev/null 2>&1; pg -c "drop database if exists ${DB}_b" >/dev/null 2>&1; rm -rf "$DIR"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

settings() { # <folder> <database>: the desk's settings file, padded password and all
  mkdir -p "$1"
  cat > "$1/Quavik.ini" <<INI
[LocalSvr]
Backend=postgresql
HostName=$PGHOST
Port=${PGPORT:-5432}
DataBase=$2
User_Name=$PGUSER
Password=xxxxxxxxxxxxxx${PGPASSWORD:-}
[Len]
Start=15
Len=${#PGPASSWORD}
INI
}

"$BIN/gen_bigdb" "$DIR/f.db" 400 2 1 >/dev/null
# The generated file stands for any database the loader is given: its rows
# are changed here past the rules of a consignment's life.
sqlite3 "$DIR/f.db" <<'SQL'
drop trigger if exists GoodsInfo_Rules_Update;
drop trigger if exists GoodsInfo_Rules_Fixed;
drop trigger if exists GoodsInfo_Rules_Insert;
drop trigger if exists GoodsInfo_Rules_Delete;
update GoodsInfo set Remark = 'a' || char(9) || 'b' || char(10) || 'c' || char(13) || 'd\e \N 中文\\' where NumID = 3;
update GoodsInfo set Remark = '' where NumID = 4;
update GoodsInfo set Remark = null, GoodsCount = null where NumID = 5;
update GoodsInfo set GoodsWeight = 12.5, SPercentage = 0.07, ServiceCharge = 100000 where NumID = 6;
delete from GoodsInfo where NumID = (select max(NumID) from GoodsInfo);
insert into UserInfo (LoginName, UserName, Addr) values ('boss', '老板', '总部');
update UserPower set faxinput = 1 where UserName = '老板';
-- An old file's user whose rights row is gone: the copy keeps it so.
insert into UserInfo (LoginName, UserName, Addr) values ('clerk', '文员', '总部');
delete from UserPower where UserName = '文员';
SQL
pg -c "create database $DB"
settings "$DIR/ini" "$DB"
"$BIN/load_pg" "$DIR/f.db" "ini:$DIR/ini" > "$DIR/out" || { cat "$DIR/out"; fail "load"; }
grep -q "row counts match" "$DIR/out" || fail "no row count check"
grep -q -- "$PGPASSWORD" "$DIR/out" && [ -n "${PGPASSWORD:-}" ] && fail "password printed"

q() { psql -X -At -d "$DB" -c "$1"; }
s() { sqlite3 "$DIR/f.db" "$1"; }
# The awkward text, byte for byte.
[ "$(q "select upper(encode(convert_to(Remark, 'UTF8'), 'hex')) from GoodsInfo where NumID = 3")" = \
  "$(s "select hex(Remark) from GoodsInfo where NumID = 3")" ] || fail "text with tabs and backslashes"
[ "$(q "select Remark = '' from GoodsInfo where NumID = 4")" = t ] || fail "empty text became NULL"
[ "$(q "select Remark is null and GoodsCount is null from GoodsInfo where NumID = 5")" = t ] || fail "NULL"
[ "$(q "select GoodsWeight = 12.5 and SPercentage = 0.07 and ServiceCharge = 100000 from GoodsInfo where NumID = 6")" = t ] ||
  fail "decimals"
# The rights rows as the file has them, not as the triggers would make them.
[ "$(q "select string_agg(UserName || ':' || faxinput, ',') from UserPower")" = "老板:1" ] || fail "rights rows"
# Every row's keys, texts and amounts.
cols="NumID, Addr, Consign, Waybill, InputDate, ArrivedState, FlowNote"
diff <(s "select $cols from GoodsInfo order by NumID") <(q "select $cols from GoodsInfo order by NumID") >/dev/null ||
  fail "texts differ"
[ "$(s "select cast(round(sum(GoodsWeight) * 10) as integer), cast(round(sum(ArriveFreight) * 10) as integer) from GoodsInfo")" = \
  "$(q "select round(sum(GoodsWeight) * 10)::bigint || '|' || round(sum(ArriveFreight) * 10)::bigint from GoodsInfo")" ] ||
  fail "amounts differ"
# A new consignment gets a key the file never handed out, the deleted last one included.
seq=$(s "select seq from sqlite_sequence where name = 'GoodsInfo'")
next=$(q "insert into GoodsInfo (Addr) values ('x') returning NumID" | head -1)
[ "$next" -gt "$seq" ] || fail "new key $next not above $seq"
# The indexes held back during the copy are there again: the schema's eight and the key.
[ "$(q "select count(*) from pg_indexes where tablename = 'goodsinfo'")" -ge 9 ] || fail "indexes missing"

# A database that holds consignments already is refused.
if "$BIN/load_pg" "$DIR/f.db" "ini:$DIR/ini" > "$DIR/out2" 2>&1; then fail "second load accepted"; fi
grep -q "already" "$DIR/out2" || fail "no reason given: $(cat "$DIR/out2")"

# A value the server column would round stops the load and names the place.
sqlite3 "$DIR/f.db" "update GoodsInfo set GoodsWeight = 1.25 where NumID = 7"
pg -c "create database ${DB}_b"
settings "$DIR/ini_b" "${DB}_b"
if "$BIN/load_pg" "$DIR/f.db" "ini:$DIR/ini_b" > "$DIR/out3" 2>&1; then fail "rounded decimal accepted"; fi
grep -q "goodsweight, row" "$DIR/out3" || fail "place not named: $(cat "$DIR/out3")"
echo "load_pg: all checks passed"

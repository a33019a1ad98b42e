#!/usr/bin/env bash
# Backup, restore and check through the administration command, on the
# backend named by QUAVIK_TEST_BACKEND: a backup of the demo branch, rows
# changed after it, a refused foreign file and a restore without --yes that
# change nothing, then the restore that brings the rows back and keeps what
# it replaced. Usage: admin_backup.sh <quavik-admin> <config dir>
set -euo pipefail
ADMIN="$1"
CONFIG="$2"
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
cp "$CONFIG"/*.ini "$DIR"/
BACKEND="${QUAVIK_TEST_BACKEND:-sqlite}"
if [ "$BACKEND" = "postgres" ]; then
  if [ -z "${PGHOST:-}" ]; then
    echo "no PostgreSQL server given"
    [ "${QUAVIK_REQUIRE_POSTGRES:-0}" = "1" ] && exit 1
    exit 77
  fi
  DB="quavik_backup_$$"
  psql -q -d "${PGDATABASE:-postgres}" -c "create database $DB"
  trap 'psql -q -d "${PGDATABASE:-postgres}" -c "drop database if exists $DB" >/dev/null 2>&1; rm -rf "$DIR"' EXIT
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
  sql() { psql -qtA -d "$DB" -c "$1"; }
  BACKUP="$DIR/demo.dump"
else
  sql() { sqlite3 "$DIR/data/quavik.db" "$1"; }
  BACKUP="$DIR/demo.qbk"
fi
export DEMO_PW='demo pass'
"$ADMIN" --dir "$DIR" init
"$ADMIN" --dir "$DIR" demo --password-env DEMO_PW
"$ADMIN" --dir "$DIR" check

"$ADMIN" --dir "$DIR" backup --file "$BACKUP" >"$DIR/out" 2>&1 || { cat "$DIR/out"; exit 1; }
cat "$DIR/out"
# The database password appears nowhere the command writes.
if [ -n "${PGPASSWORD:-}" ] && grep -qF "$PGPASSWORD" "$DIR/out"; then echo "password in the output"; exit 1; fi
[ -s "$BACKUP" ] || { echo "no backup written"; exit 1; }
[ "$(sql "select count(*) from BackupLog where Kind = 'backup'")" = 1 ] || { echo "backup not recorded"; exit 1; }

goods=$(sql "select count(*) from GoodsInfo")
users=$(sql "select count(*) from UserInfo")
# Deleted as a desk deletes them: the reason in the log lets the rows go.
sql "update GoodsInfo set FlowNote = coalesce(FlowNote, '') || '(@)测试 2026-01-01 00:00:00 删除记录，原因是：恢复测试' where NumID in (select NumID from GoodsInfo order by NumID limit 50)"
sql "delete from GoodsInfo where NumID in (select NumID from GoodsInfo order by NumID limit 50)"
sql "update UserInfo set UserName = 'changed'"
after=$(sql "select count(*) from GoodsInfo")
[ "$after" -lt "$goods" ] || { echo "rows not deleted"; exit 1; }

# Without --yes the restore only says what it would do.
if "$ADMIN" --dir "$DIR" restore --file "$BACKUP" >/dev/null 2>&1; then echo "restore without --yes ran"; exit 1; fi
[ "$(sql "select count(*) from GoodsInfo")" = "$after" ] || { echo "restore without --yes changed rows"; exit 1; }
# A file that is no backup is refused and nothing is replaced.
printf 'SQLite format 3\0 this is not a backup at all' > "$DIR/foreign"
head -c 20000 /dev/urandom >> "$DIR/foreign"
if "$ADMIN" --dir "$DIR" restore --file "$DIR/foreign" --yes 2>"$DIR/err"; then echo "foreign file restored"; exit 1; fi
cat "$DIR/err"
grep -Eq '不是本系统的备份文件|is not a backup of this system' "$DIR/err" || { echo "the refusal does not say why"; exit 1; }
[ "$(sql "select count(*) from GoodsInfo")" = "$after" ] || { echo "foreign file changed rows"; exit 1; }
[ -z "$(find "$DIR" -name '*恢复前*')" ] || { echo "a refused restore kept copies"; exit 1; }
# Nor does it leave the unpacked backup behind.
[ -z "$(find "$DIR" -name '.quavik-restore-*')" ] || { echo "a refused restore left its work behind"; exit 1; }
if [ "$BACKEND" = "sqlite" ]; then
  # A backup damaged on the way: its checksum no longer matches.
  cp "$BACKUP" "$DIR/damaged.qbk"
  size=$(stat -c %s "$DIR/damaged.qbk")
  printf 'XXXXXXXX' | dd of="$DIR/damaged.qbk" bs=1 seek=$((size - 3000)) conv=notrunc status=none
  if "$ADMIN" --dir "$DIR" restore --file "$DIR/damaged.qbk" --yes 2>"$DIR/err"; then echo "damaged backup restored"; exit 1; fi
  grep -q '已损坏' "$DIR/err" || { cat "$DIR/err"; echo "damage not named"; exit 1; }
  [ "$(sql "select count(*) from GoodsInfo")" = "$after" ] || { echo "damaged backup changed rows"; exit 1; }
fi

"$ADMIN" --dir "$DIR" restore --file "$BACKUP" --yes
[ "$(sql "select count(*) from GoodsInfo")" = "$goods" ] || { echo "consignments not restored"; exit 1; }
[ "$(sql "select count(*) from UserInfo where UserName <> 'changed'")" = "$users" ] || { echo "users not restored"; exit 1; }
[ "$(sql "select count(*) from BackupLog where Kind = 'restore'")" = 1 ] || { echo "restore not recorded"; exit 1; }
if [ "$BACKEND" = "sqlite" ]; then
  # The backup recorded itself inside the copy it put back.
  [ "$(sql "select count(*) from BackupLog where Kind = 'backup'")" = 1 ] || { echo "the restored database lost its backup"; exit 1; }
fi
# What the restore replaced is kept beside it, and can itself be read.
if [ "$BACKEND" = "postgres" ]; then
  kept=$(ls "$DIR"/*恢复前*.dump)
  pg_restore --list "$kept" >"$DIR/list"
  grep -qi goodsinfo "$DIR/list" || { echo "kept dump unreadable"; exit 1; }
else
  kept=$(ls "$DIR"/data/quavik.db.恢复前-*)
  [ "$(sqlite3 "$kept" "select count(*) from GoodsInfo")" = "$after" ] || { echo "kept copy differs"; exit 1; }
  ls "$DIR"/data/images.db.恢复前-* >/dev/null
fi
"$ADMIN" --dir "$DIR" check

if [ "$BACKEND" = "sqlite" ]; then
  # A damaged database: the check says so and names the restore.
  dd if=/dev/zero of="$DIR/data/quavik.db" bs=4096 seek=6 count=4 conv=notrunc status=none
  if "$ADMIN" --dir "$DIR" check >/dev/null 2>"$DIR/err"; then echo "damage not found"; exit 1; fi
  cat "$DIR/err"
  grep -q 'restore --file' "$DIR/err" || { echo "the check does not say what to do"; exit 1; }
  # and the restore mends it
  "$ADMIN" --dir "$DIR" restore --file "$BACKUP" --yes >/dev/null
  "$ADMIN" --dir "$DIR" check
  [ "$(sql "select count(*) from GoodsInfo")" = "$goods" ] || { echo "damaged database not restored"; exit 1; }
  # A file SQLite cannot read at all (its header overwritten) is replaced as
  # a whole, and kept as it was.
  dd if=/dev/zero of="$DIR/data/quavik.db" bs=100 count=1 conv=notrunc status=none
  if "$ADMIN" --dir "$DIR" check >/dev/null 2>&1; then echo "unreadable file passed the check"; exit 1; fi
  "$ADMIN" --dir "$DIR" restore --file "$BACKUP" --yes >/dev/null
  "$ADMIN" --dir "$DIR" check
  [ "$(sql "select count(*) from GoodsInfo")" = "$goods" ] || { echo "unreadable database not restored"; exit 1; }
  [ "$(find "$DIR/data" -name 'quavik.db.恢复前-*' | wc -l)" -ge 3 ] || { echo "a replaced file was not kept"; exit 1; }
fi
# Numbers handed out after a backup are not handed out again once it is
# restored: consignment numbers, settlement numbers of a day; and the
# restore gives the database a new generation.
sql "insert into SettleNumber (Day, LastNo) values ('20991231', 2) on conflict (Day) do update set LastNo = 2"
NUMBERS="$DIR/numbers.${BACKUP##*.}"
"$ADMIN" --dir "$DIR" backup --file "$NUMBERS" >/dev/null
sql "insert into GoodsInfo (Addr, Consign) values ('广州', '备份之后')"
handed=$(sql "select max(NumID) from GoodsInfo")
sql "update SettleNumber set LastNo = 7 where Day = '20991231'"
generation=$(sql "select Generation from DbGeneration")
"$ADMIN" --dir "$DIR" restore --file "$NUMBERS" --yes >/dev/null
[ "$(sql "select count(*) from GoodsInfo where Consign = '备份之后'")" = 0 ] || { echo "the numbers backup was not restored"; exit 1; }
sql "insert into GoodsInfo (Addr, Consign) values ('广州', '恢复之后')"
again=$(sql "select NumID from GoodsInfo where Consign = '恢复之后'")
[ "$again" -gt "$handed" ] || { echo "consignment number $again handed out again (last before the restore: $handed)"; exit 1; }
[ "$(sql "select LastNo from SettleNumber where Day = '20991231'")" = 7 ] || { echo "the day's settlement numbers went back"; exit 1; }
[ "$(sql "select Generation from DbGeneration")" -gt "$generation" ] || { echo "the restore kept the generation"; exit 1; }

if [ "$BACKEND" = "sqlite" ]; then
  # A restore killed at each of its moments: the next check finishes it and
  # says so, or, with the unpacked backup gone, undoes it; both databases are
  # always from one moment.
  img() { sqlite3 "$DIR/data/images.db" "$1"; }
  "$ADMIN" --dir "$DIR" restore --file "$BACKUP" --yes >/dev/null
  images=$(img "select count(*) from SignatoryImg")
  for step in journal main images undo; do
    sql "insert into GoodsInfo (Addr, Consign) values ('广州', '恢复中')"
    img "insert into SignatoryImg (NumID, Img, AddDate) values (1, x'00', '2026-01-01')"
    changed=$(sql "select count(*) from GoodsInfo")
    changedImages=$(img "select count(*) from SignatoryImg")
    at=$step; [ "$step" = undo ] && at=main
    if QUAVIK_RESTORE_STOP_AT=$at "$ADMIN" --dir "$DIR" restore --file "$BACKUP" --yes >/dev/null 2>&1; then
      echo "the restore was not stopped at $at"; exit 1
    fi
    [ -f "$DIR/data/quavik.db.restore-journal" ] || { echo "no record of the restore cut at $at"; exit 1; }
    if [ "$step" = undo ]; then
      rm -rf "$DIR"/data/.quavik-restore-*
      "$ADMIN" --dir "$DIR" check >"$DIR/out"
      cat "$DIR/out"
      grep -q '恢复已撤销' "$DIR/out" || { echo "the check did not say it undid the restore"; exit 1; }
      [ "$(sql "select count(*) from GoodsInfo")" = "$changed" ] || { echo "main database not as before"; exit 1; }
      [ "$(img "select count(*) from SignatoryImg")" = "$changedImages" ] || { echo "image database not as before"; exit 1; }
    else
      "$ADMIN" --dir "$DIR" check >"$DIR/out"
      cat "$DIR/out"
      grep -q '现已完成恢复' "$DIR/out" || { echo "the check did not finish the restore cut at $step"; exit 1; }
      [ "$(sql "select count(*) from GoodsInfo")" = "$goods" ] || { echo "main database not the backup's after $step"; exit 1; }
      [ "$(img "select count(*) from SignatoryImg")" = "$images" ] || { echo "image database not the backup's after $step"; exit 1; }
    fi
    [ ! -f "$DIR/data/quavik.db.restore-journal" ] || { echo "the record of the restore stayed"; exit 1; }
    [ -z "$(find "$DIR/data" -name '.quavik-restore-*')" ] || { echo "the unpacked backup stayed"; exit 1; }
    "$ADMIN" --dir "$DIR" check >/dev/null
  done
fi

if [ "$BACKEND" = "postgres" ]; then
  # A new server's empty database takes the backup as it is.
  EMPTY="quavik_empty_$$"
  psql -q -d "${PGDATABASE:-postgres}" -c "create database $EMPTY"
  trap 'psql -q -d "${PGDATABASE:-postgres}" -c "drop database if exists $DB" -c "drop database if exists $EMPTY" >/dev/null 2>&1; rm -rf "$DIR"' EXIT
  mkdir -p "$DIR/empty"
  sed "s/^DataBase=.*/DataBase=$EMPTY/" "$DIR/Quavik.ini" > "$DIR/empty/Quavik.ini"
  cp "$DIR/empty/Quavik.ini" "$DIR/empty/LocalSvr.ini"
  "$ADMIN" --dir "$DIR/empty" restore --file "$BACKUP" --yes
  [ "$(psql -qtA -d "$EMPTY" -c "select count(*) from GoodsInfo")" = "$goods" ] || { echo "the empty database did not take the backup"; exit 1; }
  "$ADMIN" --dir "$DIR/empty" check
fi
echo "admin backup ok"

#!/usr/bin/env bash
# Runs the administration command the way an installation does: create the
# schema, fill the demo branch, add a user, change a password, on the backend
# named by QUAVIK_TEST_BACKEND. Usage: admin_demo.sh <quavik-admin> <config dir>
set -euo pipefail
ADMIN="$1"
CONFIG="$2"
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
cp "$CONFIG"/*.ini "$DIR"/
if [ "${QUAVIK_TEST_BACKEND:-sqlite}" = "postgres" ]; then
  if [ -z "${PGHOST:-}" ]; then
    echo "no PostgreSQL server given"
    # Skipped (77) unless the test command promised a server.
    [ "${QUAVIK_REQUIRE_POSTGRES:-0}" = "1" ] && exit 1
    exit 77
  fi
  DB="quavik_admin_$$"
  psql -q -d "${PGDATABASE:-postgres}" -c "create database $DB"
  trap 'psql -q -d "${PGDATABASE:-postgres}" -c "drop database if exists $DB" >/dev/null 2>&1; rm -rf "$DIR"' EXIT
  # The padded password: 14 characters of padding, then the password.
  cat > "$DIR/Quavik.ini" <<INI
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
fi
export DEMO_PW='demo pass'
"$ADMIN" --dir "$DIR" init
"$ADMIN" --dir "$DIR" demo --password-env DEMO_PW
# The demo refuses a database that already has users.
if "$ADMIN" --dir "$DIR" demo --password-env DEMO_PW 2>/dev/null; then echo "second demo accepted"; exit 1; fi
export NEW_PW='新密码'
"$ADMIN" --dir "$DIR" add-user --login boss --name 老板 --addr 广州 --level Super --password-env NEW_PW
echo 'changed' | "$ADMIN" --dir "$DIR" set-password --login boss --password-stdin
if "$ADMIN" --dir "$DIR" set-password --login nobody --password-env NEW_PW 2>/dev/null; then echo "unknown user accepted"; exit 1; fi
# init again on an existing database changes nothing and succeeds.
"$ADMIN" --dir "$DIR" init

# A forgotten level does not make a user with every right.
if "$ADMIN" --dir "$DIR" add-user --login nolevel --name 无级 --addr 广州 --password-env NEW_PW 2>/dev/null; then
  echo "add-user without --level accepted"; exit 1
fi
# An empty password is refused, from the environment and from standard input.
export EMPTY_PW=''
if "$ADMIN" --dir "$DIR" add-user --login empty --name 空 --addr 广州 --level Users --password-env EMPTY_PW 2>/dev/null; then
  echo "empty password accepted by add-user"; exit 1
fi
if echo '' | "$ADMIN" --dir "$DIR" set-password --login boss --password-stdin 2>/dev/null; then
  echo "empty password accepted by set-password"; exit 1
fi
echo 'changed' > "$DIR/pw"
"$ADMIN" --dir "$DIR" check-login --login boss --password-stdin < "$DIR/pw"
if "$ADMIN" --dir "$DIR" check-login --login nobody --password-stdin < "$DIR/pw" 2>/dev/null; then
  echo "unknown login accepted"; exit 1
fi

# Two runs adding one login at the same moment: one user, one clear refusal.
for i in 1 2; do
  ( "$ADMIN" --dir "$DIR" add-user --login twin --name "双$i" --addr 广州 --level Users \
      --password-env NEW_PW >"$DIR/out$i" 2>&1; echo $? >"$DIR/rc$i" ) &
done
wait
ok=0; refused=0
for i in 1 2; do
  if [ "$(cat "$DIR/rc$i")" = 0 ]; then ok=$((ok + 1)); fi
  if grep -q "登录名为 twin 的用户已存在。" "$DIR/out$i"; then refused=$((refused + 1)); fi
done
cat "$DIR/out1" "$DIR/out2"
[ "$ok" = 1 ] && [ "$refused" = 1 ] || { echo "concurrent add-user: $ok added, $refused refused"; exit 1; }
if [ "${QUAVIK_TEST_BACKEND:-sqlite}" = "postgres" ]; then
  n=$(psql -qtA -d "$DB" -c "select count(*) from UserInfo u join UserPower p on p.NumID = u.NumID where u.LoginName = 'twin'")
  [ "$n" = 1 ] || { echo "twin has $n user rows with rights"; exit 1; }
else
  # A damaged file is refused by init, not migrated.
  cp "$DIR/data/quavik.db" "$DIR/damaged.db"
  dd if=/dev/zero of="$DIR/damaged.db" bs=4096 seek=6 count=4 conv=notrunc status=none
  sed -i 's#^DataBase=.*#DataBase=damaged.db#' "$DIR/Quavik.ini"
  if "$ADMIN" --dir "$DIR" init 2>"$DIR/err"; then echo "damaged file accepted"; exit 1; fi
  cat "$DIR/err"

  # demo on its own: a refused demo writes nothing, an accepted one prepares
  # both databases a desk opens.
  FRESH=$(mktemp -d)
  cp "$CONFIG"/*.ini "$FRESH"/
  if "$ADMIN" --dir "$FRESH" demo 2>/dev/null; then echo "demo without a password accepted"; exit 1; fi
  if [ -n "$(ls -A "$FRESH/data" 2>/dev/null)" ]; then echo "refused demo left files: $(ls "$FRESH/data")"; exit 1; fi
  "$ADMIN" --dir "$FRESH" demo --password-env DEMO_PW
  [ -f "$FRESH/data/quavik.db" ] && [ -f "$FRESH/data/images.db" ] || { echo "demo left a desk without its databases: $(ls "$FRESH/data")"; exit 1; }
  rm -rf "$FRESH"

  # configure writes a primary and its standby, one port each, and the bounds;
  # a port list that is not numbers, or does not match the hosts, is refused.
  LIST="$DIR/list"
  export LIST_PW='list-secret'
  "$ADMIN" --dir "$LIST" configure --backend postgresql --host db1,db2 --port 5432,5433 \
      --database quavik --user quavik --password-env LIST_PW --statement-timeout-ms 8000
  for line in 'HostName=db1,db2' 'Port=5432,5433' 'StatementTimeoutMs=8000'; do
    grep -qx "$line" "$LIST/Quavik.ini" || { echo "Quavik.ini lacks $line"; exit 1; }
  done
  for ports in '5432,x' '5432,5433,5434' '5432 sslmode=disable'; do
    if "$ADMIN" --dir "$LIST" configure --backend postgresql --host db1,db2 --port "$ports" \
        --database quavik --user quavik --password-env LIST_PW 2>/dev/null; then
      echo "port list '$ports' accepted"; exit 1
    fi
  done
fi
echo "admin demo ok"

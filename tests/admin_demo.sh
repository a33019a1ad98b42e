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
  if [ -z "${PGHOST:-}" ]; then echo "no PostgreSQL server given; skipped"; exit 0; fi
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
echo "admin demo ok"

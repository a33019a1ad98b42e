#!/usr/bin/env bash
# Runs the commands of the README's "PostgreSQL server" section against the
# throwaway server of the test command. Only what a test cannot do as written
# is replaced: the server administrator's sudo (the test's role is the
# server's superuser), the server address, the program and settings folders.
# Usage: readme_postgres.sh <README.md> <folder of quavik-admin> <config dir>
set -euo pipefail
README="$1"
BIN="$2"
CONFIG="$3"
if [ -z "${PGHOST:-}" ]; then
  echo "no PostgreSQL server given"
  [ "${QUAVIK_REQUIRE_POSTGRES:-0}" = "1" ] && exit 1
  exit 77
fi
DIR=$(mktemp -d)
ADMINDB="${PGDATABASE:-postgres}"
cleanup() {
  psql -q -d "$ADMINDB" -c "drop database if exists quavik" \
    -c 'drop role if exists "wang@quavik"' -c 'drop role if exists "quavik_first@quavik"' \
    -c 'drop role if exists "quavik_desks@quavik"' -c "drop role if exists quavik" >/dev/null 2>&1 || true
  rm -rf "$DIR"
}
trap cleanup EXIT
cleanup
mkdir -p "$DIR"
cp "$CONFIG"/*.ini "$DIR"/

# The indented command lines of the section, continuation lines joined.
SCRIPT="$DIR/steps.sh"
awk '/^## PostgreSQL server/{on=1; next} /^## /{on=0} on && /^       /' "$README" \
  | sed 's/^ *//' | sed -e ':a' -e '/\\$/N; s/\\\n *//; ta' > "$SCRIPT.raw"
grep -q 'configure' "$SCRIPT.raw" || { echo "no commands found in the README section"; exit 1; }
grep -q 'check-login' "$SCRIPT.raw" || { echo "the README section lacks the login check"; exit 1; }
{
  echo 'set -euo pipefail'
  sed -e "s#^sudo -u postgres psql#psql -d \"$ADMINDB\"#" \
      -e "s#--host db.example.com --port 5432#--host \"$PGHOST\" --port \"${PGPORT:-5432}\"#" \
      -e "s#--dir build/bin#--dir \"$DIR\"#g" \
      -e "s#--dir build/desk#--dir \"$DIR/desk\"#g" \
      -e "s#^build/bin/quavik-admin#\"$BIN/quavik-admin\"#" \
      -e '/^build\/bin\/quavik$/d' "$SCRIPT.raw"
} > "$SCRIPT"
cat "$SCRIPT"
# The role must reach the server with its password, over TCP as a desk does.
bash "$SCRIPT"
# The ini files hold the database password: readable by their owner only.
for f in Quavik.ini LocalSvr.ini; do
  mode=$(stat -c %a "$DIR/$f")
  [ "$mode" = "600" ] || { echo "$f has mode $mode"; exit 1; }
  grep -q '^Backend=postgresql' "$DIR/$f" || { echo "$f does not point at the server"; exit 1; }
  if grep -q '^Password=db-secret$' "$DIR/$f"; then echo "$f holds the password unpadded"; exit 1; fi
done
# The desk's files: the server and database, no account, readable by every user.
for f in Quavik.ini LocalSvr.ini; do
  mode=$(stat -c %a "$DIR/desk/$f")
  [ "$mode" = "644" ] || { echo "desk $f has mode $mode"; exit 1; }
  grep -q '^DataBase=quavik$' "$DIR/desk/$f" || { echo "desk $f lacks the database"; exit 1; }
  if grep -qi '^User_Name\|^Password\|db-secret' "$DIR/desk/$f"; then echo "desk $f holds an account"; exit 1; fi
done
# The user's own role signs in with the user's password; the hash is nobody's to read.
NEW_PW='first-user-secret' # the password the README gives wang
PGPASSWORD="$NEW_PW" psql -qtA -h "$PGHOST" -U "wang@quavik" -d quavik -c "select quavik_has_right('UserManage')" | grep -qx t \
  || { echo "wang cannot sign in as wang@quavik"; exit 1; }
if PGPASSWORD="$NEW_PW" psql -qtA -h "$PGHOST" -U "wang@quavik" -d quavik -c "select Pw from UserInfo" 2>/dev/null; then
  echo "a user's role reads password hashes"; exit 1
fi
# Both schemas are on the server, in the database init created.
[ "$(psql -qtA -d quavik -c "select count(*) from SchemaVersion")" = "2" ] || { echo "schemas missing"; exit 1; }
# A wrong password is refused by the same check.
export WRONG='nope'
if "$BIN/quavik-admin" --dir "$DIR" check-login --login wang --password-env WRONG 2>/dev/null; then
  echo "wrong password accepted"; exit 1
fi
echo "README PostgreSQL section ok"

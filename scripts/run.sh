#!/usr/bin/env bash
# Sets up everything on a fresh Debian 12 machine and serves the sample site:
# installs the missing Debian packages (as root; otherwise prints the apt-get
# line and stops), builds into build/, makes the sample SQLite database from
# site/data/menu.sql when it is missing, and starts `quorvel serve` on
# http://127.0.0.1:8080/ (Ctrl-C stops it).
#
#   scripts/run.sh                      listen on 127.0.0.1:8080
#   scripts/run.sh --listen 127.0.0.1:9000 [more serve options]
#   QV_BUILD_DIR=dir scripts/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${QV_BUILD_DIR:-$ROOT/build}
JOBS=$(nproc 2>/dev/null || echo 2)

"$ROOT/scripts/install-deps.sh"

echo "== configure and build ($BUILD)"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target quorvel_host

# The ODBC driver list of our own, with the drivers' communication logs off.
if [ -d "$ROOT/scripts/odbc" ]; then
  export ODBCSYSINI="$ROOT/scripts/odbc"
fi

# The Products tree lives in this database and the editor saves into it, so
# it is made only when missing: edits survive a restart. Delete the file to
# start again from menu.sql.
if [ ! -e "$ROOT/site/data/menu.db" ]; then
  echo "== sample database (site/data/menu.db from site/data/menu.sql)"
  rm -f "$ROOT/site/data/menu.db.new"
  sqlite3 "$ROOT/site/data/menu.db.new" < "$ROOT/site/data/menu.sql"
  mv -f "$ROOT/site/data/menu.db.new" "$ROOT/site/data/menu.db"
else
  echo "== sample database: keeping site/data/menu.db (delete it to start again from menu.sql)"
fi

echo "== serving the sample site; demo logins: admin/admin-demo, alice/alice-demo, bob/bob-demo"
exec "$BUILD/bin/quorvel" serve --root "$ROOT/site" \
  --directory "$ROOT/site/directory.ini" --users "$ROOT/site/users.htpasswd" \
  --listen 127.0.0.1:8080 "$@"

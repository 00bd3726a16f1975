#!/usr/bin/env bash
# Sets up everything on a fresh Debian 12 machine and serves the sample site:
# installs the missing Debian packages (as root; otherwise prints the apt-get
# line and stops), builds into build/, makes the demo's trees from their
# pristine copies when they are missing (site/data/menu.db from menu.sql,
# main.txt and staff.txt from site/data/pristine/), and starts `quorvel serve` on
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

# The demo's trees (site/data/main.txt, staff.txt and menu.db) are copies
# that the editor saves into, made from the tracked pristine sources only
# when missing: edits survive a restart, and site/tools/reset-demo.sh puts
# all of them back.
echo "== demo trees (site/tools/reset-demo.sh restores them as shipped)"
"$ROOT/site/tools/reset-demo.sh" --missing

echo "== serving the sample site; demo logins: admin/admin-demo, alice/alice-demo, bob/bob-demo"
exec "$BUILD/bin/quorvel" serve --root "$ROOT/site" \
  --directory "$ROOT/site/directory.ini" --users "$ROOT/site/users.htpasswd" \
  --listen 127.0.0.1:8080 "$@"

#!/usr/bin/env bash
# Puts the sample site's demo trees back as they were shipped: data/main.txt
# and data/staff.txt from data/pristine/, data/menu.db from data/menu.sql
# (the Archive tree is read only and never changes). The editor saves into
# these copies, which git ignores, so edits never touch the tracked files.
#
#   site/tools/reset-demo.sh              restore all three
#   site/tools/reset-demo.sh --missing    make only those that are missing
#                                         (scripts/run.sh does this)
#
# A running server may stay up: each text file is written beside the old one
# and renamed over it, and the database is rebuilt in one transaction, so a
# page sees either the old tree or the new one. The server reads a changed
# text file at once and the database within its TreeCacheSeconds.
set -euo pipefail
DATA=$(cd "$(dirname "$0")/../data" && pwd)

missing_only=0
case "${1:-}" in
  --missing) missing_only=1 ;;
  "") ;;
  *) echo "usage: $0 [--missing]" >&2; exit 2 ;;
esac

restore_text() { # name
  local file=$DATA/$1
  if [ "$missing_only" = 1 ] && [ -e "$file" ]; then return; fi
  cp "$DATA/pristine/$1" "$file.new"
  mv -f "$file.new" "$file"
  echo "reset-demo: data/$1 from data/pristine/$1"
}

restore_database() {
  local file=$DATA/menu.db
  if [ "$missing_only" = 1 ] && [ -e "$file" ]; then return; fi
  command -v sqlite3 >/dev/null || { echo "reset-demo: sqlite3 is needed: apt-get install -y sqlite3" >&2; exit 1; }
  { echo "BEGIN;"; echo "DROP TABLE IF EXISTS menu;"; cat "$DATA/menu.sql"; echo "COMMIT;"; } | sqlite3 -bail "$file"
  echo "reset-demo: data/menu.db from data/menu.sql"
}

restore_text main.txt
restore_text staff.txt
restore_database

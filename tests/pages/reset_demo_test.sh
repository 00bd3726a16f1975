#!/usr/bin/env bash
# site/tools/reset-demo.sh on a copy of the sample site: --missing makes only
# the missing trees and keeps edited ones; without it every tree is put back
# as shipped (the text files byte for byte, the database row for row). In a
# git checkout, the copies the editor saves into are ignored by git.
#
#   reset_demo_test.sh SOURCE_DIR
set -euo pipefail
src=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp -R "$src/site" "$tmp/site"
data=$tmp/site/data
rows() { sqlite3 "$data/menu.db" "SELECT QVITEMID || '|' || QVTEXT FROM menu ORDER BY QVITEMID"; }
shipped=$(sqlite3 :memory: ".read $data/menu.sql" "SELECT QVITEMID || '|' || QVTEXT FROM menu ORDER BY QVITEMID")

# From nothing: every tree made.
rm -f "$data/main.txt" "$data/staff.txt" "$data/menu.db"
"$tmp/site/tools/reset-demo.sh" --missing >"$tmp/out"
cmp -s "$data/main.txt" "$data/pristine/main.txt" || fail "--missing did not make main.txt"
cmp -s "$data/staff.txt" "$data/pristine/staff.txt" || fail "--missing did not make staff.txt"
[ "$(rows)" = "$shipped" ] || fail "--missing did not make menu.db: $(rows)"
[ "$(wc -l <"$tmp/out")" = 3 ] || fail "--missing said: $(cat "$tmp/out")"

# Edited trees: --missing keeps them, a reset puts them back.
printf '0;Edited;/;;;;;;;' >"$data/main.txt"
rm -f "$data/staff.txt"
sqlite3 "$data/menu.db" "UPDATE menu SET QVTEXT = 'Edited' WHERE QVITEMID = 2; DELETE FROM menu WHERE QVITEMID = 7;"
"$tmp/site/tools/reset-demo.sh" --missing >"$tmp/out"
[ "$(cat "$data/main.txt")" = "0;Edited;/;;;;;;;" ] || fail "--missing changed an edited main.txt"
cmp -s "$data/staff.txt" "$data/pristine/staff.txt" || fail "--missing did not make the missing staff.txt"
[ "$(rows)" != "$shipped" ] || fail "--missing changed an edited menu.db"
[ "$(cat "$tmp/out")" = "reset-demo: data/staff.txt from data/pristine/staff.txt" ] || fail "--missing said: $(cat "$tmp/out")"

"$tmp/site/tools/reset-demo.sh" >/dev/null
cmp -s "$data/main.txt" "$data/pristine/main.txt" || fail "main.txt is not as shipped"
cmp -s "$data/staff.txt" "$data/pristine/staff.txt" || fail "staff.txt is not as shipped"
[ "$(rows)" = "$shipped" ] || fail "menu.db is not as shipped: $(rows)"
[ -z "$(ls "$data" | grep '\.new$' || true)" ] || fail "left behind: $(ls "$data")"

if "$tmp/site/tools/reset-demo.sh" --all 2>"$tmp/err"; then fail "an unknown option was taken"; fi
grep -q '^usage: ' "$tmp/err" || fail "no usage for an unknown option: $(cat "$tmp/err")"

if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  for f in site/data/main.txt site/data/staff.txt site/data/menu.db; do
    git -C "$src" check-ignore -q "$f" || fail "$f is not ignored by git: the editor's saves would change tracked files"
    [ -z "$(git -C "$src" ls-files "$f")" ] || fail "$f is tracked"
  done
fi
echo "reset-demo: ok"

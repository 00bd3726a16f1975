#!/usr/bin/env bash
# The commands that README.md and docs/*.md show work as shown: each one in
# a ```sh block is listed in docs/commands.tsv, which says how it is run
# here (or which other test runs it), and the runnable ones are run.
#   tests/docs/doc_commands_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
src=$1
build=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/qv-doc-commands.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# One command a line, as the docs show it: continuation lines joined, a
# trailing comment dropped, white space folded.
normal() { sed -e 's/[[:space:]]\+#[^'"'"']*$//' -e 's/[[:space:]]\+/ /g' -e 's/^ //' -e 's/ $//'; }
shown() {
  for f in "$src/README.md" "$src"/docs/*.md; do
    awk '/^```sh$/ {inside = 1; next} /^```/ {inside = 0} inside && NF {
           line = line $0
           if (line ~ /\\$/) { sub(/\\$/, " ", line); next }
           print line; line = ""
         }' "$f"
  done | normal
}
shown | sort -u >"$work/shown"
grep -v '^#' "$src/docs/commands.tsv" | grep . >"$work/list.tsv"
cut -f2- "$work/list.tsv" | normal | sort -u >"$work/listed"
while IFS= read -r c; do fail "the docs show a command that docs/commands.tsv does not list: $c"; done \
  < <(comm -23 "$work/shown" "$work/listed")
while IFS= read -r c; do fail "docs/commands.tsv lists a command that no doc shows: $c"; done \
  < <(comm -13 "$work/shown" "$work/listed")

# A scratch folder with the sample site and the build's programs, as a user
# who has built the project sees it from the repository's root.
mkdir -p "$work/run/build"
cp -r "$src/site" "$work/run/site"
ln -s "$build/bin" "$work/run/build/bin"
export PATH="$build/bin:$PATH"
export QV_BUILD_DIR="$build"
[ -d "$src/scripts/odbc" ] && export ODBCSYSINI="$src/scripts/odbc"
tests=$(ctest --test-dir "$build" -N 2>/dev/null | sed -n 's/^ *Test *#[0-9]*: //p')

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
# Starts COMMAND in DIR with --listen on a free port, fetches the home
# page, then stops it.
serves() {
  local dir=$1 command=$2 port out pid status
  port=$(free_port)
  out="$work/serve.out"
  (cd "$dir" && exec bash -c "exec $command --listen 127.0.0.1:$port") >"$out" 2>&1 &
  pid=$!
  status=000
  for _ in $(seq 600); do
    status=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/" || true)
    [ "$status" = 200 ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -TERM "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  [ "$status" = 200 ] || { fail "$command: the home page answered $status"; tail -20 "$out"; return; }
  echo "served: $command"
}

while IFS=$'\t' read -r how command; do
  case $how in
    run)
      if (cd "$work/run" && bash -c "$command") >"$work/out" 2>&1; then echo "ran: $command"; else
        fail "$command"
        tail -20 "$work/out"
      fi ;;
    repo-run)
      if (cd "$src" && bash -c "$command") >"$work/out" 2>&1; then echo "ran: $command"; else
        fail "$command"
        tail -20 "$work/out"
      fi ;;
    serve) serves "$work/run" "$command" ;;
    repo-serve) serves "$src" "$command" ;;
    "by ci") ;;
    by\ *)
      name=${how#by }
      grep -qx "$name" <<<"$tests" || fail "$command: the test '$name' that should run it does not exist" ;;
    *) fail "docs/commands.tsv: unknown way '$how' for: $command" ;;
  esac
done <"$work/list.tsv"

[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "every command the docs show works as listed in docs/commands.tsv"

#!/usr/bin/env bash
# The installed layout serves the sample site: `cmake --install` of the
# build into a DESTDIR, then the installed quorvel (which finds its
# libraries through its run path only, never in the build folder) started
# with the installed /etc/quorvel/quorvel.conf, its site root and directory
# pointed at a copy of the installed sample site on a free port; the home
# page and a client script must come back.
#
#   installed_layout_test.sh BUILD SOURCE
set -euo pipefail
build=$1
source=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
. "$(dirname "$0")/server_url.sh"

tmp=$(mktemp -d)
server=""
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

DESTDIR=$tmp/root cmake --install "$build" >"$tmp/install.log" || { cat "$tmp/install.log"; fail "cmake --install"; }
host=$tmp/root/usr/bin/quorvel
[ -x "$host" ] || fail "no $host"
readelf -d "$host" | grep -q "RUNPATH.*\[\$ORIGIN/../lib/x86_64-linux-gnu/quorvel\]" || fail "the host's run path"
if readelf -d "$host" | grep -qF "$build"; then fail "the installed host refers to the build folder"; fi

cp -R "$tmp/root/usr/share/quorvel/site" "$tmp/site"
"$host" serve --config "$tmp/root/etc/quorvel/quorvel.conf" --root "$tmp/site" \
  --directory "$tmp/site/directory.ini" --listen 127.0.0.1:0 >"$tmp/serve.log" 2>&1 &
server=$!
url=$(server_url "$tmp/serve.log" "$server")
curl -sf "$url" >"$tmp/home.html" || fail "GET / failed"
grep -q '<TITLE>Quorvel demo</TITLE>' "$tmp/home.html" || fail "the home page is not the sample's"
grep -q 'QvFwToc1ItemFolderLink' "$tmp/home.html" || fail "the home page has no rendered table of contents"
curl -sf "${url}js/QvFwToc.js" | cmp -s - "$source/site/js/QvFwToc.js" || fail "js/QvFwToc.js differs from the source"
echo "the installed layout serves the sample site at $url"

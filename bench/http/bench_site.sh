# Sourced by the HTTP benchmarks.
#
# start_bench [BIN]: stops with exit 2 when wrk (or the host BIN, if given)
# is missing; sets CORES, WRK_CORES (the cores after the server's 0 and 1,
# or all of them on a small machine), WORK (a temporary folder) and SERVER
# (the server's process id, for the scripts to set), and at exit stops the
# server and removes WORK.
start_bench() {
  command -v wrk >/dev/null || { echo "wrk is missing: apt-get install -y wrk" >&2; exit 2; }
  if [ -n "${1:-}" ] && [ ! -x "$1" ]; then echo "no $1: build first" >&2; exit 2; fi
  CORES=$(nproc)
  WRK_CORES="2-$((CORES - 1))"
  [ "$CORES" -ge 3 ] || WRK_CORES="0-$((CORES - 1))"
  WORK=$(mktemp -d)
  SERVER=
  trap stop_bench EXIT
}
stop_bench() {
  [ -n "$SERVER" ] && kill "$SERVER" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$WORK"
}

# make_bench_site DIR copies the sample site
# to DIR with its database built and a 1,000-item Main tree (drawn three
# ways on the home page: table of contents, popup menu, ticker), and the
# same page on the whole tree (whole-tree.asp), and body.asp?bytes=N, a
# page that writes N bytes and nothing else; sets ITEMS.
make_bench_site() {
  local site=$1
  cp -r "$ROOT/site" "$site"
  rm -f "$site/data/menu.db"
  sqlite3 "$site/data/menu.db" < "$site/data/menu.sql"
  # 1,000 items: the root, 10 sections of 9 folders each, and leaves below.
  awk 'BEGIN {
    ORS = "\r\n"; n = 1
    print "-1;Quorvel;/;_top;"; print "0;Quorvel demo;/;;;home;;;;"
    for (a = 1; a <= 10; a++) {
      print "1;Section " a ";/about.html#s" a ";;;;;YES;;"; n++
      for (b = 1; b <= 9; b++) {
        print "2;Topic " a "." b ";;;;;;YES;;"; n++
        for (c = 1; c <= 10 && n < 1000; c++) { print "3;Page " a "." b "." c " & more;/about.html#p" a "_" b "_" c ";;;;;;;"; n++ }
      }
    }
  }' > "$site/data/main.txt"
  ITEMS=$(grep -c '^[0-9]' "$site/data/main.txt")
  # The home page drawn from the registry's tree itself instead of the
  # visitor's trimmed view: what a site without access lists draws, and the
  # case where the workers' cached tree reaches the renderers unchanged.
  sed 's/var tree = nav.View();/var tree = db("Main");/' "$site/default.asp" > "$site/whole-tree.asp"
  printf '%s' '<%@ Language=JavaScript %><% var n = Number(Request.QueryString("bytes")), s = "x";' \
    ' while (s.length < n) s += s; Response.Write(s.substring(0, n)); %>' > "$site/body.asp"
}

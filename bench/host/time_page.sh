#!/usr/bin/env bash
# Wall time of `quorvel page` on a page that creates a tree and writes its
# Version, beside /bin/true timed the same way (the cost of starting any
# process here, which a loaded machine raises for both): N runs each
# (default 200) through process_time, from spawn to reap, median and fastest
# in milliseconds.
#   bench/host/time_page.sh [BIN_DIR] [N]
set -euo pipefail
BIN=${1:-build/bin}
N=${2:-200}
[ -x "$BIN/process_time" ] || { echo "no $BIN/process_time: build the process_time target" >&2; exit 2; }
PAGE=$(mktemp /tmp/qv-time-page-XXXXXX.asp)
trap 'rm -f "$PAGE"' EXIT
printf '%s' '<% var t = Server.CreateObject("Quorvel.Tree"); %><%= t.Version %>' >"$PAGE"
out=$("$BIN/quorvel" page "$PAGE")
[ "$out" = "QUORVEL V4.01" ] || { echo "unexpected output: $out" >&2; exit 1; }

in_ms() { awk '{ printf "median %.2f ms, fastest %.2f ms", $2 * 1000, $4 * 1000 }'; }
page=$("$BIN/process_time" "$N" "$BIN/quorvel" page "$PAGE" | in_ms)
true_=$("$BIN/process_time" "$N" /bin/true | in_ms)
echo "quorvel page: $N runs, $page; /bin/true: $true_"

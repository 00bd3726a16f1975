#!/usr/bin/env bash
# Throughput and memory of `quorvel serve` on the sample site with a
# 1,000-item Main tree (drawn three ways on the home page: table of contents,
# popup menu, ticker), and of a static file of the same size.
#
#   bench/http/run.sh [BUILD_DIR]      (default: build)
#
# The server runs on cores 0 and 1 (taskset) with 2 threads and 2 worker
# processes; wrk runs
# on other cores against 127.0.0.1. Targets: the home page at least 1,000
# requests/s with no errors, and the server's memory flat over 100,000
# requests. It prints both rates and their ratio (and the same page drawn
# from the whole tree, whole-tree.asp), the load average, and how
# the CPU time spread over the HTTP threads and the workers. Exits 1 when a
# target is missed. Needs wrk (apt-get install wrk). TOTAL=0 skips the
# memory run.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build}
BIN=$BUILD/bin/quorvel
DURATION=${DURATION:-10}
TOTAL=${TOTAL:-100000}
. "$ROOT/bench/http/bench_site.sh"
start_bench "$BIN"
[ "$CORES" -ge 4 ] || echo "warning: $CORES cores; server and wrk share cores" >&2
make_bench_site "$WORK/site"
SITE=$WORK/site

taskset -c 0,1 "$BIN" serve --root "$SITE" --listen 127.0.0.1:0 --threads 2 --workers 2 > "$WORK/out" 2> "$WORK/err" &
SERVER=$!
for _ in $(seq 50); do grep -q http "$WORK/out" 2>/dev/null && break; sleep 0.1; done
URL=$(grep -o 'http://[^ ]*' "$WORK/out")
[ -n "$URL" ] || { cat "$WORK/err" >&2; exit 1; }
curl -sf -o "$SITE/same-size.html" "$URL"
BYTES=$(stat -c %s "$SITE/same-size.html")
# The server's memory with its worker processes'.
rss() {
  local total=0 pid
  for pid in $SERVER $(cat /proc/$SERVER/task/*/children 2>/dev/null); do
    total=$((total + $(awk '/VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)))
  done
  echo "$total"
}

# CPU ticks of every thread of the server and of every worker process, one
# "KIND NAME TICKS" line each (KIND: thread of the front process, or worker).
ticks() {
  local t pid
  for t in /proc/$SERVER/task/*; do
    awk -v id="${t##*/}" '{sub(/^[^)]*\) /, ""); print "thread", id, $12 + $13}' "$t/stat" 2>/dev/null
  done
  for pid in $(cat /proc/$SERVER/task/*/children 2>/dev/null); do
    awk -v id="$pid" '{sub(/^[^)]*\) /, ""); print "worker", id, $12 + $13}' "/proc/$pid/stat" 2>/dev/null
  done
}
# spread BEFORE AFTER: each busy thread's and worker's share of the CPU that
# the front's threads and the workers used between two ticks() samples.
spread() {
  awk 'NR == FNR {before[$1 " " $2] = $3; next}
       {d = $3 - before[$1 " " $2]; if (d > 0) {used[$1] += d; n[$1]++; part[$1] = part[$1] " " d}}
       END {for (k in used) printf "  %s CPU ticks (%d busy):%s\n", k, n[k], part[k]}' <(echo "$1") <(echo "$2")
}

# run NAME PATH SECONDS: prints requests/s and errors, sets RATE, COUNT, BAD
run() {
  local out
  out=$(taskset -c "$WRK_CORES" wrk -t2 -c16 -d"$3"s "$URL${2#/}")
  RATE=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
  COUNT=$(awk '/requests in/ {print $1}' <<<"$out")
  BAD=$(awk '/Non-2xx/ {n += $NF} /Socket errors/ {gsub(",", ""); n += $4 + $6 + $8 + $10} END {print n + 0}' <<<"$out")
  printf '%-12s %9s req/s  %8s requests  %s errors\n' "$1" "$RATE" "$COUNT" "$BAD"
}

echo "home page: $ITEMS items, $BYTES bytes; server on cores 0,1 with 2 threads and 2 workers; wrk -t2 -c16 on cores $WRK_CORES"
run warm-up / 2 >/dev/null
RSS0=$(rss)
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
T0=$(ticks)
run home / "$DURATION"
HOME_RATE=$RATE; HOME_BAD=$BAD
T1=$(ticks)
echo "spread over the HTTP threads (thread) and the workers (worker) during the home-page run:"
spread "$T0" "$T1"
run whole-tree /whole-tree.asp "$DURATION"
WHOLE_RATE=$RATE
run static /same-size.html "$DURATION"
STATIC_RATE=$RATE; STATIC_BAD=$BAD
echo "whole tree / static file: $(awk -v h="$WHOLE_RATE" -v s="$STATIC_RATE" 'BEGIN {printf "%.3f", h / s}')"
echo "home page / static file: $(awk -v h="$HOME_RATE" -v s="$STATIC_RATE" 'BEGIN {printf "%.3f", h / s}')" \
  "(load average after: $(cut -d' ' -f1-3 /proc/loadavg))"

# Memory over at least $TOTAL home-page requests, sampled every 10 s.
done_requests=0
samples="$RSS0"
while [ "$done_requests" -lt "$TOTAL" ]; do
  run "memory" / 10 >/dev/null
  done_requests=$((done_requests + COUNT))
  HOME_BAD=$((HOME_BAD + BAD))
  samples="$samples $(rss)"
done
echo "RSS (KiB) after warm-up, then every 10 s over $done_requests requests: $samples"
FIRST=$(awk '{print $2}' <<<"$samples"); LAST=$(awk '{print $NF}' <<<"$samples")
echo "growth from the first sample to the last: $((LAST - FIRST)) KiB"

status=0
awk -v r="$HOME_RATE" 'BEGIN {exit !(r >= 1000)}' || { echo "MISSED: home page below 1,000 requests/s"; status=1; }
[ "$HOME_BAD" -eq 0 ] && [ "$STATIC_BAD" -eq 0 ] || { echo "MISSED: errors"; status=1; }
# Flat: the last sample within 5% (or 8 MiB) of the first one after the first 10 s.
[ "$TOTAL" -eq 0 ] || [ $((LAST - FIRST)) -le $(( FIRST / 20 > 8192 ? FIRST / 20 : 8192 )) ] || { echo "MISSED: memory grew"; status=1; }
[ $status -eq 0 ] && echo "all targets met"
exit $status

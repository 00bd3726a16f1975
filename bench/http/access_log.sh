#!/usr/bin/env bash
# What the access log costs the server: requests/s for a static file of the
# sample site with no access log and with --access-log to a file, server on
# cores 0-1 (2 threads), wrk with keep-alive on the other cores. Prints both
# figures (medians of RUNS runs of DURATION seconds) and their ratio.
#
#   bench/http/access_log.sh [BUILD_DIR]      (default: build)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build}
BIN=$BUILD/bin/quorvel
DURATION=${DURATION:-5}
RUNS=${RUNS:-3}
. "$ROOT/bench/http/bench_site.sh"
start_bench "$BIN"
cp -r "$ROOT/site" "$WORK/site"
export ODBCSYSINI="$ROOT/scripts/odbc"

# Median requests/s of RUNS wrk runs against a server started with "$@".
measure() {
  taskset -c 0-1 "$BIN" serve --root "$WORK/site" --listen 127.0.0.1:0 --threads 2 --workers 2 "$@" \
    >"$WORK/out" 2>"$WORK/err" &
  SERVER=$!
  local url=""
  for _ in $(seq 100); do
    url=$(grep -o 'http://127.0.0.1:[0-9]*/' "$WORK/out" || true)
    [ -n "$url" ] && break
    sleep 0.05
  done
  [ -n "$url" ] || { cat "$WORK/err" >&2; exit 1; }
  for _ in $(seq "$RUNS"); do
    taskset -c "$WRK_CORES" wrk -t2 -c32 -d"${DURATION}s" "${url}site.css" | awk '/Requests\/sec/ {print $2}'
  done | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
  kill -TERM "$SERVER"
  wait "$SERVER" || true
  SERVER=
}

without=$(measure)
with=$(measure --access-log "$WORK/access.log")
lines=$(wc -l <"$WORK/access.log")
echo "static file, no access log:   $without requests/s"
echo "static file, with access log: $with requests/s ($lines lines written)"
awk -v a="$with" -v b="$without" 'BEGIN {printf "ratio (with / without): %.2f\n", a / b}'
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"

#!/usr/bin/env bash
# A page's throughput of two builds (PAGE, default the home page; the bench
# site's body.asp?bytes=N writes a body of N bytes), measured back to back in the
# same run (ROUNDS alternating rounds of SECONDS each, 3 x 10 s), so that a
# shared machine's load falls on both alike. Each server runs on cores 0 and
# 1 with 2 threads (and 2 worker processes where the build has them); wrk
# -t2 -c16 runs on the other cores against 127.0.0.1.
#
#   bench/http/compare.sh BUILD_A BUILD_B
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
A=$1/bin/quorvel
B=$2/bin/quorvel
ROUNDS=${ROUNDS:-3}
SECONDS_EACH=${SECONDS_EACH:-10}
PAGE=${PAGE:-/}
. "$ROOT/bench/http/bench_site.sh"
start_bench
make_bench_site "$WORK/site"

# rate BIN: starts BIN's server, prints the home page's requests/s, stops it
rate() {
  local extra=()
  "$1" serve --help | grep -q -- --workers && extra=(--workers 2)
  taskset -c 0,1 "$1" serve --root "$WORK/site" --listen 127.0.0.1:0 --threads 2 "${extra[@]}" \
    > "$WORK/out" 2> "$WORK/err" &
  SERVER=$!
  for _ in $(seq 50); do grep -q http "$WORK/out" 2>/dev/null && break; sleep 0.1; done
  local url
  url=$(grep -o 'http://[^ ]*' "$WORK/out")
  taskset -c "$WRK_CORES" wrk -t2 -c16 -d2s "$url${PAGE#/}" > /dev/null
  taskset -c "$WRK_CORES" wrk -t2 -c16 -d"$SECONDS_EACH"s "$url${PAGE#/}" | awk '/Requests\/sec/ {print $2}'
  kill "$SERVER"; wait "$SERVER" 2>/dev/null || true; SERVER=
}

for round in $(seq "$ROUNDS"); do
  ra=$(rate "$A"); rb=$(rate "$B")
  echo "round $round: A $ra req/s, B $rb req/s, B/A $(awk -v a="$ra" -v b="$rb" 'BEGIN {printf "%.2f", b / a}'), load average $(cut -d" " -f1-3 /proc/loadavg)"
done

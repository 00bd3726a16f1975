#!/usr/bin/env bash
# The CPU time per request of two builds' front process and workers, on
# one page (PAGE, default the home page; body.asp?bytes=N writes a body of
# N bytes), ROUNDS alternating rounds of SECONDS_EACH. Less sensitive than
# requests/s to a shared machine's load. The workers are not recycled
# (--max-requests-per-worker 0), so their CPU time is all counted. Each
# server runs on cores 0 and 1 with 2 threads and 2 workers; wrk -t2 -c16
# on the other cores.
#
#   bench/http/cpu_compare.sh BUILD_A BUILD_B
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
A=$1/bin/quorvel
B=$2/bin/quorvel
ROUNDS=${ROUNDS:-2}
SECONDS_EACH=${SECONDS_EACH:-5}
PAGE=${PAGE:-/}
. "$ROOT/bench/http/bench_site.sh"
start_bench
make_bench_site "$WORK/site"

# ticks PID...: the CPU ticks (user and system) of the processes together
ticks() {
  local total=0 pid
  for pid in "$@"; do
    total=$((total + $(awk '{sub(/^[^)]*\) /, ""); print $12 + $13}' "/proc/$pid/stat")))
  done
  echo "$total"
}

# measure BIN: prints requests/s and the front's and workers' CPU ms per request
measure() {
  taskset -c 0,1 "$1" serve --root "$WORK/site" --listen 127.0.0.1:0 --threads 2 --workers 2 \
    --max-requests-per-worker 0 > "$WORK/out" 2> "$WORK/err" &
  SERVER=$!
  for _ in $(seq 50); do grep -q http "$WORK/out" 2>/dev/null && break; sleep 0.1; done
  local url workers f0 w0 out f1 w1
  url=$(grep -o 'http://[^ ]*' "$WORK/out")${PAGE#/}
  taskset -c "$WRK_CORES" wrk -t2 -c16 -d2s "$url" > /dev/null
  workers=$(cat /proc/$SERVER/task/*/children)
  f0=$(ticks "$SERVER"); w0=$(ticks $workers)
  out=$(taskset -c "$WRK_CORES" wrk -t2 -c16 -d"$SECONDS_EACH"s "$url")
  f1=$(ticks "$SERVER"); w1=$(ticks $workers)
  kill "$SERVER"; wait "$SERVER" 2>/dev/null || true; SERVER=
  awk -v f=$((f1 - f0)) -v w=$((w1 - w0)) -v hz="$(getconf CLK_TCK)" \
      -v n="$(awk '/requests in/ {print $1}' <<<"$out")" -v r="$(awk '/Requests\/sec/ {print $2}' <<<"$out")" \
      'BEGIN {printf "%8.1f req/s, front %.3f ms, workers %.3f ms CPU per request", r, f * 1000 / hz / n, w * 1000 / hz / n}'
}

echo "page $PAGE"
for round in $(seq "$ROUNDS"); do
  echo "round $round: A $(measure "$A"); load average $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "round $round: B $(measure "$B"); load average $(cut -d' ' -f1-3 /proc/loadavg)"
done

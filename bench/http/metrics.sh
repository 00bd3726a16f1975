#!/usr/bin/env bash
# What the metrics cost: the home page's throughput with the metrics
# listener on (and scraped every second, more often than a Prometheus
# would) against the same page with it off, in alternating rounds back to
# back (ROUNDS rounds of SECONDS_EACH seconds, 5 x 10 s), so that a shared
# machine's load falls on both alike. Each server runs on cores 0 and 1 with
# 2 threads and 2 workers; wrk -t2 -c16 runs on the other cores. With
# BASE_BUILD, the rounds without metrics run that build instead (one made
# before the metrics existed, to count what the counting itself costs).
# Each round gives the requests/s and the CPU time per request of the front
# process and the workers together (workers not recycled, so all of theirs
# counts); on a server held to two cores the rate follows the CPU time, and
# the CPU time moves far less with a shared machine's load than the rate
# does. Prints each round and the medians of the rounds' ratios; exits 1
# when the rate that the CPU time per request allows loses more than 3 %.
#
#   bench/http/metrics.sh [BUILD_DIR [BASE_BUILD_DIR]]     (default: build)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build}
BASE=${2:-$BUILD}
ROUNDS=${ROUNDS:-5}
SECONDS_EACH=${SECONDS_EACH:-10}
PAGE=${PAGE:-/}
. "$ROOT/bench/http/bench_site.sh"
start_bench "$BUILD/bin/quorvel"
make_bench_site "$WORK/site"
SCRAPER=
stop_scraper() { [ -z "$SCRAPER" ] || { kill "$SCRAPER" 2>/dev/null; wait "$SCRAPER" 2>/dev/null || true; SCRAPER=; }; }
trap 'stop_scraper; stop_bench' EXIT

# ticks PID...: the CPU ticks (user and system) of the processes together
ticks() {
  local total=0 pid
  for pid in "$@"; do
    total=$((total + $(awk '{sub(/^[^)]*\) /, ""); print $12 + $13}' "/proc/$pid/stat")))
  done
  echo "$total"
}

# measure BIN [OPTIONS...]: starts BIN's server with OPTIONS, prints the
# page's requests/s and the CPU microseconds per request (scraping the
# metrics every second when it has a metrics listener), stops it.
measure() {
  local bin=$1
  shift
  taskset -c 0,1 "$bin" serve --root "$WORK/site" --listen 127.0.0.1:0 --threads 2 --workers 2 \
    --max-requests-per-worker 0 "$@" > "$WORK/out" 2> "$WORK/err" &
  SERVER=$!
  for _ in $(seq 50); do grep -q http "$WORK/out" 2>/dev/null && break; sleep 0.1; done
  local url metrics processes t0 t1 out
  url=$(sed -n 's|^quorvel: serving .* at \(http://[^ ]*\)$|\1|p' "$WORK/out")
  metrics=$(sed -n 's|^quorvel: metrics at \(http://[^ ]*\)$|\1|p' "$WORK/out")
  if [ -n "$metrics" ]; then
    # The scraper stands for a Prometheus elsewhere: it runs on wrk's
    # cores, so only the server's own work for a scrape counts.
    taskset -c "$WRK_CORES" bash -c 'while curl -fs -o /dev/null "$1"; do sleep 1; done' scraper "$metrics" \
      >/dev/null 2>&1 &
    SCRAPER=$!
  fi
  taskset -c "$WRK_CORES" wrk -t2 -c16 -d2s "$url${PAGE#/}" > /dev/null
  processes="$SERVER $(cat /proc/$SERVER/task/*/children)"
  t0=$(ticks $processes)
  out=$(taskset -c "$WRK_CORES" wrk -t2 -c16 -d"$SECONDS_EACH"s "$url${PAGE#/}")
  t1=$(ticks $processes)
  awk -v t=$((t1 - t0)) -v hz="$(getconf CLK_TCK)" -v n="$(awk '/requests in/ {print $1}' <<<"$out")" \
      -v r="$(awk '/Requests\/sec/ {print $2}' <<<"$out")" 'BEGIN {printf "%.1f %.1f\n", r, t * 1e6 / hz / n}'
  if [ -n "$metrics" ] && ! grep -q '^quorvel_http_requests_total{route="page",status_class="2xx"} [1-9]' \
      <<<"$(curl -fs "$metrics")"; then
    echo "the metrics did not count the page requests" >&2
    stop_scraper
    kill "$SERVER"
    exit 1
  fi
  stop_scraper
  kill "$SERVER"; wait "$SERVER" 2>/dev/null || true; SERVER=
}

median() { sort -n | awk '{r[NR] = $1} END {printf "%.3f", (NR % 2) ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2}'; }
rates=() cpus=()
for round in $(seq "$ROUNDS"); do
  read -r off_rate off_cpu <<<"$(measure "$BASE/bin/quorvel")"
  read -r on_rate on_cpu <<<"$(measure "$BUILD/bin/quorvel" --metrics-listen 127.0.0.1:0)"
  rates+=("$(awk -v a="$off_rate" -v b="$on_rate" 'BEGIN {printf "%.3f", b / a}')")
  # The rate that the CPU time per request allows, on against off.
  cpus+=("$(awk -v a="$off_cpu" -v b="$on_cpu" 'BEGIN {printf "%.3f", a / b}')")
  echo "round $round: off $off_rate req/s, $off_cpu us CPU per request; on $on_rate req/s, $on_cpu us;" \
    "on/off rate ${rates[-1]}, by CPU ${cpus[-1]}; load average $(cut -d" " -f1-3 /proc/loadavg)"
done
by_rate=$(printf '%s\n' "${rates[@]}" | median)
by_cpu=$(printf '%s\n' "${cpus[@]}" | median)
echo "median on/off: rate $by_rate, rate by CPU time per request $by_cpu (target: at least 0.97)"
awk -v m="$by_cpu" 'BEGIN {exit !(m >= 0.97)}'

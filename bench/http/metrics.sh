#!/usr/bin/env bash
# What the metrics cost: the home page's throughput with the metrics
# listener on (and scraped every second, more often than a Prometheus
# would) against the same page with it off, in alternating rounds back to
# back (ROUNDS rounds of SECONDS_EACH seconds, 5 x 10 s), so that a shared
# machine's load falls on both alike. Each server runs on cores 0 and 1 with
# 2 threads and 2 workers; wrk -t2 -c16 runs on the other cores. With
# BASE_BUILD, the rounds without metrics run that build instead (one made
# before the metrics existed, to count what the counting itself costs).
# Prints each round and the median of the rounds' ratios; exits 1 when the
# median loses more than 3 %.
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

# rate BIN [OPTIONS...]: starts BIN's server with OPTIONS, prints the
# page's requests/s (scraping the metrics every second when it has a
# metrics listener), stops it.
rate() {
  local bin=$1
  shift
  taskset -c 0,1 "$bin" serve --root "$WORK/site" --listen 127.0.0.1:0 --threads 2 --workers 2 "$@" \
    > "$WORK/out" 2> "$WORK/err" &
  SERVER=$!
  for _ in $(seq 50); do grep -q http "$WORK/out" 2>/dev/null && break; sleep 0.1; done
  local url metrics
  url=$(sed -n 's|^quorvel: serving .* at \(http://[^ ]*\)$|\1|p' "$WORK/out")
  metrics=$(sed -n 's|^quorvel: metrics at \(http://[^ ]*\)$|\1|p' "$WORK/out")
  if [ -n "$metrics" ]; then
    (while curl -fs -o /dev/null "$metrics"; do sleep 1; done) &
    SCRAPER=$!
  fi
  taskset -c "$WRK_CORES" wrk -t2 -c16 -d2s "$url${PAGE#/}" > /dev/null
  taskset -c "$WRK_CORES" wrk -t2 -c16 -d"$SECONDS_EACH"s "$url${PAGE#/}" | awk '/Requests\/sec/ {print $2}'
  if [ -n "$metrics" ] && ! curl -fs "$metrics" | grep -q '^quorvel_http_requests_total{route="page",status_class="2xx"} [1-9]'; then
    echo "the metrics did not count the page requests" >&2
    exit 1
  fi
  stop_scraper
  kill "$SERVER"; wait "$SERVER" 2>/dev/null || true; SERVER=
}

ratios=()
for round in $(seq "$ROUNDS"); do
  off=$(rate "$BASE/bin/quorvel")
  on=$(rate "$BUILD/bin/quorvel" --metrics-listen 127.0.0.1:0)
  ratio=$(awk -v a="$off" -v b="$on" 'BEGIN {printf "%.3f", b / a}')
  ratios+=("$ratio")
  echo "round $round: off $off req/s, on $on req/s, on/off $ratio, load average $(cut -d" " -f1-3 /proc/loadavg)"
done
median=$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{r[NR] = $1} END {print (NR % 2) ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2}')
echo "median on/off $median (target: at least 0.97)"
awk -v m="$median" 'BEGIN {exit !(m >= 0.97)}'

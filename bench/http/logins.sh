#!/usr/bin/env bash
# What a login costs a visitor: requests/s of the home page (1,000-item
# tree) and of a static file of the sample site, anonymous and with admin's
# Authorization header on every request, server on cores 0-1 (2 threads,
# 2 workers), wrk with keep-alive on the other cores. The four runs take
# turns, RUNS rounds of DURATION seconds; prints the median of each and the
# ratios, then the anonymous home page's latency while another client loads
# the server, anonymous or logged in. Target: the authenticated home page at
# least 0.9x the anonymous one. Exits 1 when it is missed.
#
#   bench/http/logins.sh [BUILD_DIR]      (default: build)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build}
BIN=$BUILD/bin/quorvel
DURATION=${DURATION:-10}
RUNS=${RUNS:-3}
. "$ROOT/bench/http/bench_site.sh"
start_bench "$BIN"
make_bench_site "$WORK/site"
SITE=$WORK/site
export ODBCSYSINI="$ROOT/scripts/odbc"

taskset -c 0,1 "$BIN" serve --root "$SITE" --listen 127.0.0.1:0 --threads 2 --workers 2 \
  --users "$SITE/users.htpasswd" > "$WORK/out" 2> "$WORK/err" &
SERVER=$!
URL=
for _ in $(seq 100); do
  URL=$(grep -o 'http://127.0.0.1:[0-9]*/' "$WORK/out" || true)
  [ -n "$URL" ] && break
  sleep 0.05
done
[ -n "$URL" ] || { cat "$WORK/err" >&2; exit 1; }
AUTH="Authorization: Basic $(printf '%s' 'admin:admin-demo' | base64)"
curl -sf -H "$AUTH" -o /dev/null "$URL" || { echo "admin's login failed" >&2; exit 1; }

# rate PATH [HEADER]: requests/s of one run; errors end the benchmark.
rate() {
  local out
  if [ -n "${2:-}" ]; then
    out=$(taskset -c "$WRK_CORES" wrk -t2 -c16 -d"${DURATION}s" -H "$2" "$URL${1#/}")
  else
    out=$(taskset -c "$WRK_CORES" wrk -t2 -c16 -d"${DURATION}s" "$URL${1#/}")
  fi
  if grep -q 'Non-2xx\|Socket errors' <<<"$out"; then echo "errors: $out" >&2; exit 1; fi
  awk '/Requests\/sec/ {print $2}' <<<"$out"
}
median() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

echo "server on cores 0,1 (2 threads, 2 workers); wrk -t2 -c16 on cores $WRK_CORES; $RUNS rounds of ${DURATION} s"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
home= home_auth= file= file_auth=
for round in $(seq "$RUNS"); do
  home="$home $(rate /)"
  home_auth="$home_auth $(rate / "$AUTH")"
  file="$file $(rate /site.css)"
  file_auth="$file_auth $(rate /site.css "$AUTH")"
  last() { awk '{print $NF}' <<<"$1"; }
  echo "round $round: home $(last "$home") / logged in $(last "$home_auth")," \
    "static $(last "$file") / logged in $(last "$file_auth")"
done
# latency_beside [HEADER]: the anonymous home page's 50th and 99th
# percentile latency while another client loads the server with the static
# file (logged in when HEADER is given).
latency_beside() {
  local load=(taskset -c "$WRK_CORES" wrk -t1 -c16 -d"$((DURATION + 2))s")
  if [ -n "${1:-}" ]; then "${load[@]}" -H "$1" "${URL}site.css" >/dev/null & else "${load[@]}" "${URL}site.css" >/dev/null & fi
  local loader=$!
  sleep 1
  taskset -c "$WRK_CORES" wrk -t1 -c4 -d"${DURATION}s" --latency "$URL" |
    awk '$1 == "50%" {p50 = $2} $1 == "99%" {p99 = $2} END {print "p50 " p50 ", p99 " p99}'
  wait "$loader"
}
echo "anonymous home page beside an anonymous load: $(latency_beside)"
echo "anonymous home page beside a logged-in load:  $(latency_beside "$AUTH")"
H=$(median <<<"$home"); HA=$(median <<<"$home_auth"); F=$(median <<<"$file"); FA=$(median <<<"$file_auth")
echo "home page:   anonymous $H requests/s, logged in $HA ($(awk -v a="$HA" -v b="$H" 'BEGIN {printf "%.2fx", a / b}'))"
echo "static file: anonymous $F requests/s, logged in $FA ($(awk -v a="$FA" -v b="$F" 'BEGIN {printf "%.2fx", a / b}'))"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v a="$HA" -v b="$H" 'BEGIN {exit !(a >= 0.9 * b)}' || { echo "MISSED: the logged-in home page below 0.9x"; exit 1; }
echo "target met"

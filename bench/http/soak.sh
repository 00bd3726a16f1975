#!/usr/bin/env bash
# Soak test of the worker pool: wrk on the home page for SOAK seconds (60)
# while pages that loop, block in one long built-in call (killed from
# outside) and eat memory run beside it, each requested again a second
# after it has failed. Compares the home page's throughput with its quiet figure
# (QUIET seconds, 15, measured first in the same run).
#
#   bench/http/soak.sh [BUILD_DIR]      (default: build)
#
# Targets: the home page within 20 % of its quiet throughput, no failed
# home-page request (non-2xx or socket error), and every bad page answered
# 500. Traffic goes only to 127.0.0.1. Exits 1 when a target is missed.
# Needs wrk (apt-get install wrk) and curl.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build}
BIN=$BUILD/bin/quorvel
SOAK=${SOAK:-60}
QUIET=${QUIET:-15}
command -v wrk >/dev/null || { echo "wrk is missing: apt-get install -y wrk" >&2; exit 2; }
[ -x "$BIN" ] || { echo "no $BIN: build first" >&2; exit 2; }
CORES=$(nproc)
[ "$CORES" -ge 8 ] || echo "warning: $CORES cores; server, bad pages and wrk share cores" >&2
SERVER_CORES="0-$(( CORES >= 8 ? 5 : CORES - 1 ))"
WRK_CORES="$(( CORES >= 8 ? 6 : 0 ))-$((CORES - 1))"

WORK=$(mktemp -d)
SERVER=
BAD_PIDS=()
cleanup() {
  for p in "${BAD_PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -n "$SERVER" ] && kill "$SERVER" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
. "$ROOT/bench/http/bench_site.sh"
make_bench_site "$WORK/site"
SITE=$WORK/site
cp "$ROOT/tests/http/pages/loop.asp" "$ROOT/tests/http/pages/stuck.asp" "$ROOT/tests/http/pages/hog.asp" "$SITE/"

taskset -c "$SERVER_CORES" "$BIN" serve --root "$SITE" --listen 127.0.0.1:0 --threads 2 --workers 6 \
  --time-limit 0.5 --memory-limit 64 > "$WORK/out" 2> "$WORK/err" &
SERVER=$!
for _ in $(seq 50); do grep -q http "$WORK/out" 2>/dev/null && break; sleep 0.1; done
URL=$(grep -o 'http://[^ ]*' "$WORK/out")
[ -n "$URL" ] || { cat "$WORK/err" >&2; exit 1; }

# run NAME SECONDS: the home page under wrk; sets RATE and BAD
run() {
  local out
  out=$(taskset -c "$WRK_CORES" wrk -t2 -c16 -d"$2"s "$URL")
  RATE=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
  BAD=$(awk '/Non-2xx/ {n += $NF} /Socket errors/ {gsub(",", ""); n += $4 + $6 + $8 + $10} END {print n + 0}' <<<"$out")
  printf '%-6s %9s req/s  %s failed\n' "$1" "$RATE" "$BAD"
}

# bad PAGE: requests PAGE again and again until killed; counts the answers
bad() {
  local page=$1 code
  while :; do
    code=$(taskset -c "$WRK_CORES" curl -s -o /dev/null -w '%{http_code}' --max-time 10 "$URL$page" || echo 000)
    echo "$code" >> "$WORK/$page.codes"
    sleep 1
  done
}

run warm 3 >/dev/null
run quiet "$QUIET"
QUIET_RATE=$RATE; QUIET_BAD=$BAD
for page in loop.asp stuck.asp hog.asp; do
  bad "$page" &
  BAD_PIDS+=($!)
done
run soak "$SOAK"
SOAK_RATE=$RATE; SOAK_BAD=$BAD
for p in "${BAD_PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
wait "${BAD_PIDS[@]}" 2>/dev/null || true
BAD_PIDS=()

status=0
for page in loop.asp stuck.asp hog.asp; do
  total=$(wc -l < "$WORK/$page.codes")
  other=$(grep -vc '^500$' "$WORK/$page.codes" || true)
  echo "$page: $total requests, $other not answered 500"
  [ "$other" -eq 0 ] || { echo "MISSED: $page was not always answered 500"; status=1; }
done
echo "workers replaced: $(grep -c 'worker .* lost' "$WORK/err" || true)"
RATIO=$(awk -v s="$SOAK_RATE" -v q="$QUIET_RATE" 'BEGIN {printf "%.2f", s / q}')
echo "home page during the soak: $RATIO of its quiet throughput"
awk -v r="$RATIO" 'BEGIN {exit !(r >= 0.8)}' || { echo "MISSED: below 80 % of the quiet figure"; status=1; }
[ "$QUIET_BAD" -eq 0 ] && [ "$SOAK_BAD" -eq 0 ] || { echo "MISSED: failed home-page requests"; status=1; }
[ $status -eq 0 ] && echo "all targets met"
exit $status

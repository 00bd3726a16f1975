#!/usr/bin/env bash
# The front process's memory under clients that do not read their answers:
# READERS (24) clients ask at once for a page of ANSWER_MIB (120) MiB and
# then read 1 KB a second for HOLD seconds (40). Prints the front's
# resident memory when idle and its peak (VmHWM) meanwhile, and how the
# answers went (200: held for its reader; 503: no room in time).
#
#   bench/http/slow_readers.sh [BUILD_DIR]      (default: build)
#
# Target: the peak stays within the idle figure plus --answer-memory-mb
# (512 by default) plus 64 MiB, however many readers come; without a bound
# it would grow by READERS x ANSWER_MIB (2,880 MiB). Exits 1 when missed.
# Traffic goes only to 127.0.0.1. Needs curl.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build}
BIN=$BUILD/bin/quorvel
READERS=${READERS:-24}
ANSWER_MIB=${ANSWER_MIB:-120}
HOLD=${HOLD:-40}
BOUND_MIB=${BOUND_MIB:-512}
command -v curl >/dev/null || { echo "curl is missing: apt-get install -y curl" >&2; exit 2; }
[ -x "$BIN" ] || { echo "no $BIN: build first" >&2; exit 2; }
export ODBCSYSINI="$ROOT/scripts/odbc"

WORK=$(mktemp -d)
SERVER=
READER_PIDS=()
cleanup() {
  for p in "${READER_PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -n "$SERVER" ] && kill "$SERVER" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
cp -r "$ROOT/site" "$WORK/site"
cp "$ROOT/tests/http/pages/big.asp" "$WORK/site/"

"$BIN" serve --root "$WORK/site" --listen 127.0.0.1:0 --threads 2 --workers 2 \
  --answer-memory-mb "$BOUND_MIB" > "$WORK/out" 2> "$WORK/err" &
SERVER=$!
for _ in $(seq 50); do grep -q http "$WORK/out" 2>/dev/null && break; sleep 0.1; done
URL=$(grep -o 'http://[^ ]*' "$WORK/out")
[ -n "$URL" ] || { cat "$WORK/err" >&2; exit 1; }
curl -s -o /dev/null "${URL}big.asp?mib=1"
kib() { awk -v k="$1:" '$1 == k {print $2}' "/proc/$SERVER/status"; }
IDLE=$(kib VmRSS)

for i in $(seq "$READERS"); do
  curl -s -o /dev/null --limit-rate 1K --max-time "$HOLD" -w '%{http_code}\n' "${URL}big.asp?mib=$ANSWER_MIB" \
    >> "$WORK/codes" 2>/dev/null &
  READER_PIDS+=($!)
done
wait "${READER_PIDS[@]}" 2>/dev/null || true
READER_PIDS=()
PEAK=$(kib VmHWM)

held=$(grep -c '^200$' "$WORK/codes" || true)
busy=$(grep -c '^503$' "$WORK/codes" || true)
echo "readers: $READERS of a $ANSWER_MIB MiB answer for $HOLD s; $held held, $busy refused with 503"
awk -v i="$IDLE" -v p="$PEAK" -v b="$BOUND_MIB" -v n="$READERS" -v a="$ANSWER_MIB" 'BEGIN {
  printf "front resident memory: idle %.0f MiB, peak %.0f MiB (bound %d MiB; unbounded it would add %d MiB)\n",
    i / 1024, p / 1024, b, n * a
  exit !(p / 1024 <= i / 1024 + b + 64)
}' || { echo "MISSED: the peak passed the idle figure plus the bound plus 64 MiB"; exit 1; }
echo "target met"

#!/usr/bin/env bash
# Wall time of `quorvel page` on a page that creates a tree and writes its
# Version, beside /bin/true timed the same way (the cost of starting any
# process here, which a loaded machine raises for both): N runs each
# (default 200), mean and worst in milliseconds.
#   bench/host/time_page.sh [BIN_DIR] [N]
set -euo pipefail
BIN=${1:-build/bin}
N=${2:-200}
PAGE=$(mktemp /tmp/qv-time-page-XXXXXX.asp)
trap 'rm -f "$PAGE"' EXIT
printf '%s' '<% var t = Server.CreateObject("Quorvel.Tree"); %><%= t.Version %>' >"$PAGE"
out=$("$BIN/quorvel" page "$PAGE")
[ "$out" = "QUORVEL V4.01" ] || { echo "unexpected output: $out" >&2; exit 1; }

# Times N runs of the command in "$@"; prints "mean M ms, worst W ms".
time_runs() {
  local total=0 worst=0 start took
  for ((i = 0; i < N; i++)); do
    start=$(date +%s%N)
    "$@" >/dev/null
    took=$(( $(date +%s%N) - start ))
    total=$(( total + took ))
    (( took > worst )) && worst=$took
  done
  awk -v t="$total" -v n="$N" -v w="$worst" 'BEGIN { printf "mean %.2f ms, worst %.2f ms", t / n / 1e6, w / 1e6 }'
}

page=$(time_runs "$BIN/quorvel" page "$PAGE")
true_=$(time_runs /bin/true)
echo "quorvel page: $N runs, $page; /bin/true: $true_"

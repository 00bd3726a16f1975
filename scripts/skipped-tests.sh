#!/usr/bin/env bash
# Prints one line for every test that the last CTest run in BUILD skipped on
# purpose, with the reason the test gave, so that a reader of the log sees
# what did not run (CTest shows a passing test's output only in its log).
#
#   scripts/skipped-tests.sh BUILD
#
# Reads BUILD/Testing/Temporary/LastTest.log: GoogleTest cases that called
# GTEST_SKIP ("[  SKIPPED ] Case (N ms)", the reason on the lines before it)
# and whole suites that print "SKIPPED: reason" (the browser suites without a
# browser).
set -euo pipefail
log="$1/Testing/Temporary/LastTest.log"
[ -f "$log" ] || exit 0
awk '
  /^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); test = $0; next }
  /^\[ RUN      \] / { reason = ""; inskip = 0; next }
  /: Skipped$/ { inskip = 1; next }
  /^\[  SKIPPED \] .* \([0-9]+ ms\)$/ {
    name = $0; sub(/^\[  SKIPPED \] /, "", name); sub(/ \([0-9]+ ms\)$/, "", name)
    lines[++n] = "SKIPPED: " test " " name (reason == "" ? "" : ": " reason)
    inskip = 0; next
  }
  inskip { reason = reason == "" ? $0 : reason " " $0; next }
  /^SKIPPED: / { sub(/^SKIPPED: /, ""); lines[++n] = "SKIPPED: " test ": " $0 }
  END {
    if (n == 0) { print "== no test was skipped"; exit }
    print "== " n " skipped on purpose:"
    for (i = 1; i <= n; i++) print lines[i]
  }
' "$log"

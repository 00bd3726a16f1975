#!/usr/bin/env bash
# Builds everything and runs every test: installs the missing Debian
# packages (as root; otherwise prints the apt-get line and stops),
# configures, builds, installs the browser tests' tools (Chromium, npm
# packages), starts a throw-away PostgreSQL server for the database tests
# and a throw-away slapd for the LDAP directory tests, runs CTest (whose
# several-instances test starts its own nginx with scripts/nginx.sh), lists
# every test skipped on purpose and stops both servers again. Last of all
# it prints a table of its stages: tests passed, failed and skipped, and
# the time each took (also when a stage failed and the run stopped there).
#
#   scripts/test.sh            build folder: build/
#   QV_BUILD_DIR=dir scripts/test.sh
#   QV_JOBS=4 scripts/test.sh  parallel build and test jobs (default: the cores)
# Every build here treats compiler warnings as errors (QV_WERROR).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${QV_BUILD_DIR:-$ROOT/build}
JOBS=${QV_JOBS:-$(nproc 2>/dev/null || echo 2)}

# The stages as they end: "name|passed|failed|skipped|seconds".
STAGES=()
STAGE=""
STAGE_START=0
begin_stage() { STAGE=$1; STAGE_START=$SECONDS; }
end_stage() { STAGES+=("$STAGE|$1|$2|$3|$((SECONDS - STAGE_START))"); STAGE=""; }
# Runs a CTest command with its output also in FILE, then ends the stage
# with its counts: passed, failed, and skipped on purpose (whole tests and
# GoogleTest cases, as scripts/skipped-tests.sh lists them). Stops the run
# when a test failed.
run_ctest_stage() {
  local build=$1 log=$2 status=0 line total failed notrun skipped
  shift 2
  "$@" 2>&1 | tee "$log" || status=$?
  "$ROOT/scripts/skipped-tests.sh" "$build" | tee "$log.skipped"
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1 || true)
  total=$(sed -nE 's/.* out of ([0-9]+).*/\1/p' <<<"$line")
  failed=$(sed -nE 's/.* ([0-9]+) tests? failed out of.*/\1/p' <<<"$line")
  notrun=$(grep -cE '^ *[0-9]+ - .* \((Skipped|Not Run|Disabled)\)$' "$log" || true)
  skipped=$(grep -c '^SKIPPED: ' "$log.skipped" || true)
  if [ -z "$total" ]; then
    end_stage - failed -
  else
    end_stage $((total - failed - notrun)) "$failed" "$skipped"
  fi
  [ "$status" = 0 ] || exit "$status"
}
summary() {
  local status=$1 name passed failed skipped seconds
  [ -n "$STAGE" ] && end_stage - failed -
  echo
  local cpu
  cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo 2>/dev/null | head -1)
  echo "== summary: $(nproc 2>/dev/null || echo '?') cores (${cpu:-unknown processor}), QV_JOBS=$JOBS"
  echo "   (skipped: tests and test cases that skipped themselves on purpose)"
  printf '%-28s %8s %8s %8s %8s\n' stage passed failed skipped time
  for row in "${STAGES[@]}"; do
    IFS='|' read -r name passed failed skipped seconds <<<"$row"
    printf '%-28s %8s %8s %8s %7ss\n' "$name" "$passed" "$failed" "$skipped" "$seconds"
  done
  printf '%-28s %8s %8s %8s %7ss\n' "total" "" "" "" "$SECONDS"
  [ "$status" = 0 ] && echo "== all stages passed" || echo "== FAILED (exit status $status)"
}

begin_stage "Debian packages"
"$ROOT/scripts/install-deps.sh"
end_stage ok - -

echo "== configure and build ($BUILD)"
begin_stage "build"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_WERROR=ON >/dev/null
cmake --build "$BUILD" -j "$JOBS"
end_stage ok - -

# ODBC drivers come from our own odbcinst.ini, which turns the drivers'
# communication logs off (otherwise every connection leaves a file in /tmp).
if [ -d "$ROOT/scripts/odbc" ]; then
  export ODBCSYSINI="$ROOT/scripts/odbc"
fi

PG_DIR=""
LDAP_DIR=""
cleanup() {
  # The several-instances test stops its nginx itself; one that a crashed
  # test left behind is stopped here.
  for dir in "$BUILD"/test-tmp/qv-deploy.*/nginx "$BUILD"-asan/test-tmp/qv-deploy.*/nginx; do
    if [ -d "$dir" ]; then "$ROOT/scripts/nginx.sh" stop "$dir" || true; fi
  done
  if [ -n "$PG_DIR" ]; then "$ROOT/scripts/postgres.sh" stop "$PG_DIR" || true; fi
  if [ -n "$LDAP_DIR" ]; then "$ROOT/scripts/slapd.sh" stop "$LDAP_DIR" || true; fi
}
trap 'status=$?; cleanup; summary $status' EXIT
begin_stage "test servers"
servers=0
if [ -x "$ROOT/scripts/postgres.sh" ]; then
  PG_DIR=$(mktemp -d /tmp/qv-pg.XXXXXX)
  if "$ROOT/scripts/postgres.sh" start "$PG_DIR"; then
    QV_PG_CONNECT=$(cat "$PG_DIR/connect-string")
    export QV_PG_CONNECT
    echo "== PostgreSQL test server running ($PG_DIR)"
    servers=$((servers + 1))
  else
    echo "== NOTICE: no PostgreSQL server could be started; the PostgreSQL database tests are skipped"
    PG_DIR=""
  fi
fi

if [ -x "$ROOT/scripts/slapd.sh" ]; then
  LDAP_DIR=$(mktemp -d /tmp/qv-ldap.XXXXXX)
  if "$ROOT/scripts/slapd.sh" start "$LDAP_DIR"; then
    export QV_LDAP_DIR="$LDAP_DIR"
    echo "== LDAP test server running ($LDAP_DIR)"
    servers=$((servers + 1))
  else
    echo "== NOTICE: no LDAP server could be started; the LDAP directory tests are skipped"
    rm -rf "$LDAP_DIR"
    LDAP_DIR=""
  fi
fi

end_stage "$servers started" - $((2 - servers))

# The browser suites need Chromium, Node.js and npm packages: installed
# here (as root), where the log shows what comes in, not inside a test.
echo "== browser test tools"
begin_stage "browser test tools"
if "$ROOT/tests/browser/prepare.sh"; then
  end_stage ok - -
else
  echo "== NOTICE: the browser tests' tools are incomplete; the browser tests below say what is missing"
  end_stage - - incomplete
fi

echo "== tests"
begin_stage "tests"
run_ctest_stage "$BUILD" "$BUILD/ctest-output.log" ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS"

# The same tests once more on a build with AddressSanitizer,
# UndefinedBehaviorSanitizer and LeakSanitizer: a leak, an overflow or
# undefined behaviour fails the run. (QV_SKIP_SANITIZERS=1 skips this.)
if [ "${QV_SKIP_SANITIZERS:-0}" != 1 ]; then
  echo "== sanitizer build ($BUILD-asan)"
  begin_stage "sanitizer build"
  cmake -S "$ROOT" -B "$BUILD-asan" -DQV_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_WERROR=ON >/dev/null
  cmake --build "$BUILD-asan" -j "$JOBS"
  end_stage ok - -
  echo "== tests under the sanitizers"
  begin_stage "tests under the sanitizers"
  run_ctest_stage "$BUILD-asan" "$BUILD-asan/ctest-output.log" env \
    ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=0 \
    LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp" \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$BUILD-asan" --output-on-failure -j "$JOBS" -LE no-sanitizer
else
  STAGES+=("sanitizer build and tests|-|-|QV_SKIP_SANITIZERS|0")
fi

# Every reader of outside input under libFuzzer for a bounded time
# (QV_FUZZ_SECONDS per target, 20 by default; QV_SKIP_FUZZ=1 skips this).
if [ "${QV_SKIP_FUZZ:-0}" != 1 ]; then
  echo "== fuzz targets"
  begin_stage "fuzz targets"
  status=0
  QV_WERROR=1 QV_FUZZ_BUILD="$BUILD-fuzz" "$ROOT/tests/fuzz/run.sh" 2>&1 | tee "$BUILD/fuzz-output.log" || status=$?
  end_stage "$(grep -c '^fuzz .*: ok ' "$BUILD/fuzz-output.log" || true)" \
    "$(grep -c '^fuzz .*: FAIL' "$BUILD/fuzz-output.log" || true)" -
  [ "$status" = 0 ] || exit "$status"
else
  STAGES+=("fuzz targets|-|-|QV_SKIP_FUZZ|0")
fi

# Saves lock a store without lock files: none may be left behind.
begin_stage "no lock files left"
left=0
for folder in "${TMPDIR:-/tmp}" ${XDG_RUNTIME_DIR:+"$XDG_RUNTIME_DIR"}; do
  left=$((left + $(find "$folder" -maxdepth 1 -name 'quorvel-tree-*.lock' 2>/dev/null | wc -l || true)))
done
if [ "$left" = 0 ]; then
  end_stage ok - -
else
  end_stage - "$left" -
  echo "== FAILED: $left quorvel-tree-*.lock files were left behind" >&2
  exit 1
fi

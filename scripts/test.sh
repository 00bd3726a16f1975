#!/usr/bin/env bash
# Builds everything and runs every test: installs the missing Debian
# packages (as root; otherwise prints the apt-get line and stops),
# configures, builds, installs the browser tests' tools (Chromium, npm
# packages), starts a throw-away PostgreSQL server for the database tests
# and a throw-away slapd for the LDAP directory tests, runs CTest (whose
# several-instances test starts its own nginx with scripts/nginx.sh), lists
# every test skipped on purpose and stops both servers again.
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

"$ROOT/scripts/install-deps.sh"

echo "== configure and build ($BUILD)"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_WERROR=ON >/dev/null
cmake --build "$BUILD" -j "$JOBS"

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
trap cleanup EXIT
if [ -x "$ROOT/scripts/postgres.sh" ]; then
  PG_DIR=$(mktemp -d /tmp/qv-pg.XXXXXX)
  if "$ROOT/scripts/postgres.sh" start "$PG_DIR"; then
    QV_PG_CONNECT=$(cat "$PG_DIR/connect-string")
    export QV_PG_CONNECT
    echo "== PostgreSQL test server running ($PG_DIR)"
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
  else
    echo "== NOTICE: no LDAP server could be started; the LDAP directory tests are skipped"
    rm -rf "$LDAP_DIR"
    LDAP_DIR=""
  fi
fi

# The browser suites need Chromium, Node.js and npm packages: installed
# here (as root), where the log shows what comes in, not inside a test.
echo "== browser test tools"
"$ROOT/tests/browser/prepare.sh" ||
  echo "== NOTICE: the browser tests' tools are incomplete; the browser tests below say what is missing"

echo "== tests"
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS"
"$ROOT/scripts/skipped-tests.sh" "$BUILD"

# The same tests once more on a build with AddressSanitizer,
# UndefinedBehaviorSanitizer and LeakSanitizer: a leak, an overflow or
# undefined behaviour fails the run. (QV_SKIP_SANITIZERS=1 skips this.)
if [ "${QV_SKIP_SANITIZERS:-0}" != 1 ]; then
  echo "== sanitizer build ($BUILD-asan)"
  cmake -S "$ROOT" -B "$BUILD-asan" -DQV_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_WERROR=ON >/dev/null
  cmake --build "$BUILD-asan" -j "$JOBS"
  echo "== tests under the sanitizers"
  ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=0 \
  LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp" \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$BUILD-asan" --output-on-failure -j "$JOBS" -LE no-sanitizer
  "$ROOT/scripts/skipped-tests.sh" "$BUILD-asan"
fi

# Every reader of outside input under libFuzzer for a bounded time
# (QV_FUZZ_SECONDS per target, 20 by default; QV_SKIP_FUZZ=1 skips this).
if [ "${QV_SKIP_FUZZ:-0}" != 1 ]; then
  echo "== fuzz targets"
  QV_WERROR=1 QV_FUZZ_BUILD="$BUILD-fuzz" "$ROOT/tests/fuzz/run.sh"
fi

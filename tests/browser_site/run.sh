#!/usr/bin/env bash
# Runs the end-to-end tests of the sample site: `quorvel serve` (from
# $QV_BUILD_DIR, default build/) on a temporary copy of site/, driven by
# headless Chromium. Installs what is missing: as root, Debian's chromium when
# none is found, Node.js and sqlite3 when absent; the npm packages of
# tests/browser (playwright-core, from its lock file) when its node_modules is
# absent. Without chromium and without root it prints a notice and exits 0
# with SKIPPED.
#
#   tests/browser_site/run.sh
#   QV_SCREENSHOT_TO_SITE=1 tests/browser_site/run.sh   (refreshes site/screenshot.png)
set -euo pipefail
cd "$(dirname "$0")"

is_root() { [ "$(id -u)" -eq 0 ]; }

apt_install() {
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y --no-install-recommends "$@" || { apt-get update && apt-get install -y --no-install-recommends "$@"; }
}

need() { # command, package
  if ! command -v "$1" >/dev/null 2>&1; then
    if is_root; then
      echo "== installing $2"
      apt_install "$2"
    else
      echo "site browser tests: $1 is needed: apt-get install -y $2" >&2
      exit 1
    fi
  fi
}
need node nodejs
need npm npm
need sqlite3 sqlite3

find_chromium() {
  if [ -n "${CHROMIUM:-}" ]; then [ -x "$CHROMIUM" ] && echo "$CHROMIUM"; return; fi
  command -v chromium || command -v chromium-browser || true
}

if [ -z "$(find_chromium)" ]; then
  if is_root; then
    echo "== installing chromium"
    apt_install chromium
  else
    echo "NOTICE: no chromium found and not root, so it cannot be installed (apt-get install -y chromium)."
    echo "SKIPPED: site browser tests"
    exit 0
  fi
fi
CHROMIUM=$(find_chromium)
if [ -z "$CHROMIUM" ]; then
  echo "site browser tests: chromium could not be installed" >&2
  exit 1
fi
export CHROMIUM

if [ ! -d ../browser/node_modules/playwright-core ]; then
  echo "== installing npm packages (tests/browser)"
  (cd ../browser && npm ci --no-audit --no-fund)
fi

echo "== site browser tests ($CHROMIUM, ${QV_BUILD_DIR:-../../build}/bin/quorvel)"
exec timeout 300 node run-tests.js

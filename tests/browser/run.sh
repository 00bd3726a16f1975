#!/usr/bin/env bash
# Runs the browser tests of the client scripts in headless Chromium.
# Installs what is missing: as root, Debian's chromium when none is found and
# Node.js when it is absent; the npm packages (playwright-core, from the
# lock file) when node_modules is absent. Without chromium and without root
# it prints a notice and exits 0 with SKIPPED.
#
#   tests/browser/run.sh          CHROMIUM=/path/to/chromium tests/browser/run.sh
set -euo pipefail
cd "$(dirname "$0")"

is_root() { [ "$(id -u)" -eq 0 ]; }

apt_install() {
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y --no-install-recommends "$@" || { apt-get update && apt-get install -y --no-install-recommends "$@"; }
}

if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  if is_root; then
    echo "== installing Node.js"
    apt_install nodejs npm
  else
    echo "browser tests: Node.js and npm are needed: apt-get install -y nodejs npm" >&2
    exit 1
  fi
fi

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
    echo "SKIPPED: browser tests"
    exit 0
  fi
fi
CHROMIUM=$(find_chromium)
if [ -z "$CHROMIUM" ]; then
  echo "browser tests: chromium could not be installed" >&2
  exit 1
fi
export CHROMIUM

if [ ! -d node_modules/playwright-core ]; then
  echo "== installing npm packages"
  if [ -f package-lock.json ]; then npm ci --no-audit --no-fund; else npm install --no-audit --no-fund; fi
fi

# The committed icons must be what make-icons.js draws.
ICONS=$(mktemp -d)
trap 'rm -rf "$ICONS"' EXIT
node make-icons.js "$ICONS" >/dev/null
if ! diff -r "$ICONS" ../../site/images >/dev/null; then
  echo "browser tests: site/images differs from what make-icons.js writes; run node tests/browser/make-icons.js" >&2
  exit 1
fi

echo "== browser tests ($CHROMIUM)"
exec timeout 600 node run-tests.js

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

BROWSER_SUITE="browser tests"
source ./prepare.sh

# The committed icons must be what make-icons.js draws.
ICONS=$(mktemp -d)
trap 'rm -rf "$ICONS"' EXIT
node make-icons.js "$ICONS/images" "$ICONS/favicon.ico" >/dev/null
if ! diff -r "$ICONS/images" ../../site/images >/dev/null || ! cmp -s "$ICONS/favicon.ico" ../../site/favicon.ico; then
  echo "browser tests: site/images or site/favicon.ico differs from what make-icons.js writes;" \
    "run node tests/browser/make-icons.js" >&2
  exit 1
fi

echo "== browser tests ($CHROMIUM)"
exec timeout 600 node run-tests.js

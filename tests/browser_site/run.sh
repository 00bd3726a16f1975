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
#   QV_SCREENSHOT_TO_SITE=1 tests/browser_site/run.sh   (refreshes site/screenshot.png and
#                                                     site/screenshot-phone.png)
set -euo pipefail
cd "$(dirname "$0")"

BROWSER_SUITE="site browser tests"
source ../browser/prepare.sh
need sqlite3 sqlite3

echo "== site browser tests ($CHROMIUM, ${QV_BUILD_DIR:-../../build}/bin/quorvel)"
timeout 300 node run-tests.js
timeout 300 node visitor-tests.js
exec timeout 300 node editor-tests.js

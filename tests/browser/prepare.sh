# Sourced by the browser suites' run.sh: makes sure Node.js, npm, Debian's
# chromium (exported as CHROMIUM) and the npm packages of tests/browser
# (playwright-core, from the lock file) are there, installing them as root
# and saying what it installs. Without chromium and without root it prints a
# notice and SKIPPED and exits the calling script with 0. `need COMMAND
# PACKAGE` installs one more tool.
#   BROWSER_SUITE    name used in messages
# Run on its own (scripts/test.sh does, before the tests, so that what it
# installs shows in the log rather than in a test's hidden output), it does
# the same and prints the tools it found.
#   tests/browser/prepare.sh
BROWSER_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
BROWSER_SUITE=${BROWSER_SUITE:-browser tests}

is_root() { [ "$(id -u)" -eq 0 ]; }

apt_install() {
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y --no-install-recommends "$@" || { apt-get update && apt-get install -y --no-install-recommends "$@"; }
}

need() { # command, package
  if ! command -v "$1" >/dev/null 2>&1; then
    if is_root; then
      echo "== installing $2 (Debian package, for $1)"
      apt_install "$2"
    else
      echo "$BROWSER_SUITE: $1 is needed: apt-get install -y $2" >&2
      exit 1
    fi
  fi
}

find_chromium() {
  if [ -n "${CHROMIUM:-}" ]; then [ -x "$CHROMIUM" ] && echo "$CHROMIUM"; return; fi
  command -v chromium || command -v chromium-browser || true
}

need node nodejs
need npm npm
if [ -z "$(find_chromium)" ]; then
  if is_root; then
    echo "== installing chromium (Debian package, about 500 MB)"
    apt_install chromium
  else
    echo "NOTICE: no chromium found and not root, so it cannot be installed (apt-get install -y chromium)."
    echo "SKIPPED: $BROWSER_SUITE"
    exit 0
  fi
fi
CHROMIUM=$(find_chromium)
if [ -z "$CHROMIUM" ]; then
  echo "$BROWSER_SUITE: chromium could not be installed" >&2
  exit 1
fi
export CHROMIUM

if [ ! -d "$BROWSER_DIR/node_modules/playwright-core" ]; then
  echo "== installing npm packages into tests/browser/node_modules (from its package-lock.json):" \
    "$(cd "$BROWSER_DIR" && node -p "Object.entries(require('./package-lock.json').packages)
      .filter(([k]) => k).map(([k, v]) => k.replace(/^node_modules\//, '') + ' ' + v.version).join(', ')")"
  (cd "$BROWSER_DIR" && npm ci --no-audit --no-fund)
fi

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  echo "== browser test tools: $("$CHROMIUM" --version 2>/dev/null || echo "$CHROMIUM"), Node.js $(node --version)," \
    "playwright-core $(cd "$BROWSER_DIR" && node -p "require('playwright-core/package.json').version")"
fi

# Sourced by the browser suites' run.sh: makes sure Node.js, npm, Debian's
# chromium (exported as CHROMIUM) and the npm packages of tests/browser
# (playwright-core, from the lock file) are there, installing them as root.
# Without chromium and without root it prints a notice and SKIPPED and exits
# the calling script with 0. `need COMMAND PACKAGE` installs one more tool.
#   BROWSER_SUITE    name used in messages
BROWSER_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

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
    echo "== installing chromium"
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
  echo "== installing npm packages (tests/browser)"
  (cd "$BROWSER_DIR" && npm ci --no-audit --no-fund)
fi

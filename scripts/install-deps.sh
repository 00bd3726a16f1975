#!/usr/bin/env bash
# Installs the Debian packages that building and testing need. As root the
# missing ones are installed with apt-get; otherwise the apt-get line is
# printed and the script stops with an error.
set -euo pipefail
PACKAGES=(
  build-essential cmake pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  duktape-dev
  unixodbc unixodbc-dev libsqliteodbc odbc-postgresql postgresql sqlite3 libpq-dev
  libmicrohttpd-dev libcrypt-dev nettle-dev
  nlohmann-json3-dev libxml2-utils libcli11-dev
  libldap-dev slapd ldap-utils openssl
  clang libclang-rt-14-dev
  wrk curl
  prometheus
  help2man dpkg-dev lintian systemd systemd-container debootstrap
  nginx
)
missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages. Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "== installing: ${missing[*]}"
# Noninteractive: slapd's package asks for an administrator password
# otherwise. The tests never use the system's slapd service; they start
# their own (scripts/slapd.sh).
export DEBIAN_FRONTEND=noninteractive
# No service starts from this install (nginx would take port 80, slapd and
# PostgreSQL their ports): the tests start their own in temporary folders.
# policy-rc.d is Debian's switch for that; one already there is left alone.
policy=/usr/sbin/policy-rc.d
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' >"$policy"
  chmod 755 "$policy"
  trap 'rm -f "$policy"' EXIT
fi
apt-get update -qq
apt-get install -y -qq "${missing[@]}" >/dev/null

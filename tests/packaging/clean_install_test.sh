#!/usr/bin/env bash
# Installs the Debian package on a clean Debian: a minimal root of the
# host's release made with debootstrap in a temporary folder, where apt
# resolves the package's dependencies from the host's Debian mirror. Then
# checks what the maintainer scripts made (the system user, the served copy
# of the sample site, its writable data folder, the conffile), serves that
# site inside the root as the user quorvel with the shipped settings, reads a
# tree from the sample's SQLite database, then boots the root with
# systemd-nspawn and runs quorvel.service there (served, sandboxed: only the
# data folder writable, no home folders; stopped cleanly), upgrades in place
# (the site is kept) and purges. Where no container can be booted that step
# prints SKIPPED. Needs root (chroot); without root, debootstrap or a
# reachable mirror it prints SKIPPED and passes.
#
#   clean_install_test.sh DEB
set -euo pipefail
deb=$(realpath "$1")
fail() { echo "FAIL: $*" >&2; exit 1; }
. "$(dirname "$0")/server_url.sh"
skip() { echo "SKIPPED: $*"; exit 0; }

[ "$(id -u)" = 0 ] || skip "installing into a clean root needs root (chroot)"
command -v debootstrap >/dev/null || skip "debootstrap is not installed"
[ -f "$deb" ] || fail "no package $deb"

# The release and the mirror that apt on this machine uses.
. /etc/os-release
mirror=$(sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*\).*/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null |
         grep -v security | head -n 1 || true)
if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
  mirror=$(awk '$1 == "deb" && $0 !~ /security/ { print ($2 ~ /^\[/ ? $3 : $2); exit }' /etc/apt/sources.list)
fi

root=$(mktemp -d /tmp/qv-clean-root.XXXXXX)
chmod 755 "$root"
server=""
boot=""
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  if [ -n "$boot" ]; then kill "$boot" 2>/dev/null || true; wait "$boot" 2>/dev/null || true; fi
  # The root's /proc was mounted only in the server's own mount namespace;
  # nothing may be mounted below the root when it is removed.
  if grep -q " $root/" /proc/self/mounts; then fail "something is still mounted in $root"; fi
  rm -rf "$root"
}
trap cleanup EXIT
# Commands in the root see none of this machine's environment (the test
# command's ODBCSYSINI would send the ODBC driver's own install elsewhere).
clean_env=(env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive)
in_root() { "${clean_env[@]}" chroot "$root" "$@"; }
# A command in the root with /proc mounted, in a mount namespace of its own
# (the mount goes with it), as the user quorvel. Every step execs the next,
# so a command started in the background has the PID that $! gives.
as_service=("${clean_env[@]}" unshare --mount --propagation private sh -c '
    root=$1 dir=$2; shift 2
    mount -t proc proc "$root/proc" &&
    exec chroot --userspec=quorvel:quorvel "$root" sh -c "cd \"\$0\" && exec \"\$@\"" "$dir" "$@"
  ' sh)
as_service() { "${as_service[@]}" "$root" "$@"; }
# The root booted by systemd-nspawn (its own systemd as PID 1, the host's
# network) and a command run in it.
booted=""
in_boot() { nsenter --target "$booted" --all "${clean_env[@]}" "$@"; }

echo "== debootstrap --variant=minbase $VERSION_CODENAME"
if ! debootstrap --variant=minbase "$VERSION_CODENAME" "$root" $mirror >"$root.log" 2>&1; then
  tail -n 5 "$root.log"; rm -f "$root.log"
  skip "no clean $VERSION_CODENAME root could be made (debootstrap failed: no mirror reachable?)"
fi
rm -f "$root.log"

echo "== apt-get install ./$(basename "$deb")"
cp "$deb" "$root/tmp/quorvel.deb"
in_root apt-get install -y -q /tmp/quorvel.deb >"$root/tmp/apt.log" 2>&1 || { tail -n 20 "$root/tmp/apt.log"; fail "apt-get install"; }

echo "== what the maintainer scripts made"
in_root getent passwd quorvel | grep -q ':/usr/sbin/nologin$' || fail "no system user quorvel without a login shell"
[ "$(in_root stat -c '%U:%G %a' /var/lib/quorvel/site/data)" = "quorvel:quorvel 750" ] ||
  fail "the data folder is $(in_root stat -c '%U:%G %a' /var/lib/quorvel/site/data)"
[ "$(in_root stat -c '%U' /var/lib/quorvel/site/default.asp)" = root ] || fail "the site's pages are not root's"
[ ! -e "$root/var/lib/quorvel/site/users.htpasswd" ] || fail "the served site has the sample's demo logins"
in_root dpkg-query -W -f='${Conffiles}\n' quorvel | grep -q '^ /etc/quorvel/quorvel.conf ' ||
  fail "/etc/quorvel/quorvel.conf is no conffile"
[ "$(as_service / quorvel --version)" = "quorvel $(dpkg-deb --field "$deb" Version)" ] ||
  fail "quorvel --version"

echo "== the tree in the sample's SQLite database, as the service user"
as_service /var/lib/quorvel/site quorvel tree check --ini quorvel.ini --tree Products >"$root/tmp/check.log" 2>&1 ||
  { cat "$root/tmp/check.log"; fail "quorvel tree check of the Products tree"; }

echo "== quorvel serve --config /etc/quorvel/quorvel.conf, as the service user"
log=$root/tmp/serve.log
"${as_service[@]}" "$root" / /usr/bin/quorvel serve --config /etc/quorvel/quorvel.conf --listen 127.0.0.1:0 \
  >"$log" 2>&1 &
server=$!
url=$(server_url "$log" "$server")
home=$(curl -s -w '\nHTTP %{http_code}' "$url" || true)
grep -q '<TITLE>Quorvel demo</TITLE>' <<<"$home" ||
  { cat "$log"; printf '%s\n' "${home:0:3000}" | tail -n 40; fail "the home page"; }
curl -sf "${url}js/QvFwToc.js" | cmp -s - "$root/usr/share/quorvel/js/QvFwToc.js" || fail "the script file"
kill "$server"; wait "$server" || true; server=""
grep -q '^quorvel: stopped$' "$log" || { cat "$log"; fail "the server did not stop on SIGTERM"; }

echo "== the service under systemd (systemd-nspawn --boot of the root)"
# Only where this machine can boot a container: systemd-nspawn installed and
# systemd reaching its default target inside within 30 s.
if command -v systemd-nspawn >/dev/null &&
   in_root apt-get install -y -q systemd >"$root/tmp/apt.log" 2>&1; then
  sed -i 's/^listen = .*/listen = 127.0.0.1:0/' "$root/etc/quorvel/quorvel.conf"
  timeout 120 systemd-nspawn --quiet --register=no --keep-unit --boot --directory="$root" \
    >"$root/tmp/boot.log" 2>&1 </dev/null &
  boot=$!
  for _ in $(seq 300); do
    nspawn=$(pgrep -P "$boot" -x systemd-nspawn || true)
    [ -n "$nspawn" ] && booted=$(pgrep -P "$nspawn" -x systemd || true)
    if [ -n "$booted" ] && in_boot systemctl is-system-running 2>/dev/null | grep -qE '^(running|degraded)$'; then break; fi
    booted=""
    kill -0 "$boot" 2>/dev/null || break
    sleep 0.1
  done
fi
if [ -z "$booted" ]; then
  echo "SKIPPED: the service under systemd: this machine cannot boot the root with systemd-nspawn"
else
  in_boot systemctl start quorvel || { in_boot journalctl -u quorvel --no-pager; fail "systemctl start quorvel"; }
  url=""
  for _ in $(seq 100); do
    url=$(in_boot journalctl -u quorvel --no-pager -o cat | grep -o 'http://127\.0\.0\.1:[0-9]*/' || true)
    [ -n "$url" ] && break
    sleep 0.1
  done
  [ -n "$url" ] || { in_boot journalctl -u quorvel --no-pager; fail "the service did not start serving"; }
  curl -sf "$url" | grep -q '<TITLE>Quorvel demo</TITLE>' || fail "the service's home page"
  # The sandbox as the service sees it: only the data folder is writable.
  hostpid=$(pgrep -P "$booted" -x quorvel) || fail "no main process of the service"
  # (The rest of the file system is read-only as mounted, not only by its
  # owners' permissions; the home folders are not there at all.)
  sandbox() {
    nsenter --target "$hostpid" --mount --root --wd --setuid "$(awk '/^Uid/ {print $2}' /proc/$hostpid/status)" \
      --setgid "$(awk '/^Gid/ {print $2}' /proc/$hostpid/status)" "${clean_env[@]}" sh -c "$1" 2>&1
  }
  sandbox 'touch /var/lib/quorvel/site/data/.w && rm /var/lib/quorvel/site/data/.w' >/dev/null ||
    fail "the data folder is not writable"
  for path in /var/lib/quorvel/site/.w /var/lib/quorvel/.w /etc/quorvel/.w /usr/.w; do
    out=$(sandbox "touch $path" || true)
    grep -q 'Read-only file system' <<<"$out" || fail "$path is not on a read-only mount: $out"
  done
  if sandbox 'ls /home' >/dev/null; then fail "home folders are visible"; fi
  # A reload (SIGHUP) keeps the service serving.
  in_boot systemctl reload quorvel || fail "systemctl reload quorvel"
  curl -sf "$url" | grep -q '<TITLE>Quorvel demo</TITLE>' || fail "the home page after a reload"
  in_boot systemctl stop quorvel
  in_boot journalctl -u quorvel --no-pager -o cat | grep -q '^quorvel: stopped$' || fail "the service did not stop cleanly"
  in_boot systemctl poweroff >/dev/null 2>&1 || true
  wait "$boot" || true; boot=""
  echo "quorvel.service served $url under systemd, sandboxed"
  sed -i 's/^listen = .*/listen = 127.0.0.1:8080/' "$root/etc/quorvel/quorvel.conf"
fi

echo "== upgrade in place keeps the site; purge removes it"
echo kept >"$root/var/lib/quorvel/site/data/marker.txt"
in_root dpkg -i /tmp/quorvel.deb >"$root/tmp/dpkg.log" 2>&1 || { cat "$root/tmp/dpkg.log"; fail "dpkg -i again"; }
[ -f "$root/var/lib/quorvel/site/data/marker.txt" ] || fail "the upgrade replaced the site"
in_root apt-get purge -y -q quorvel >"$root/tmp/apt.log" 2>&1 || { tail -n 20 "$root/tmp/apt.log"; fail "apt-get purge"; }
[ ! -e "$root/var/lib/quorvel" ] || fail "purge left /var/lib/quorvel"
[ ! -e "$root/etc/quorvel/quorvel.conf" ] || fail "purge left the conffile"
echo "installed, served and purged on a clean $PRETTY_NAME"

#!/usr/bin/env bash
# Installs the Debian package on a clean Debian: a minimal root of the
# host's release made with debootstrap in a temporary folder, where apt
# resolves the package's dependencies from the host's Debian mirror. Then
# checks what the maintainer scripts made (the system user, the served copy
# of the sample site, its writable data folder, the conffile), serves that
# site inside the root as the user quorvel with the shipped settings, reads a
# tree from the sample's SQLite database, upgrades in place (the site is
# kept) and purges. Needs root (chroot); without root, debootstrap or a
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
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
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
# (the mount goes with it), as the user quorvel.
as_service() {
  "${clean_env[@]}" unshare --mount --propagation private sh -c '
    root=$1 dir=$2; shift 2
    mount -t proc proc "$root/proc" &&
    exec chroot --userspec=quorvel:quorvel "$root" sh -c "cd \"\$0\" && exec \"\$@\"" "$dir" "$@"
  ' sh "$root" "$@"
}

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
as_service / /usr/bin/quorvel serve --config /etc/quorvel/quorvel.conf --listen 127.0.0.1:0 >"$log" 2>&1 &
server=$!
url=$(server_url "$log" "$server")
curl -sf "$url" | grep -q '<TITLE>Quorvel demo</TITLE>' || fail "the home page"
curl -sf "${url}js/QvFwToc.js" | cmp -s - "$root/usr/share/quorvel/js/QvFwToc.js" || fail "the script file"
kill "$server"; wait "$server" || true; server=""

echo "== upgrade in place keeps the site; purge removes it"
echo kept >"$root/var/lib/quorvel/site/data/marker.txt"
in_root dpkg -i /tmp/quorvel.deb >"$root/tmp/dpkg.log" 2>&1 || { cat "$root/tmp/dpkg.log"; fail "dpkg -i again"; }
[ -f "$root/var/lib/quorvel/site/data/marker.txt" ] || fail "the upgrade replaced the site"
in_root apt-get purge -y -q quorvel >"$root/tmp/apt.log" 2>&1 || { tail -n 20 "$root/tmp/apt.log"; fail "apt-get purge"; }
[ ! -e "$root/var/lib/quorvel" ] || fail "purge left /var/lib/quorvel"
[ ! -e "$root/etc/quorvel/quorvel.conf" ] || fail "purge left the conffile"
echo "installed, served and purged on a clean $PRETTY_NAME"

#!/usr/bin/env bash
# Makes the Debian package with CPack in the build folder and checks it: the
# files it installs, its control fields and conffiles, lintian (an error
# or a hardening tag fails; the rest is shown), the build's hardening flags
# against dpkg-buildflags, and its systemd unit with systemd-analyze
# verify (any complaint fails: verify reports unknown keys and bad values
# only as messages).
#
#   package_test.sh BUILD VERSION
set -euo pipefail
build=$1
version=$2
deb=$build/packages/quorvel_${version}_amd64.deb
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -f "$deb"
(cd "$build" && cpack -G DEB >"$build/packages-cpack.log" 2>&1) || { cat "$build/packages-cpack.log"; fail "cpack"; }
[ -f "$deb" ] || fail "no $deb"

contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for f in ./usr/bin/quorvel \
         ./usr/lib/x86_64-linux-gnu/quorvel/libqvplatform.so \
         ./usr/lib/x86_64-linux-gnu/quorvel/libquorvel.so \
         ./usr/lib/x86_64-linux-gnu/quorvel/libquorvelfw.so \
         ./etc/quorvel/quorvel.conf \
         ./lib/systemd/system/quorvel.service \
         ./usr/share/man/man1/quorvel.1.gz \
         ./usr/share/doc/quorvel/copyright \
         ./usr/share/doc/quorvel/changelog.gz \
         ./usr/share/doc/quorvel/examples/nginx-quorvel.conf \
         ./usr/share/quorvel/js/QvFwToc.js \
         ./usr/share/quorvel/images/FolderCol.gif \
         ./usr/share/quorvel/site/default.asp \
         ./usr/share/quorvel/site/quorvel.ini \
         ./usr/share/quorvel/site/js/QvFwPopup.js \
         ./usr/share/quorvel/site/screenshot.png \
         ./usr/share/quorvel/site/data/main.txt \
         ./usr/share/quorvel/site/data/menu.db; do
  grep -qxF "$f" <<<"$contents" || fail "the package lacks $f"
done
for f in tools/ data/pristine/ .gitignore menu.db.new; do
  if grep -qF "/site/$f" <<<"$contents"; then fail "the package holds site/$f"; fi
done

depends=$(dpkg-deb --field "$deb" Depends)
for d in adduser libsqliteodbc procps libodbc2 libmicrohttpd12 libldap-2.5-0 libcrypt1 libnettle8; do
  grep -qE "(^|, )$d( |,|$)" <<<"$depends" || fail "Depends lacks $d: $depends"
done
[ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || fail "the version is not $version"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
dpkg-deb --ctrl-tarfile "$deb" | tar -x -C "$tmp" ./conffiles
[ "$(cat "$tmp/conffiles")" = /etc/quorvel/quorvel.conf ] || fail "conffiles: $(cat "$tmp/conffiles")"

echo "== lintian --pedantic -I"
status=0
report=$(lintian --pedantic -I --fail-on error "$deb" 2>&1) || status=$?
grep -v 'running with root privileges' <<<"$report" || true
[ "$status" = 0 ] || fail "lintian reports errors"
# Every binary is hardened: no hardening-no-relro, -bindnow, -pie,
# -fortify-functions or -stackprotector tag, at any level.
if grep -q ' hardening-' <<<"$report"; then fail "lintian: $(grep ' hardening-' <<<"$report")"; fi

echo "== hardening flags"
# The build uses every hardening flag that dpkg-buildflags gives with
# hardening=+all (not its -g, -O2 and reproducibility flags).
made=$build/host/CMakeFiles/quorvel_host.dir
if [ -f "$made/flags.make" ] && command -v dpkg-buildflags >/dev/null; then
  used=$(cat "$made/flags.make" "$made/link.txt")
  for flag in $(for kind in CPPFLAGS CXXFLAGS LDFLAGS; do
                  DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get $kind; done); do
    case $flag in -g | -O* | -ffile-prefix-map=* | -fdebug-prefix-map=* | -Wdate-time) continue ;; esac
    grep -qe " $flag\( \|\$\)" <<<"$used" || fail "the build lacks $flag (dpkg-buildflags, hardening=+all)"
  done
else
  echo "(not checked: no Makefile build or no dpkg-buildflags)"
fi

echo "== systemd-analyze verify"
dpkg-deb -x "$deb" "$tmp/root"
# The unit as shipped, but for ExecStart's program, which is looked for in
# the unpacked package; its man page is found there too.
sed "s#^ExecStart=/usr/bin/quorvel #ExecStart=$tmp/root/usr/bin/quorvel #" \
  "$tmp/root/lib/systemd/system/quorvel.service" >"$tmp/quorvel.service"
grep -q "^ExecStart=$tmp/root/usr/bin/quorvel serve --config /etc/quorvel/quorvel.conf$" "$tmp/quorvel.service" ||
  fail "ExecStart is not quorvel serve --config /etc/quorvel/quorvel.conf"
verify=$(MANPATH=$tmp/root/usr/share/man systemd-analyze verify "$tmp/quorvel.service" 2>&1) || fail "verify: $verify"
[ -z "$verify" ] || fail "systemd-analyze verify: $verify"
echo "package $deb: files, control, lintian and unit checked"

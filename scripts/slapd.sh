#!/bin/sh
# A throw-away OpenLDAP server for tests, with its own configuration,
# database, pid file and port; the system's slapd service is never touched.
#
#   scripts/slapd.sh start DIR    write DIR/slapd.conf, load the test
#                                 directory (tests/core/registry/
#                                 access_directory.ini in the rfc2307bis and
#                                 ad shapes, plus tests/platform/directory/
#                                 ldap/extra.ldif) with slapadd and start
#                                 slapd on a free port of 127.0.0.1 in
#                                 38900-38999 (ldaps:// on the next port,
#                                 with a test CA in DIR/ca.pem, when openssl
#                                 is there). Writes DIR/url, the reader's
#                                 password to DIR/reader-password (mode 600)
#                                 and the directory configurations
#                                 DIR/rfc2307bis.ini, DIR/ad.ini and
#                                 DIR/site.ini (site/directory.ini, loaded
#                                 by site/tools/load-directory.sh).
#   scripts/slapd.sh stop DIR     stop the server and remove DIR.
#   scripts/slapd.sh halt DIR     stop the server, keeping DIR (fault tests)
#   scripts/slapd.sh resume DIR   start it again on the same port
set -eu

usage() { echo "usage: $0 start|stop|halt|resume DIR" >&2; exit 2; }
[ $# -eq 2 ] || usage
cmd=$1
dir=$2
here=$(cd "$(dirname "$0")/.." && pwd)
slapd=${QV_SLAPD:-/usr/sbin/slapd}
schema=/etc/ldap/schema

running() { [ -s "$dir/slapd.pid" ] && kill -0 "$(cat "$dir/slapd.pid")" 2>/dev/null; }

# Starts slapd on the port in DIR/port (ldap://, with StartTLS when
# DIR/server.pem exists) and the next one (ldaps://), and waits until it
# answers.
launch() {
    port=$(cat "$dir/port")
    urls="ldap://127.0.0.1:$port/"
    [ -s "$dir/server.pem" ] && urls="$urls ldaps://127.0.0.1:$((port + 1))/"
    "$slapd" -f "$dir/slapd.conf" -h "$urls" 2>"$dir/slapd.log" || return 1
    i=0
    while [ $i -lt 100 ]; do
        if ldapsearch -x -LLL -H "ldap://127.0.0.1:$port/" -s base -b "" 1.1 >/dev/null 2>&1; then return 0; fi
        running || return 1
        sleep 0.05
        i=$((i + 1))
    done
    return 1
}

halt() {
    if running; then
        pid=$(cat "$dir/slapd.pid")
        kill -CONT "$pid" 2>/dev/null || true
        kill "$pid"
        i=0
        while kill -0 "$pid" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
    fi
}

make_certificates() {
    ec="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
    openssl req -x509 $ec -keyout "$dir/ca.key" -out "$dir/ca.pem" -days 2 -subj "/CN=Quorvel test CA" &&
    openssl req -x509 $ec -keyout "$dir/other-ca.key" -out "$dir/other-ca.pem" -days 2 -subj "/CN=Another CA" &&
    openssl req $ec -keyout "$dir/server.key" -out "$dir/server.csr" -subj "/CN=127.0.0.1" &&
    printf 'subjectAltName=IP:127.0.0.1\n' >"$dir/server.ext" &&
    openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -CAcreateserial \
        -extfile "$dir/server.ext" -out "$dir/server.pem" -days 2
} >"$dir/openssl.log" 2>&1

case $cmd in
start)
    command -v "$slapd" >/dev/null || { echo "slapd.sh: no $slapd (Debian package slapd)" >&2; exit 1; }
    command -v ldapsearch >/dev/null || { echo "slapd.sh: no ldapsearch (Debian package ldap-utils)" >&2; exit 1; }
    if running; then echo "slapd.sh: a server already runs from $dir" >&2; exit 1; fi
    mkdir -p "$dir/db"
    dir=$(cd "$dir" && pwd)
    umask 077
    password=$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')
    printf '%s' "$password" >"$dir/reader-password"
    admin=$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')
    # A CA and a certificate for 127.0.0.1, so that StartTLS and ldaps://
    # can be tested; a second CA that signed nothing, for the refusals.
    tls=""
    if command -v openssl >/dev/null && make_certificates; then
        tls="TLSCACertificateFile $dir/ca.pem
TLSCertificateFile $dir/server.pem
TLSCertificateKeyFile $dir/server.key"
    fi
    cat >"$dir/slapd.conf" <<EOF
include $schema/core.schema
include $schema/cosine.schema
include $schema/inetorgperson.schema
include $here/tests/platform/directory/ldap/ad-minimal.schema
modulepath /usr/lib/ldap
moduleload back_mdb
$tls
pidfile $dir/slapd.pid
argsfile $dir/slapd.args
database mdb
maxsize 33554432
suffix "dc=example"
rootdn "cn=admin,dc=example"
rootpw $admin
directory $dir/db
index objectClass,uid,cn,sAMAccountName,member,uniqueMember,memberOf eq
access to attrs=userPassword by anonymous auth by * none
access to * by dn.exact="cn=reader,dc=example" read by * none
EOF
    convert() {
        "$here/site/tools/load-directory.sh" --file "$here/tests/core/registry/access_directory.ini" \
            --preset "$1" --base "$2" --base "$3" --ldif
    }
    {
        printf 'dn: dc=example\nobjectClass: domain\ndc: example\n\n'
        printf 'dn: cn=reader,dc=example\nobjectClass: organizationalRole\nobjectClass: simpleSecurityObject\n'
        printf 'cn: reader\nuserPassword: %s\n\n' "$password"
        printf 'dn: dc=ad,dc=example\nobjectClass: domain\ndc: ad\n\n'
        convert rfc2307bis CORP=dc=corp,dc=example SALES=ou=Sales,dc=example
        convert ad CORP=dc=corp,dc=ad,dc=example SALES=dc=sales,dc=ad,dc=example
        # The sample site's directory, as its README loads it.
        "$here/site/tools/load-directory.sh" --base QUORVEL=dc=quorvel,dc=example --ldif
        cat "$here/tests/platform/directory/ldap/extra.ldif"
    } >"$dir/test.ldif"
    slapadd -q -f "$dir/slapd.conf" -l "$dir/test.ldif" >"$dir/slapadd.log" 2>&1 ||
        { cat "$dir/slapadd.log" >&2; exit 1; }
    # A free port: slapd exits at once when the port is taken.
    first=$(( $(od -An -tu2 -N2 /dev/urandom | tr -d ' ') % 100 ))
    n=0
    while :; do
        echo $((38900 + (first + n) % 99)) >"$dir/port"
        if launch; then break; fi
        n=$((n + 1))
        if [ $n -ge 100 ]; then cat "$dir/slapd.log" >&2; echo "slapd.sh: no free port in 38900-38999" >&2; exit 1; fi
    done
    port=$(cat "$dir/port")
    echo "ldap://127.0.0.1:$port/" >"$dir/url"
    if [ -s "$dir/server.pem" ]; then echo "ldaps://127.0.0.1:$((port + 1))/" >"$dir/ldaps-url"; fi
    for preset in rfc2307bis ad site; do
        case $preset in
        ad) bases="DC=corp,DC=ad,DC=example;DC=sales,DC=ad,DC=example" ;;
        site) bases="dc=quorvel,dc=example" ;;
        *) bases="dc=corp,dc=example;ou=Sales,dc=example" ;;
        esac
        cat >"$dir/$preset.ini" <<EOF
[LDAP]
Preset=$( [ $preset = ad ] && echo ad || echo rfc2307bis )
Bases=$bases
BindDN=cn=reader,dc=example
PasswordFile=$dir/reader-password
Timeout=2
EOF
    done
    echo "slapd.sh: server at ldap://127.0.0.1:$port/ ($dir)"
    ;;
halt)
    halt
    ;;
resume)
    running || launch || { cat "$dir/slapd.log" >&2; exit 1; }
    ;;
stop)
    [ -d "$dir" ] || exit 0
    halt
    rm -rf "$dir"
    ;;
*) usage ;;
esac

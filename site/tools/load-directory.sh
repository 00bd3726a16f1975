#!/bin/sh
# Loads a directory file (site/directory.ini by default) into an LDAP
# server, so that `quorvel serve --directory ldap://...` answers the access
# checks as `--directory site/directory.ini` does.
#
#   site/tools/load-directory.sh [--file FILE] [--preset rfc2307bis|ad]
#       --base DOMAIN=DN [--base DOMAIN=DN ...]
#       (--ldif | URL BIND_DN PASSWORD_FILE)
#
#   --file FILE      the directory file to read (default: site/directory.ini)
#   --preset NAME    the shape of the entries (default rfc2307bis): users as
#                    inetOrgPerson (uid), groups as groupOfNames (cn, member),
#                    computers as device (cn) under ou=people, ou=groups and
#                    ou=computers of each base; or, for ad, user, group and
#                    computer entries with sAMAccountName, member and
#                    memberOf (the schema must have them)
#   --base DOMAIN=DN the base DN of a domain of the file; the base entry is
#                    written too, its parent must exist
#   --ldif           write the LDIF to standard output instead of loading it
#   URL BIND_DN PASSWORD_FILE
#                    load it with ldapadd as BIND_DN, whose password is read
#                    from PASSWORD_FILE (never given on the command line)
#
# Example, for the sample site and an OpenLDAP server holding dc=example:
#   site/tools/load-directory.sh --base QUORVEL=dc=quorvel,dc=example \
#       ldap://127.0.0.1:389/ cn=admin,dc=example /root/ldap-admin-password
set -eu
here=$(cd "$(dirname "$0")" && pwd)
file=$here/../directory.ini
preset=rfc2307bis
bases=""
ldif=0
usage() { sed -n '6,22p' "$0" >&2; exit 2; }
while [ $# -gt 0 ]; do
    case $1 in
    --file) [ $# -ge 2 ] || usage; file=$2; shift 2 ;;
    --preset) [ $# -ge 2 ] || usage; preset=$2; shift 2 ;;
    --base) [ $# -ge 2 ] || usage; bases="${bases:+$bases;}$2"; shift 2 ;;
    --ldif) ldif=1; shift ;;
    --help|-h) usage ;;
    --*) echo "load-directory.sh: unknown option $1" >&2; usage ;;
    *) break ;;
    esac
done
[ -n "$bases" ] || { echo "load-directory.sh: give the base DN of each domain with --base DOMAIN=DN" >&2; exit 2; }
[ -r "$file" ] || { echo "load-directory.sh: cannot read $file" >&2; exit 1; }

convert() { awk -v preset="$preset" -v bases="$bases" -f "$here/directory-to-ldif.awk" "$file"; }

if [ $ldif = 1 ]; then
    [ $# -eq 0 ] || usage
    convert
    exit 0
fi
[ $# -eq 3 ] || usage
url=$1 bind_dn=$2 password_file=$3
[ -r "$password_file" ] || { echo "load-directory.sh: cannot read $password_file" >&2; exit 1; }
command -v ldapadd >/dev/null || { echo "load-directory.sh: no ldapadd (Debian package ldap-utils)" >&2; exit 1; }
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
convert >"$tmp"
ldapadd -x -H "$url" -D "$bind_dn" -y "$password_file" -f "$tmp"

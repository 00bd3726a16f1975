#!/bin/sh
# A throw-away PostgreSQL server for tests.
#
#   scripts/postgres.sh start DIR   initialise DIR/data, start the server on
#                                   127.0.0.1 (port $QV_PG_PORT, default
#                                   55432), create the role and database
#                                   "qvtest" with a fresh random password and
#                                   write the ODBC connection string to
#                                   DIR/connect-string (mode 600).
#   scripts/postgres.sh stop DIR    stop the server and remove what start made.
#   scripts/postgres.sh pause DIR   stop the server and keep its data (an outage).
#   scripts/postgres.sh resume DIR  start a paused server again on its port.
#
# Run as root, the server runs as the "postgres" user (initdb refuses root).
# The password is never printed; read it from DIR/connect-string:
#   export QV_PG_CONNECT="$(cat DIR/connect-string)"
set -eu

usage() { echo "usage: $0 start|stop|pause|resume DIR" >&2; exit 2; }
[ $# -eq 2 ] || usage
cmd=$1
dir=$2
port=${QV_PG_PORT:-55432}
bin=${QV_PG_BIN:-/usr/lib/postgresql/15/bin}

as_server() {
    if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

case $cmd in
start)
    if [ -e "$dir/data/postmaster.pid" ]; then
        echo "postgres.sh: a server already runs from $dir" >&2; exit 1
    fi
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    # The server's tools start in the current folder, which the postgres
    # user may not be allowed to enter (a clone under /root, say): run them
    # from / so that they do not complain about it.
    cd /
    if [ "$(id -u)" = 0 ]; then
        # The server user must pass through DIR (mktemp -d makes it 700);
        # it may not list it, and connect-string stays readable by root only.
        if ! runuser -u postgres -- test -x "$dir"; then chmod a+x "$dir"; fi
        install -d -o postgres -g postgres -m 700 "$dir/data" "$dir/sock"
        if ! runuser -u postgres -- test -x "$dir/data"; then
            echo "postgres.sh: user postgres cannot reach $dir (check the permissions of its parents)" >&2
            exit 1
        fi
    else
        install -d -m 700 "$dir/data" "$dir/sock"
    fi
    as_server "$bin/initdb" -D "$dir/data" -U postgres --auth-local=trust --auth-host=scram-sha-256 \
        -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
    as_server "$bin/pg_ctl" -D "$dir/data" -l "$dir/data/server.log" -w -o \
        "-c listen_addresses=127.0.0.1 -p $port -c unix_socket_directories=$dir/sock -c fsync=off" \
        start >/dev/null || { cat "$dir/data/server.log" >&2; exit 1; }
    password=$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')
    as_server psql -q -h "$dir/sock" -p "$port" -U postgres -d postgres -v ON_ERROR_STOP=1 \
        -v pw="$password" >/dev/null <<'SQL'
CREATE ROLE qvtest LOGIN PASSWORD :'pw';
CREATE DATABASE qvtest OWNER qvtest ENCODING 'UTF8';
SQL
    umask 077
    printf 'Driver=PostgreSQL Unicode;Server=127.0.0.1;Port=%s;Database=qvtest;Uid=qvtest;Pwd=%s' \
        "$port" "$password" >"$dir/connect-string"
    echo "$port" >"$dir/port"
    echo "postgres.sh: server on 127.0.0.1:$port; connection string in $dir/connect-string"
    ;;
stop)
    [ -d "$dir" ] || exit 0
    dir=$(cd "$dir" && pwd)
    cd /
    if [ -e "$dir/data/postmaster.pid" ]; then
        as_server "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
    fi
    rm -rf "$dir/data" "$dir/sock" "$dir/initdb.log" "$dir/connect-string" "$dir/port"
    rmdir "$dir" 2>/dev/null || true
    ;;
pause)
    dir=$(cd "$dir" && pwd)
    cd /
    as_server "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null
    ;;
resume)
    dir=$(cd "$dir" && pwd)
    port=$(cat "$dir/port")
    cd /
    as_server "$bin/pg_ctl" -D "$dir/data" -l "$dir/data/server.log" -w -o \
        "-c listen_addresses=127.0.0.1 -p $port -c unix_socket_directories=$dir/sock -c fsync=off" \
        start >/dev/null || { cat "$dir/data/server.log" >&2; exit 1; }
    ;;
*) usage ;;
esac

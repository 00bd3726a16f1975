#!/bin/sh
# A throw-away nginx for tests, in front of two quorvel instances, with the
# site configuration packaging/nginx/quorvel.conf (its listen and upstream
# addresses replaced). Never touches the system's nginx service.
#
#   scripts/nginx.sh start DIR PORT BACKEND1 BACKEND2
#       writes DIR/nginx.conf and DIR/quorvel.conf, checks them (nginx -t)
#       and starts nginx on 127.0.0.1:PORT, proxying to 127.0.0.1:BACKEND1
#       and 127.0.0.1:BACKEND2; logs, pid and temporary files stay in DIR.
#   scripts/nginx.sh stop DIR
#       stops it and removes what start made.
set -eu

usage() { echo "usage: $0 start DIR PORT BACKEND1 BACKEND2 | stop DIR" >&2; exit 2; }
[ $# -ge 2 ] || usage
cmd=$1
dir=$2
root=$(cd "$(dirname "$0")/.." && pwd)
nginx=${QV_NGINX:-/usr/sbin/nginx}

case $cmd in
start)
    [ $# -eq 5 ] || usage
    port=$3 a=$4 b=$5
    command -v "$nginx" >/dev/null || { echo "nginx.sh: $nginx not found (apt-get install nginx)" >&2; exit 1; }
    if [ -e "$dir/nginx.pid" ]; then echo "nginx.sh: an nginx already runs from $dir" >&2; exit 1; fi
    mkdir -p "$dir/tmp"
    dir=$(cd "$dir" && pwd)
    sed -e "s/127\.0\.0\.1:8081/127.0.0.1:$a/" -e "s/127\.0\.0\.1:8082/127.0.0.1:$b/" \
        -e "s/^\( *\)listen 80;/\1listen 127.0.0.1:$port;/" -e '/listen \[::\]:80;/d' \
        "$root/packaging/nginx/quorvel.conf" >"$dir/quorvel.conf"
    if grep -q -e ':8081' -e ':8082' -e 'listen 80;' "$dir/quorvel.conf"; then
        echo "nginx.sh: packaging/nginx/quorvel.conf no longer has the addresses this script replaces" >&2
        exit 1
    fi
    # As root nginx's workers run as nobody, who must reach the temporary
    # files.
    user=""
    if [ "$(id -u)" = 0 ]; then
        user="user nobody nogroup;"
        chmod 755 "$dir"
        chown nobody:nogroup "$dir/tmp"
    fi
    cat >"$dir/nginx.conf" <<CONF
$user
worker_processes 2;
pid $dir/nginx.pid;
error_log $dir/error.log warn;
events { worker_connections 1024; }
http {
    access_log $dir/access.log;
    client_body_temp_path $dir/tmp/body;
    proxy_temp_path $dir/tmp/proxy;
    fastcgi_temp_path $dir/tmp/fastcgi;
    uwsgi_temp_path $dir/tmp/uwsgi;
    scgi_temp_path $dir/tmp/scgi;
    include $dir/quorvel.conf;
}
CONF
    "$nginx" -t -q -p "$dir" -e "$dir/error.log" -c "$dir/nginx.conf" || { cat "$dir/error.log" >&2; exit 1; }
    "$nginx" -p "$dir" -e "$dir/error.log" -c "$dir/nginx.conf" || { cat "$dir/error.log" >&2; exit 1; }
    echo "nginx.sh: nginx on 127.0.0.1:$port in front of 127.0.0.1:$a and 127.0.0.1:$b"
    ;;
stop)
    [ -d "$dir" ] || exit 0
    dir=$(cd "$dir" && pwd)
    if [ -e "$dir/nginx.pid" ]; then
        pid=$(cat "$dir/nginx.pid")
        kill -QUIT "$pid" 2>/dev/null || true
        i=0
        while kill -0 "$pid" 2>/dev/null && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
        kill -KILL "$pid" 2>/dev/null || true
    fi
    rm -rf "$dir/tmp" "$dir/nginx.conf" "$dir/quorvel.conf" "$dir/nginx.pid" "$dir/error.log" "$dir/access.log"
    rmdir "$dir" 2>/dev/null || true
    ;;
*) usage ;;
esac

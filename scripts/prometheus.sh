#!/bin/sh
# A throw-away Prometheus for tests, with its own configuration, data
# folder, pid file and port; the system's prometheus service is never
# touched.
#
#   scripts/prometheus.sh start DIR TARGET
#       writes DIR/prometheus.yml, which scrapes http://TARGET/-/metrics
#       (TARGET is HOST:PORT, a `quorvel serve --metrics-listen` address)
#       every second as the job "quorvel", and starts prometheus with its
#       data in DIR/data on a free port of 127.0.0.1 in 39100-39199; writes
#       its address to DIR/url once it is ready.
#   scripts/prometheus.sh stop DIR
#       stops it and removes DIR.
set -eu

usage() { echo "usage: $0 start DIR TARGET | stop DIR" >&2; exit 2; }
[ $# -ge 2 ] || usage
cmd=$1
dir=$2
prometheus=${QV_PROMETHEUS:-/usr/bin/prometheus}

running() { [ -s "$dir/prometheus.pid" ] && kill -0 "$(cat "$dir/prometheus.pid")" 2>/dev/null; }

# Starts prometheus on the port in DIR/port and waits until it is ready;
# fails when it exits (the port is taken) or is not ready within 20 s.
launch() {
    port=$(cat "$dir/port")
    "$prometheus" --config.file="$dir/prometheus.yml" --storage.tsdb.path="$dir/data" \
        --web.listen-address="127.0.0.1:$port" --log.level=warn >"$dir/prometheus.log" 2>&1 &
    echo $! >"$dir/prometheus.pid"
    i=0
    while [ $i -lt 200 ]; do
        if curl -fs "http://127.0.0.1:$port/-/ready" >/dev/null 2>&1; then return 0; fi
        running || return 1
        sleep 0.1
        i=$((i + 1))
    done
    kill "$(cat "$dir/prometheus.pid")" 2>/dev/null || true
    return 1
}

case $cmd in
start)
    [ $# -eq 3 ] || usage
    command -v "$prometheus" >/dev/null || { echo "prometheus.sh: no $prometheus (Debian package prometheus)" >&2; exit 1; }
    if running; then echo "prometheus.sh: a server already runs from $dir" >&2; exit 1; fi
    mkdir -p "$dir/data"
    dir=$(cd "$dir" && pwd)
    cat >"$dir/prometheus.yml" <<YAML
global:
  scrape_interval: 1s
  evaluation_interval: 1s
scrape_configs:
  - job_name: quorvel
    metrics_path: /-/metrics
    static_configs:
      - targets: ['$3']
YAML
    first=$(( $(od -An -tu2 -N2 /dev/urandom | tr -d ' ') % 100 ))
    n=0
    while :; do
        echo $((39100 + (first + n) % 100)) >"$dir/port"
        if launch; then break; fi
        n=$((n + 1))
        if [ $n -ge 20 ]; then cat "$dir/prometheus.log" >&2; echo "prometheus.sh: no free port in 39100-39199" >&2; exit 1; fi
    done
    echo "http://127.0.0.1:$(cat "$dir/port")" >"$dir/url"
    echo "prometheus.sh: server at $(cat "$dir/url") ($dir)"
    ;;
stop)
    [ -d "$dir" ] || exit 0
    if running; then
        pid=$(cat "$dir/prometheus.pid")
        kill "$pid"
        i=0
        while kill -0 "$pid" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
        kill -9 "$pid" 2>/dev/null || true
    fi
    rm -rf "$dir"
    ;;
*) usage ;;
esac

#!/bin/bash
# A real Prometheus scrapes `quorvel serve`'s metrics listener: the page
# passes `promtool check metrics`, holds every metric docs/install-and-deploy.md lists, and
# a PromQL query over the HTTP API counts the page requests made here.
# Without Debian's prometheus the test says SKIPPED.
#   prometheus_scrape_test.sh BIN_DIR SOURCE_DIR
set -u
bin=$1
src=$2
if ! command -v prometheus >/dev/null || ! command -v promtool >/dev/null; then
    echo "SKIPPED: prometheus is not installed (Debian package prometheus)"
    exit 0
fi
work=$(mktemp -d /tmp/qv-prometheus-test.XXXXXX)
server=""
cleanup() {
    if [ -n "$server" ]; then kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; fi
    "$src/scripts/prometheus.sh" stop "$work/prometheus" >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -f "$work/server.err" ] && cat "$work/server.err"; exit 1; }

cp -r "$src/site" "$work/site"
rm -f "$work/site/data/menu.db"
sqlite3 "$work/site/data/menu.db" <"$work/site/data/menu.sql" || fail "sqlite3 could not make the sample database"
"$bin/quorvel" serve --root "$work/site" --directory "$work/site/directory.ini" --users "$work/site/users.htpasswd" \
    --listen 127.0.0.1:0 --metrics-listen 127.0.0.1:0 --workers 2 --threads 2 >"$work/server.out" 2>"$work/server.err" &
server=$!
for _ in $(seq 100); do grep -q "metrics at" "$work/server.out" && break; sleep 0.1; done
site=$(sed -n 's|^quorvel: serving .* at \(http://[^ ]*/\)$|\1|p' "$work/server.out")
metrics=$(sed -n 's|^quorvel: metrics at \(http://[^ ]*\)$|\1|p' "$work/server.out")
[ -n "$site" ] && [ -n "$metrics" ] || fail "the server did not say where it listens: $(cat "$work/server.out")"

pages=5
for _ in $(seq $pages); do
    [ "$(curl -s -o /dev/null -w '%{http_code}' "$site")" = 200 ] || fail "the home page did not answer 200"
done
curl -fs "$metrics" >"$work/metrics.txt" || fail "GET $metrics failed"

# The page as promtool reads it: no syntax error, no lint problem.
promtool check metrics <"$work/metrics.txt" >"$work/promtool.txt" 2>&1 ||
    fail "promtool check metrics: $(cat "$work/promtool.txt")"
[ -s "$work/promtool.txt" ] && fail "promtool check metrics: $(cat "$work/promtool.txt")"

# Every metric in the deploy doc's list is on the page.
listed=$(sed -n 's/^| `\(quorvel_[a-z_]*\)`.*/\1/p' "$src/docs/install-and-deploy.md")
[ "$(echo "$listed" | wc -w)" -ge 15 ] || fail "docs/install-and-deploy.md lists too few metrics: $listed"
for name in $listed; do
    grep -q "^# TYPE $name " "$work/metrics.txt" || fail "docs/install-and-deploy.md lists $name, which the metrics page lacks"
done
# And every metric on the page is in that list.
for name in $(sed -n 's/^# TYPE \([a-z_]*\) .*/\1/p' "$work/metrics.txt"); do
    echo "$listed" | grep -qx "$name" || fail "the metrics page has $name, which docs/install-and-deploy.md does not list"
done

# Prometheus scrapes the listener; the query counts the home page requests.
target=${metrics#http://}
target=${target%%/*}
"$src/scripts/prometheus.sh" start "$work/prometheus" "$target" >/dev/null || fail "prometheus did not start"
api=$(cat "$work/prometheus/url")/api/v1/query
query='sum(quorvel_http_requests_total{job="quorvel",route="page",status_class="2xx"})'
answer=""
for _ in $(seq 100); do
    answer=$(curl -fsG "$api" --data-urlencode "query=$query")
    case $answer in *'"status":"success"'*",\"$pages\"]"*) break ;; esac
    sleep 0.2
done
case $answer in
*'"status":"success"'*",\"$pages\"]"*) ;;
*) fail "Prometheus did not answer $pages page requests for $query: $answer" ;;
esac
# The scrape itself is healthy, and the latency histogram answers a quantile.
answer=$(curl -fsG "$api" --data-urlencode 'query=up{job="quorvel"}')
case $answer in *',"1"]'*) ;; *) fail "up is not 1: $answer" ;; esac
answer=$(curl -fsG "$api" --data-urlencode \
    'query=histogram_quantile(0.5, sum by (le) (quorvel_http_request_duration_seconds_bucket{route="page"}))')
case $answer in *'"status":"success"'*'"result":[{'*) ;; *) fail "no median page time: $answer" ;; esac
echo "Prometheus scraped $metrics and counted $pages page requests"

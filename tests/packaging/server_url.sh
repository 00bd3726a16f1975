# Sourced by the packaging tests. server_url LOG PID: waits up to 10 s for
# the server PID to write "serving ... at URL" to LOG and prints the URL;
# fails (with the log) when the server stops or does not start in time.
server_url() {
  local log=$1 pid=$2 url
  for _ in $(seq 100); do
    url=$(grep -o 'http://127\.0\.0\.1:[0-9]*/' "$log" || true)
    if [ -n "$url" ]; then echo "$url"; return 0; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  cat "$log" >&2
  echo "FAIL: the server did not start" >&2
  return 1
}

#!/usr/bin/env bash
# Compares the app's HTTP server with nginx on the same machine, in one run:
#   GET /app.js                 the largest front-end file, served from memory
#   GET /api/device, no token   the router and the token check, rejected with 401
# nginx serves the same app.js from disk and answers /api/device with 401 itself.
# Usage: run_bench.sh <server_bench_host> <frontend dir> [seconds] [connections]
set -euo pipefail

host_binary=$1
frontend_dir=$2
seconds=${3:-5}
connections=${4:-32}
threads=2

work=$(mktemp -d)
server_pid=""
nginx_pid=""
cleanup() {
    [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null || true
    [[ -n $nginx_pid ]] && kill "$nginx_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

wait_for_port() {
    for _ in $(seq 100); do
        if (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; then return 0; fi
        sleep 0.1
    done
    echo "nothing listens on port $1" >&2
    return 1
}

# The app's server: it picks a free port and says which.
"$host_binary" 2>"$work/server.log" &
server_pid=$!
for _ in $(seq 100); do
    grep -q "Server running at" "$work/server.log" && break
    sleep 0.1
done
server_port=$(sed -n 's/^Server running at http:\/\/127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/server.log")
[[ -n $server_port ]] || { cat "$work/server.log" >&2; exit 1; }

# nginx, in the foreground with everything under the temporary folder.
nginx_port=$(free_port)
mkdir -p "$work/nginx/logs"
cat >"$work/nginx/nginx.conf" <<CONF
daemon off;
worker_processes auto;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 1024; }
http {
    access_log off;
    sendfile on;
    tcp_nopush on;
    types { text/javascript js; }
    client_body_temp_path $work/nginx/body;
    proxy_temp_path $work/nginx/proxy;
    fastcgi_temp_path $work/nginx/fastcgi;
    uwsgi_temp_path $work/nginx/uwsgi;
    scgi_temp_path $work/nginx/scgi;
    server {
        listen 127.0.0.1:$nginx_port;
        root $frontend_dir;
        location = /api/device { return 401; }
    }
}
CONF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
nginx_pid=$!
wait_for_port "$nginx_port"

# Both must answer alike before they are compared.
http_get() {  # prints the body, or the status of an error answer
    python3 - "$1" <<'PY'
import sys, urllib.error, urllib.request
try:
    sys.stdout.buffer.write(urllib.request.urlopen(sys.argv[1]).read())
except urllib.error.HTTPError as error:
    print(error.code)
PY
}
for port in "$server_port" "$nginx_port"; do
    cmp -s <(http_get "http://127.0.0.1:$port/app.js") "$frontend_dir/app.js" \
        || { echo "port $port does not serve app.js" >&2; exit 1; }
    [[ $(http_get "http://127.0.0.1:$port/api/device") == 401 ]] \
        || { echo "port $port does not reject /api/device" >&2; exit 1; }
done

# CPU time (clock ticks) used so far by the given processes and their threads.
cpu_ticks() {
    local total=0 pid fields
    for pid in "$@"; do
        read -r -a fields <"/proc/$pid/stat"
        total=$((total + fields[13] + fields[14]))
    done
    echo "$total"
}

# One wrk run; prints "<requests/s> <CPU microseconds per request>" for the serving processes.
measure() {
    local url=$1; shift
    local before after rate
    before=$(cpu_ticks "$@")
    rate=$(wrk -t"$threads" -c"$connections" -d"${seconds}s" "$url" | awk '/^Requests\/sec:/ { print $2 }')
    after=$(cpu_ticks "$@")
    awk -v r="$rate" -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" -v s="$seconds" \
        'BEGIN { printf "%.0f %.1f\n", r, t * 1e6 / hz / (r * s) }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

nginx_pids=("$nginx_pid" $(pgrep -P "$nginx_pid"))
rounds=3
printf '%-16s %15s %13s %7s %18s %16s\n' "request" "gridlark req/s" "nginx req/s" "ratio" "gridlark us/req" "nginx us/req"
for path in /app.js /api/device; do
    : >"$work/ours"; : >"$work/theirs"
    # Alternating rounds, so a burst of load from elsewhere on the machine hits both alike.
    for _ in $(seq "$rounds"); do
        measure "http://127.0.0.1:$server_port$path" "$server_pid" >>"$work/ours"
        measure "http://127.0.0.1:$nginx_port$path" "${nginx_pids[@]}" >>"$work/theirs"
    done
    ours=$(cut -d' ' -f1 "$work/ours" | median)
    theirs=$(cut -d' ' -f1 "$work/theirs" | median)
    ours_cpu=$(cut -d' ' -f2 "$work/ours" | median)
    theirs_cpu=$(cut -d' ' -f2 "$work/theirs" | median)
    ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')
    printf '%-16s %15s %13s %6sx %18s %16s\n' "GET $path" "$ours" "$theirs" "$ratio" "$ours_cpu" "$theirs_cpu"
done
echo "medians of $rounds alternating rounds of ${seconds}s, $connections connections, $threads wrk threads;" \
     "app.js is $(stat -c %s "$frontend_dir/app.js") bytes; load average $(cut -d' ' -f1 /proc/loadavg) on $(nproc) cores"
echo "goal: at least 0.80x nginx"

#!/usr/bin/env bash
# Compares the app's HTTP server with nginx on the same machine, in one run:
#   GET /app.js                 the largest front-end file, served from memory
#   GET /api/device, no token   the router and the token check, rejected with 401
# nginx serves the same app.js from disk and answers /api/device with 401 itself.
# Usage: run_bench.sh <server_bench_host> <frontend dir> [seconds] [connections]
set -euo pipefail

host_binary=$1
frontend_dir=$2
seconds=${3:-10}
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
for port in "$server_port" "$nginx_port"; do
    cmp -s <(curl -s "http://127.0.0.1:$port/app.js") "$frontend_dir/app.js" \
        || { echo "port $port does not serve app.js" >&2; exit 1; }
    [[ $(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/api/device") == 401 ]] \
        || { echo "port $port does not reject /api/device" >&2; exit 1; }
done

requests_per_second() {
    wrk -t"$threads" -c"$connections" -d"${seconds}s" "$1" | awk '/^Requests\/sec:/ { print $2 }'
}

printf '%-22s %14s %14s %8s\n' "request" "gridlark req/s" "nginx req/s" "ratio"
for path in /app.js /api/device; do
    ours=$(requests_per_second "http://127.0.0.1:$server_port$path")
    theirs=$(requests_per_second "http://127.0.0.1:$nginx_port$path")
    ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')
    printf '%-22s %14.0f %14.0f %7sx\n' "GET $path" "$ours" "$theirs" "$ratio"
done
echo "goal: at least 0.80x nginx (app.js is $(stat -c %s "$frontend_dir/app.js") bytes; $connections connections, ${seconds}s each)"

#!/usr/bin/env bash
# Compares the app's HTTP server with nginx on the same machine, in one run:
#   GET /style.css              the largest front-end file, served from memory
#   GET /api/device, no token   the router and the token check, rejected with 401
# then GET /style.css over cleartext HTTP/2 with prior knowledge (h2load, 10 streams per connection):
# ours against nginx's `listen ... http2` without TLS, and ours over HTTP/2 against ours over
# HTTP/1.1 (wrk).
# nginx serves the same style.css from its open-file cache with sendfile, and answers /api/device
# with 401 itself. Each figure comes from several rounds; every round runs wrk once against each
# server, in an order that alternates from round to round, and the min and median are printed.
# Usage: run_bench.sh <server_bench_host> <frontend dir> [seconds] [connections] [rounds]
# Without a connection count, it measures with 32 connections and with 1.
set -euo pipefail

host_binary=$1
frontend_dir=$2
seconds=${3:-2}
connection_counts=(${4:-32 1})
rounds=${5:-5}
python=/usr/bin/python3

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

free_port() { "$python" -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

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

# Both must answer alike before they are compared.
http_get() {  # prints the body, or the status of an error answer
    "$python" - "$1" <<'PY'
import sys, urllib.error, urllib.request
try:
    sys.stdout.buffer.write(urllib.request.urlopen(sys.argv[1]).read())
except urllib.error.HTTPError as error:
    print(error.code)
PY
}

# The app serves the page's files with its settings in place of any @NAME@ placeholders; nginx is given
# that very text to serve.
mkdir -p "$work/root"
chmod 755 "$work"  # nginx's workers run as another user
http_get "http://127.0.0.1:$server_port/style.css" >"$work/root/style.css"
"$python" - "$frontend_dir/style.css" "$work/root/style.css" <<'PY' || { echo "the app does not serve style.css" >&2; exit 1; }
import sys
source = open(sys.argv[1], encoding="utf-8").read().splitlines()
served = open(sys.argv[2], encoding="utf-8").read().splitlines()
placeholder = "@GRIDLARK_"
same = len(source) == len(served) and all(a == b or placeholder in a for a, b in zip(source, served))
sys.exit(0 if same and not any(placeholder in line for line in served) else 1)
PY

# nginx, in the foreground with everything under the temporary folder.
nginx_port=$(free_port)
nginx_h2_port=$(free_port)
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
    open_file_cache max=1000 inactive=60s;
    open_file_cache_valid 60s;
    open_file_cache_min_uses 1;
    open_file_cache_errors on;
    # wrk keeps its connections open; nginx would close each one after 1000 requests.
    keepalive_requests 1000000000;
    types { text/javascript js; }
    client_body_temp_path $work/nginx/body;
    proxy_temp_path $work/nginx/proxy;
    fastcgi_temp_path $work/nginx/fastcgi;
    uwsgi_temp_path $work/nginx/uwsgi;
    scgi_temp_path $work/nginx/scgi;
    server {
        listen 127.0.0.1:$nginx_port;
        root $work/root;
        location = /api/device { return 401; }
    }
    # Without TLS, a port marked http2 speaks only HTTP/2, with prior knowledge.
    server {
        listen 127.0.0.1:$nginx_h2_port http2;
        root $work/root;
    }
}
CONF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
nginx_pid=$!
wait_for_port "$nginx_port"

for port in "$server_port" "$nginx_port"; do
    cmp -s <(http_get "http://127.0.0.1:$port/style.css") "$work/root/style.css" \
        || { echo "port $port does not serve style.css" >&2; exit 1; }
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
    local url=$1 connections=$2 run_seconds=$3; shift 3
    local before after rate
    before=$(cpu_ticks "$@")
    rate=$(wrk -t"$((connections < 2 ? 1 : 2))" -c"$connections" -d"${run_seconds}s" "$url" \
           | awk '/^Requests\/sec:/ { print $2 }')
    after=$(cpu_ticks "$@")
    [[ -n $rate ]] || { echo "wrk measured nothing for $url" >&2; exit 1; }
    awk -v r="$rate" -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" -v s="$run_seconds" \
        'BEGIN { printf "%.0f %.1f\n", r, t * 1e6 / hz / (r * s) }'
}

# The same over HTTP/2, by h2load with 10 concurrent streams on each connection.
measure_h2() {
    local url=$1 connections=$2 run_seconds=$3; shift 3
    local before after rate
    before=$(cpu_ticks "$@")
    rate=$(h2load -t"$((connections < 2 ? 1 : 2))" -c"$connections" -m10 -D"$run_seconds" "$url" \
           | awk '/^finished in/ { print $4 }')
    after=$(cpu_ticks "$@")
    [[ -n $rate ]] || { echo "h2load measured nothing for $url" >&2; exit 1; }
    awk -v r="$rate" -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" -v s="$run_seconds" \
        'BEGIN { printf "%.0f %.1f\n", r, t * 1e6 / hz / (r * s) }'
}

# Reads numbers, one a line; prints "min median max".
summary() { sort -g | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print v[1], m, v[NR] }'; }

nginx_pids=("$nginx_pid" $(pgrep -P "$nginx_pid"))
ours_url="http://127.0.0.1:$server_port"
nginx_url="http://127.0.0.1:$nginx_port"

# One short unrecorded run each, so neither meets the first round cold.
for path in /style.css /api/device; do
    measure "$ours_url$path" 8 1 "$server_pid" >/dev/null
    measure "$nginx_url$path" 8 1 "${nginx_pids[@]}" >/dev/null
done

printf '%-16s %5s   %-27s   %-27s   %-13s   %-15s   %-15s\n' "" "" "gridlark req/s" "nginx req/s" \
    "ratio req/s" "gridlark us/req" "nginx us/req"
printf '%-16s %5s   %8s %8s %8s   %8s %8s %8s   %6s %6s   %7s %7s   %7s %7s\n' "request" "conns" \
    min median max min median max median min min median min median
for path in /style.css /api/device; do
    for connections in "${connection_counts[@]}"; do
        : >"$work/ours"; : >"$work/theirs"
        for round in $(seq "$rounds"); do
            if ((round % 2)); then
                measure "$ours_url$path" "$connections" "$seconds" "$server_pid" >>"$work/ours"
                measure "$nginx_url$path" "$connections" "$seconds" "${nginx_pids[@]}" >>"$work/theirs"
            else
                measure "$nginx_url$path" "$connections" "$seconds" "${nginx_pids[@]}" >>"$work/theirs"
                measure "$ours_url$path" "$connections" "$seconds" "$server_pid" >>"$work/ours"
            fi
        done
        read -r ours_min ours_median ours_max < <(cut -d' ' -f1 "$work/ours" | summary)
        read -r theirs_min theirs_median theirs_max < <(cut -d' ' -f1 "$work/theirs" | summary)
        read -r ours_cpu_min ours_cpu_median _ < <(cut -d' ' -f2 "$work/ours" | summary)
        read -r theirs_cpu_min theirs_cpu_median _ < <(cut -d' ' -f2 "$work/theirs" | summary)
        ratio_median=$(awk -v a="$ours_median" -v b="$theirs_median" 'BEGIN { printf "%.2f", a / b }')
        ratio_min=$(awk -v a="$ours_min" -v b="$theirs_min" 'BEGIN { printf "%.2f", a / b }')
        printf '%-16s %5s   %8.0f %8.0f %8.0f   %8.0f %8.0f %8.0f   %5sx %5sx   %7.1f %7.1f   %7.1f %7.1f\n' \
            "GET $path" "$connections" "$ours_min" "$ours_median" "$ours_max" "$theirs_min" "$theirs_median" \
            "$theirs_max" "$ratio_median" "$ratio_min" "$ours_cpu_min" "$ours_cpu_median" "$theirs_cpu_min" \
            "$theirs_cpu_median"
    done
done
echo "$rounds rounds of ${seconds}s per figure, gridlark and nginx alternating which runs first; wrk with 2 threads" \
     "(1 for one connection); style.css is $(stat -c %s "$work/root/style.css") bytes;" \
     "load average $(cut -d' ' -f1 /proc/loadavg) on $(nproc) cores"
echo "goal: at least 0.80x nginx"

# HTTP/2: both answer alike first.
for url in "$ours_url/style.css" "http://127.0.0.1:$nginx_h2_port/style.css"; do
    cmp -s <(nghttp "$url") "$work/root/style.css" || { echo "$url does not serve style.css over HTTP/2" >&2; exit 1; }
done
echo
printf '%-24s %5s   %-27s   %-27s   %-13s   %-15s   %-15s\n' "GET /style.css" "" "gridlark HTTP/2 req/s" "other req/s" \
    "ratio req/s" "gridlark us/req" "other us/req"
for contender in "nginx HTTP/2" "gridlark HTTP/1.1"; do
    for connections in "${connection_counts[@]}"; do
        : >"$work/ours"; : >"$work/theirs"
        for round in $(seq "$rounds"); do
            ours() { measure_h2 "$ours_url/style.css" "$connections" "$seconds" "$server_pid" >>"$work/ours"; }
            if [[ $contender == nginx* ]]; then
                theirs() { measure_h2 "http://127.0.0.1:$nginx_h2_port/style.css" "$connections" "$seconds" "${nginx_pids[@]}" >>"$work/theirs"; }
            else
                theirs() { measure "$ours_url/style.css" "$connections" "$seconds" "$server_pid" >>"$work/theirs"; }
            fi
            if ((round % 2)); then ours; theirs; else theirs; ours; fi
        done
        read -r ours_min ours_median ours_max < <(cut -d' ' -f1 "$work/ours" | summary)
        read -r theirs_min theirs_median theirs_max < <(cut -d' ' -f1 "$work/theirs" | summary)
        read -r ours_cpu_min ours_cpu_median _ < <(cut -d' ' -f2 "$work/ours" | summary)
        read -r theirs_cpu_min theirs_cpu_median _ < <(cut -d' ' -f2 "$work/theirs" | summary)
        printf '%-24s %5s   %8.0f %8.0f %8.0f   %8.0f %8.0f %8.0f   %5sx %5sx   %7.1f %7.1f   %7.1f %7.1f\n' \
            "vs $contender" "$connections" "$ours_min" "$ours_median" "$ours_max" "$theirs_min" "$theirs_median" \
            "$theirs_max" "$(awk -v a="$ours_median" -v b="$theirs_median" 'BEGIN { printf "%.2f", a / b }')" \
            "$(awk -v a="$ours_min" -v b="$theirs_min" 'BEGIN { printf "%.2f", a / b }')" "$ours_cpu_min" \
            "$ours_cpu_median" "$theirs_cpu_min" "$theirs_cpu_median"
    done
done
echo "goal: HTTP/2 at least 1.00x nginx's HTTP/2, and at least 1.00x our own HTTP/1.1 per request"

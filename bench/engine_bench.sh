#!/usr/bin/env bash
# Download-engine benchmark, run by hand (not a test). Serves a large file from nginx on
# 127.0.0.1 and fetches it with djfetch-get (our engine), aria2c -x16 -s16 and curl -o (for the
# queue scenario: many files, see below): one
# warm-up run per tool (not counted: it fills the page cache), then RUNS rounds in which the
# tools run one after the other. Prints per tool the median wall time, throughput, CPU seconds
# and peak memory, and the median of the per-round ratios ours/aria2c and ours/curl (each from
# runs next to each other, so a slow patch of the machine hits both sides), for:
#   unthrottled  a 1 GiB file, no rate limit
#   throttled    a 256 MiB file, nginx limit_rate 4 MiB/s per connection
#   limited      a 64 MiB file, nginx limit_conn 2 per address (503 past it) and limit_rate
#                4 MiB/s per connection: ours asks for 20 connections, aria2c for 16 (with
#                retries allowed, or its first 503 ends the download)
#   queue        24 files of 16 MiB, nginx limit_rate 1 MiB/s per connection: ours fetches all
#                through one engine and its queue (3 jobs at once, CONNECTIONS each), aria2c
#                with -j 3 -x 16 -s 16 -k 1M -i list, curl one file after the other; the time
#                the connection count allows ours (all bytes at 3 x CONNECTIONS x 1 MiB/s) is
#                printed beside it
# Settings (environment): RUNS (7), SIZE_MIB (1024), THROTTLED_SIZE_MIB (256),
# LIMITED_SIZE_MIB (64), QUEUE_FILES (24), QUEUE_SIZE_MIB (16), CONNECTIONS (20), PORT (18990;
# PORT+1 throttled, PORT+2 limited, PORT+3 queue), THROTTLED_CURL_RUNS (1: curl takes a minute
# there), QUEUE_CURL_RUNS (1: curl takes over six minutes there; 0 for either leaves curl out
# of that scenario), SCENARIOS ("unthrottled throttled limited queue").
# All traffic stays on loopback; nginx is stopped and the scratch folder removed on exit.
set -euo pipefail
cd "$(dirname "$0")/.."

RUNS=${RUNS:-7}
SIZE_MIB=${SIZE_MIB:-1024}
THROTTLED_SIZE_MIB=${THROTTLED_SIZE_MIB:-256}
LIMITED_SIZE_MIB=${LIMITED_SIZE_MIB:-64}
CONNECTIONS=${CONNECTIONS:-20}
PORT=${PORT:-18990}
QUEUE_FILES=${QUEUE_FILES:-24}
QUEUE_SIZE_MIB=${QUEUE_SIZE_MIB:-16}
THROTTLED_CURL_RUNS=${THROTTLED_CURL_RUNS:-1}
QUEUE_CURL_RUNS=${QUEUE_CURL_RUNS:-1}
SCENARIOS=${SCENARIOS:-"unthrottled throttled limited queue"}

# --- what the benchmark needs (Debian packages), installed only when missing
source bench/bench_setup.sh nginx aria2 curl time cmake ninja-build g++ -- djfetch-get

# --- scratch folder and nginx on loopback
work=$(mktemp -d /tmp/djfetch-bench.XXXXXX)
chmod 755 "$work"
mkdir -p "$work/www" "$work/out" "$work/temp"
nginx_pid=""
cleanup() {
  if [[ -n "$nginx_pid" ]]; then
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "Making the test files..."
head -c $((SIZE_MIB << 20)) /dev/urandom >"$work/www/big.bin"
head -c $((THROTTLED_SIZE_MIB << 20)) /dev/urandom >"$work/www/throttled.bin"
head -c $((LIMITED_SIZE_MIB << 20)) /dev/urandom >"$work/www/limited.bin"
mkdir -p "$work/www/queue"
for ((i = 0; i < QUEUE_FILES; i++)); do
  head -c $((QUEUE_SIZE_MIB << 20)) /dev/urandom >"$work/www/queue/q$i.bin"
done
chmod 755 "$work/www/queue"
chmod 644 "$work/www/queue/"*.bin
chmod 644 "$work/www/"*.bin

cat >"$work/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx.pid;
error_log $work/nginx-error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000;
  default_type application/octet-stream;
  client_body_temp_path $work/temp/body;
  proxy_temp_path $work/temp/proxy;
  fastcgi_temp_path $work/temp/fastcgi;
  uwsgi_temp_path $work/temp/uwsgi;
  scgi_temp_path $work/temp/scgi;
  limit_conn_zone \$binary_remote_addr zone=peraddr:1m;
  server { listen 127.0.0.1:$PORT; root $work/www; }
  server { listen 127.0.0.1:$((PORT + 1)); root $work/www; limit_rate 4m; }
  server {
    listen 127.0.0.1:$((PORT + 2)); root $work/www; limit_rate 4m;
    limit_conn peraddr 2; limit_conn_status 503;
  }
  # Smaller sendfile pieces, or a connection gets more than its rate in bursts.
  server {
    listen 127.0.0.1:$((PORT + 3)); root $work/www; limit_rate 1m; sendfile_max_chunk 64k;
  }
}
CONF
nginx -p "$work" -e "$work/nginx-error.log" -c "$work/nginx.conf" &
nginx_pid=$!
for _ in $(seq 50); do
  curl -fsI "http://127.0.0.1:$PORT/big.bin" >/dev/null 2>&1 && break
  sleep 0.1
done

# The queue scenario's files: their names, and aria2c's input list.
queue_names=()
for ((i = 0; i < QUEUE_FILES; i++)); do queue_names+=("q$i.bin"); done
queue_base="http://127.0.0.1:$((PORT + 3))/queue"
for name in "${queue_names[@]}"; do
  printf '%s\n  out=%s\n' "$queue_base/$name" "$name"
done >"$work/queue.list"

# --- one timed run: appends "round wall user sys rss_kib" to $work/<scenario>.<tool>; round 0
# is the warm-up, reported by nobody
run() {
  local scenario=$1 tool=$2 url=$3 source=$4 round=$5
  local out="$work/out/$tool.bin"
  rm -rf "$work/out" && mkdir -p "$work/out"
  local cmd
  if [[ $scenario == queue ]]; then
    case $tool in
      ours) cmd=("$get")
            for name in "${queue_names[@]}"; do cmd+=("$queue_base/$name" "$work/out/$name"); done
            cmd+=("$CONNECTIONS") ;;
      aria2c) cmd=(aria2c -j 3 -x 16 -s 16 -k 1M -q --allow-overwrite=true
                   --auto-file-renaming=false -d "$work/out" -i "$work/queue.list") ;;
      curl) cmd=(bash -c 'base=$1; out=$2; shift 2
                          for name; do curl -fsS -o "$out/$name" "$base/$name" || exit 1; done'
                 curl-each "$queue_base" "$work/out" "${queue_names[@]}") ;;
    esac
  else
  case $tool in
    ours) cmd=("$get" "$url" "$out" "$CONNECTIONS") ;;
    aria2c) cmd=(aria2c -x16 -s16 -q --allow-overwrite=true --auto-file-renaming=false
                 -d "$work/out" -o "$tool.bin")
            if [[ $scenario == limited ]]; then cmd+=(--max-tries=0 --retry-wait=1); fi
            cmd+=("$url") ;;
    curl) cmd=(curl -fsS -o "$out" "$url") ;;
  esac
  fi
  # A failed run or a wrong file is counted and reported, not timed.
  if ! /usr/bin/time -f '%e %U %S %M' -o "$work/time" "${cmd[@]}" >"$work/stdout" 2>&1; then
    echo "  $tool failed: $(tail -n 2 "$work/stdout" | tr '\n' ' ')" >&2
    echo "$round" >>"$work/$scenario.$tool.failed"
    return 0
  fi
  if ! same_files "$scenario" "$out" "$source"; then
    echo "  $tool wrote a file that differs from the served one" >&2
    echo "$round" >>"$work/$scenario.$tool.failed"
    return 0
  fi
  echo "$round $(tail -n 1 "$work/time")" >>"$work/$scenario.$tool"
  printf '  %-7s %s%s\n' "$tool" "$(tail -n 1 "$work/time")" "$( ((round)) || echo ' (warm-up)')"
}

# Every file the run wrote equals the served one.
same_files() {
  local scenario=$1 out=$2 source=$3
  if [[ $scenario != queue ]]; then
    cmp -s "$out" "$source"
    return
  fi
  for name in "${queue_names[@]}"; do
    cmp -s "$work/out/$name" "$work/www/queue/$name" || return 1
  done
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

report() {
  local scenario=$1 size_mib=$2
  echo
  echo "== $scenario: $size_mib MiB, $CONNECTIONS connections for ours (medians of $RUNS runs after a warm-up)"
  if [[ $scenario == queue ]]; then
    awk -v s="$size_mib" -v c="$CONNECTIONS" -v n="$QUEUE_FILES" 'BEGIN {
      printf "%d files; at 1 MiB/s per connection, 3 jobs x %d connections allow %.2f s\n", n, c, s / (3 * c) }'
  fi
  printf '%-8s %9s %11s %9s %12s %12s\n' tool "wall s" "MiB/s" "CPU s" "CPU s/GiB" "peak MB"
  for tool in ours aria2c curl; do
    local file="$work/$scenario.$tool"
    [[ -s $file ]] || continue
    local wall cpu rss rate
    wall=$(awk '$1 > 0 { print $2 }' "$file" | median)
    cpu=$(awk '$1 > 0 { print $3 + $4 }' "$file" | median)
    rss=$(awk 'BEGIN { m = 0 } $1 > 0 { if ($5 > m) m = $5 } END { print m }' "$file")
    rate=$(awk -v s="$size_mib" -v w="$wall" 'BEGIN { printf "%.1f", s / w }')
    awk -v t="$tool" -v w="$wall" -v r="$rate" -v c="$cpu" -v s="$size_mib" -v m="$rss" \
      'BEGIN { printf "%-8s %9.2f %11s %9.2f %12.2f %12.1f\n", t, w, r, c, c * 1024 / s, m / 1024 }'
  done
  for tool in ours aria2c curl; do
    if [[ -s "$work/$scenario.$tool.failed" ]]; then
      echo "$tool failed in rounds: $(tr '\n' ' ' <"$work/$scenario.$tool.failed")"
    fi
  done
  # Throughput ratio per round (the other's wall time over ours), then their median.
  for other in aria2c curl; do
    [[ -s "$work/$scenario.$other" ]] || continue
    local ratio count
    ratio=$(join <(awk '$1 > 0 { print $1, $2 }' "$work/$scenario.ours" | sort -k1,1) \
                 <(awk '$1 > 0 { print $1, $2 }' "$work/$scenario.$other" | sort -k1,1) |
            awk '{ print $3 / $2 }' | median)
    count=$(join <(awk '$1 > 0 { print $1 }' "$work/$scenario.ours" | sort) \
                 <(awk '$1 > 0 { print $1 }' "$work/$scenario.$other" | sort) | wc -l)
    printf 'throughput ours/%s: %.2f (median of %d rounds)\n' "$other" "$ratio" "$count"
  done
}

for scenario in $SCENARIOS; do
  case $scenario in
    unthrottled) url="http://127.0.0.1:$PORT/big.bin"; source="$work/www/big.bin"
                 curl_runs=$RUNS ;;
    throttled) url="http://127.0.0.1:$((PORT + 1))/throttled.bin"; source="$work/www/throttled.bin"
               curl_runs=$THROTTLED_CURL_RUNS ;;
    limited) url="http://127.0.0.1:$((PORT + 2))/limited.bin"; source="$work/www/limited.bin"
             curl_runs=$RUNS ;;
    queue) url=$queue_base; source="$work/www/queue"; curl_runs=$QUEUE_CURL_RUNS ;;
    *) echo "unknown scenario $scenario" >&2; exit 2 ;;
  esac
  echo "== $scenario runs (wall user sys rss_kib)"
  for ((i = 0; i <= RUNS; i++)); do
    run "$scenario" ours "$url" "$source" "$i"
    run "$scenario" aria2c "$url" "$source" "$i"
    if ((curl_runs > 0 && i <= curl_runs)); then run "$scenario" curl "$url" "$source" "$i"; fi
  done
done

for scenario in $SCENARIOS; do
  case $scenario in
    unthrottled) report unthrottled "$SIZE_MIB" ;;
    throttled) report throttled "$THROTTLED_SIZE_MIB" ;;
    limited) report limited "$LIMITED_SIZE_MIB" ;;
    queue) report queue $((QUEUE_FILES * QUEUE_SIZE_MIB)) ;;
  esac
done

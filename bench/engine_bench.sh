#!/usr/bin/env bash
# Download-engine benchmark, run by hand (not a test). Serves a large file from nginx on
# 127.0.0.1 and fetches it, runs alternating, with djfetch-get (our engine), aria2c -x16 -s16
# and curl -o. Prints the median wall time, throughput, CPU seconds, peak memory and the
# ratios ours/aria2c and ours/curl for two scenarios:
#   unthrottled  a 1 GiB file, no rate limit
#   throttled    a 256 MiB file, nginx limit_rate 4 MiB/s per connection
# Settings (environment): RUNS (3), SIZE_MIB (1024), THROTTLED_SIZE_MIB (256), CONNECTIONS (20),
# PORT (18990; PORT+1 is the throttled server), THROTTLED_CURL_RUNS (1: curl takes a minute
# there), SCENARIOS ("unthrottled throttled").
# All traffic stays on loopback; nginx is stopped and the scratch folder removed on exit.
set -euo pipefail
cd "$(dirname "$0")/.."

RUNS=${RUNS:-3}
SIZE_MIB=${SIZE_MIB:-1024}
THROTTLED_SIZE_MIB=${THROTTLED_SIZE_MIB:-256}
CONNECTIONS=${CONNECTIONS:-20}
PORT=${PORT:-18990}
THROTTLED_CURL_RUNS=${THROTTLED_CURL_RUNS:-1}
SCENARIOS=${SCENARIOS:-"unthrottled throttled"}

# --- what the benchmark needs (Debian packages), installed only when missing
missing=()
for p in nginx aria2 curl time cmake ninja-build g++; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
scripts/setup

# --- our driver, built as the program is (-O2)
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDJFETCH_BUILD_UI=OFF \
  -DDJFETCH_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench --target djfetch-get | tail -n 1
get=$PWD/build-bench/bin/djfetch-get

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
  server { listen 127.0.0.1:$PORT; root $work/www; }
  server { listen 127.0.0.1:$((PORT + 1)); root $work/www; limit_rate 4m; }
}
CONF
nginx -p "$work" -e "$work/nginx-error.log" -c "$work/nginx.conf" &
nginx_pid=$!
for _ in $(seq 50); do
  curl -fsI "http://127.0.0.1:$PORT/big.bin" >/dev/null 2>&1 && break
  sleep 0.1
done

# --- one timed run: appends "wall user sys rss_kib" to $work/<scenario>.<tool>
run() {
  local scenario=$1 tool=$2 url=$3 source=$4
  local out="$work/out/$tool.bin"
  rm -rf "$work/out" && mkdir -p "$work/out"
  local cmd
  case $tool in
    ours) cmd=("$get" "$url" "$out" "$CONNECTIONS") ;;
    aria2c) cmd=(aria2c -x16 -s16 -q --allow-overwrite=true --auto-file-renaming=false
                 -d "$work/out" -o "$tool.bin" "$url") ;;
    curl) cmd=(curl -fsS -o "$out" "$url") ;;
  esac
  if ! /usr/bin/time -f '%e %U %S %M' -o "$work/time" "${cmd[@]}" >"$work/stdout" 2>&1; then
    echo "  $tool failed:" >&2; cat "$work/stdout" >&2; exit 1
  fi
  if ! cmp -s "$out" "$source"; then
    echo "  $tool wrote a file that differs from the served one" >&2; exit 1
  fi
  tail -n 1 "$work/time" >>"$work/$scenario.$tool"
  printf '  %-7s %s\n' "$tool" "$(tail -n 1 "$work/time")"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

report() {
  local scenario=$1 size_mib=$2
  echo
  echo "== $scenario: $size_mib MiB, $CONNECTIONS connections for ours (wall, CPU: medians)"
  printf '%-8s %9s %11s %9s %12s %12s\n' tool "wall s" "MiB/s" "CPU s" "CPU s/GiB" "peak MB"
  declare -gA rate
  for tool in ours aria2c curl; do
    local file="$work/$scenario.$tool"
    [[ -s $file ]] || continue
    local wall cpu rss
    wall=$(awk '{ print $1 }' "$file" | median)
    cpu=$(awk '{ print $2 + $3 }' "$file" | median)
    rss=$(awk 'BEGIN { m = 0 } { if ($4 > m) m = $4 } END { print m }' "$file")
    rate[$tool]=$(awk -v s="$size_mib" -v w="$wall" 'BEGIN { printf "%.1f", s / w }')
    awk -v t="$tool" -v w="$wall" -v r="${rate[$tool]}" -v c="$cpu" -v s="$size_mib" -v m="$rss" \
      'BEGIN { printf "%-8s %9.2f %11s %9.2f %12.2f %12.1f\n", t, w, r, c, c * 1024 / s, m / 1024 }'
  done
  for other in aria2c curl; do
    [[ -n "${rate[$other]:-}" ]] || continue
    awk -v a="${rate[ours]}" -v b="${rate[$other]}" -v o="$other" \
      'BEGIN { printf "throughput ours/%s: %.2f\n", o, a / b }'
  done
}

for scenario in $SCENARIOS; do
  case $scenario in
    unthrottled) url="http://127.0.0.1:$PORT/big.bin"; source="$work/www/big.bin"
                 size=$SIZE_MIB; curl_runs=$RUNS ;;
    throttled) url="http://127.0.0.1:$((PORT + 1))/throttled.bin"; source="$work/www/throttled.bin"
               size=$THROTTLED_SIZE_MIB; curl_runs=$THROTTLED_CURL_RUNS ;;
    *) echo "unknown scenario $scenario" >&2; exit 2 ;;
  esac
  echo "== $scenario runs"
  for ((i = 1; i <= RUNS; i++)); do
    run "$scenario" ours "$url" "$source"
    run "$scenario" aria2c "$url" "$source"
    if ((i <= curl_runs)); then run "$scenario" curl "$url" "$source"; fi
  done
done

for scenario in $SCENARIOS; do
  case $scenario in
    unthrottled) report unthrottled "$SIZE_MIB" ;;
    throttled) report throttled "$THROTTLED_SIZE_MIB" ;;
  esac
done

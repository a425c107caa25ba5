#!/usr/bin/env bash
# The engine when the network goes away, run by hand as root (not a test). Everything runs in a
# private network namespace (the script enters one with `unshare -n`), where taking the loopback
# link down takes the whole network away: open connections stall and new ones go unanswered.
# Our engine (build-bench/bin/djfetch-get) against aria2c, RUNS rounds alternating the two:
#   outage N   a batch of 9 files of 16 MiB from nginx at 1 MiB/s per connection, 4 connections
#              a file (ours: 3 jobs at once; aria2c -j 3 -x 4 -s 4 -k 1M --max-tries=0), the
#              link taken down 5 s in and up again N s later (OUTAGES, "20 120" by default; 600
#              for ten minutes). Per run: wall time, its excess over the ideal (144 MiB at
#              12 MiB/s = 12 s) plus the outage, files whole, and the bytes nginx sent beyond the
#              batch's 144 MiB (served twice, or sent into the dead link).
#   stop N     one 16 MiB file, 4 connections at 1 MiB/s each; the downloader is stopped
#              (SIGSTOP) 3 s in for N s (STOPS, "60" by default; 600 for ten minutes) while
#              nginx drops its silent connections (send_timeout 5s), then continued (SIGCONT):
#              whole or not, and the wall time.
# Settings (environment): RUNS (3), OUTAGES ("20 120"), STOPS ("60"), PORT (18950).
# Debian packages it installs when missing: nginx, aria2, iproute2, curl, time.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ -z "${DJFETCH_NETNS:-}" ]]; then
  [[ $(id -u) == 0 ]] || { echo "run as root: it needs a network namespace of its own" >&2; exit 1; }
  source bench/bench_setup.sh nginx aria2 iproute2 curl time cmake ninja-build g++ -- djfetch-get
  exec env DJFETCH_NETNS=1 unshare -n "$0" "$@"
fi

RUNS=${RUNS:-3}
OUTAGES=${OUTAGES:-"20 120"}
STOPS=${STOPS:-"60"}
PORT=${PORT:-18950}
FILES=9
get=$PWD/build-bench/bin/djfetch-get

source bench/nginx_conf.sh
ip link set lo up
work=$(mktemp -d /tmp/djfetch-network-bench.XXXXXX)
chmod 755 "$work"
mkdir -p "$work/www" "$work/out" "$work/temp"
nginx_pid=""
cleanup() {
  ip link set lo up || true
  if [[ -n "$nginx_pid" ]]; then
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

for ((i = 0; i < FILES; i++)); do head -c $((16 << 20)) /dev/urandom >"$work/www/f$i.bin"; done
chmod 644 "$work/www/"*.bin
nginx_conf "$work" >"$work/nginx.conf" <<CONF
  log_format sent '\$bytes_sent';
  access_log $work/access.log sent;
  # Smaller sendfile pieces, or a connection gets more than its rate in bursts; a client that
  # reads nothing for 5 s loses its connection.
  server {
    listen 127.0.0.1:$PORT; root $work/www; limit_rate 1m; sendfile_max_chunk 64k;
    send_timeout 5s;
  }
CONF
nginx -p "$work" -e "$work/nginx-error.log" -c "$work/nginx.conf" &
nginx_pid=$!
for _ in $(seq 50); do
  curl -fsI "http://127.0.0.1:$PORT/f0.bin" >/dev/null 2>&1 && break
  sleep 0.1
done
base="http://127.0.0.1:$PORT"
for ((i = 0; i < FILES; i++)); do printf '%s/f%d.bin\n  out=f%d.bin\n' "$base" "$i" "$i"; done >"$work/list"

# The command for `tool` fetching the first `count` files into $work/out.
command_for() {
  local tool=$1 count=$2
  if [[ $tool == ours ]]; then
    cmd=("$get")
    for ((i = 0; i < count; i++)); do cmd+=("$base/f$i.bin" "$work/out/f$i.bin"); done
    cmd+=(4)
  else
    head -n $((2 * count)) "$work/list" >"$work/list.now"
    cmd=(aria2c -j 3 -x 4 -s 4 -k 1M -q --max-tries=0 --retry-wait=1 --allow-overwrite=true
         --auto-file-renaming=false -d "$work/out" -i "$work/list.now")
  fi
}

whole_files() {
  local count=$1 whole=0
  for ((i = 0; i < count; i++)); do
    cmp -s "$work/out/f$i.bin" "$work/www/f$i.bin" && whole=$((whole + 1))
  done
  echo "$whole"
}

sent_mib() {
  sleep 1  # nginx logs a request once its connection is done with it
  awk '{ s += $1 } END { printf "%.1f", s / 1048576 }' "$work/access.log"
}

# One outage run: prints "tool wall excess whole extra_mib".
outage_run() {
  local tool=$1 outage=$2
  rm -rf "$work/out" && mkdir -p "$work/out"
  : >"$work/access.log"
  kill -USR1 "$nginx_pid"  # reopen the log
  command_for "$tool" "$FILES"
  local start end
  start=$(date +%s.%N)
  "${cmd[@]}" >"$work/stdout" 2>&1 &
  local pid=$!
  sleep 5
  ip link set lo down
  sleep "$outage"
  ip link set lo up
  wait "$pid" || true
  end=$(date +%s.%N)
  local whole sent
  whole=$(whole_files "$FILES")
  sent=$(sent_mib)
  awk -v t="$tool" -v s="$start" -v e="$end" -v o="$outage" -v w="$whole" -v m="$sent" -v n="$FILES" \
    'BEGIN { printf "%-7s %8.1f %+8.1f %5d/%d %10.1f\n", t, e - s, e - s - 12 - o, w, n, m - 16 * n }'
}

# One stop run: prints "tool wall whole".
stop_run() {
  local tool=$1 stop=$2
  rm -rf "$work/out" && mkdir -p "$work/out"
  command_for "$tool" 1
  local start end
  start=$(date +%s.%N)
  "${cmd[@]}" >"$work/stdout" 2>&1 &
  local pid=$!
  sleep 3
  kill -STOP "$pid"
  sleep "$stop"
  kill -CONT "$pid"
  wait "$pid" || true
  end=$(date +%s.%N)
  awk -v t="$tool" -v s="$start" -v e="$end" -v w="$(whole_files 1)" \
    'BEGIN { printf "%-7s %8.1f %5d/1\n", t, e - s, w }'
}

for outage in $OUTAGES; do
  echo "== outage of $outage s: 9 x 16 MiB, 4 connections each at 1 MiB/s (ideal 12 s + $outage s)"
  printf '%-7s %8s %8s %7s %10s\n' tool "wall s" "excess" whole "extra MiB"
  for ((round = 1; round <= RUNS; round++)); do
    outage_run ours "$outage"
    outage_run aria2c "$outage"
  done
done
for stop in $STOPS; do
  echo "== stopped for $stop s: 16 MiB, 4 connections at 1 MiB/s, nginx drops silent ones after 5 s"
  printf '%-7s %8s %7s\n' tool "wall s" whole
  for ((round = 1; round <= RUNS; round++)); do
    stop_run ours "$stop"
    stop_run aria2c "$stop"
  done
done

#!/usr/bin/env bash
# Download-engine benchmark on a host that caps the connections it keeps open for a client,
# run by hand (not a test). bench/cap_relay.cpp stands in front of nginx (1 MiB/s per
# connection, no limit of its own) and counts every open TCP connection, idle kept-alive ones
# too; one past the cap has its request answered with 503 (or 429 + Retry-After) and is closed.
# Our engine (build-bench/bin/djfetch-get) alternates with aria2c: a warm-up round, then RUNS
# rounds; per tool the median wall time, the connections open on average (from the first to
# the last) and the refusals, and the median of the per-round ratios ours/aria2c.
# Rows (ROWS):
#   cap8      40 x 4 MiB, cap 8, 503                          ideal 20 s
#   cap4      40 x 4 MiB, cap 4, 503                          ideal 40 s
#   cap8-429  40 x 4 MiB, cap 8, 429 + Retry-After: 1         ideal 20 s
#   cap8to16  40 x 4 MiB, cap 8 raised to 16 after 10 s, 503  ideal 15 s
#   song      one 5 MiB song from a host of 4 (503): ours with 20 connections against ours
#             with 4 (and aria2c -x16 -s16 -k1M)              ideal 1.25 s
# Batches: ours through one engine (3 jobs at once, 20 connections each), aria2c -j3 -x16 -s16
# -k1M (retrying refusals every second). Settings (environment): RUNS (7), ROWS ("cap8 cap4
# cap8-429 cap8to16 song"), DELAY_MS (0: each request and refusal waits this long at the
# relay; the song row always uses 100), PORT (18990; PORT and PORT+1 used).
# Needs nginx and aria2 (installed by bench_setup.sh when missing). All traffic stays on
# loopback; the servers are stopped and the scratch folder removed on exit.
set -euo pipefail
cd "$(dirname "$0")/.."

RUNS=${RUNS:-7}
ROWS=${ROWS:-"cap8 cap4 cap8-429 cap8to16 song"}
DELAY_MS=${DELAY_MS:-0}
PORT=${PORT:-18990}
BATCH_FILES=40

source bench/bench_setup.sh nginx aria2 time python3 cmake ninja-build g++ -- djfetch-get djfetch-cap-relay
source bench/nginx_conf.sh
relay_bin=$PWD/build-bench/bin/djfetch-cap-relay

work=$(mktemp -d /tmp/djfetch-cap-bench.XXXXXX)
chmod 755 "$work"
mkdir -p "$work/www/batch" "$work/out" "$work/temp"
pids=()
relay_pid=
cleanup() {
  [[ -n $relay_pid ]] && kill "$relay_pid" 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

for ((i = 0; i < BATCH_FILES; i++)); do head -c $((4 << 20)) /dev/urandom >"$work/www/batch/b$i.bin"; done
head -c $((5 << 20)) /dev/urandom >"$work/www/song.bin"
chmod -R a+rX "$work/www"
backend=$((PORT + 1))
nginx_conf "$work" >"$work/nginx.conf" <<CONF
  access_log off;
  server { listen 127.0.0.1:$backend; root $work/www; limit_rate 1m; sendfile_max_chunk 64k; }
CONF
nginx -p "$work" -e "$work/nginx-error.log" -c "$work/nginx.conf" &
pids+=($!)
for _ in $(seq 100); do curl -fsI "http://127.0.0.1:$backend/song.bin" >/dev/null 2>&1 && break; sleep 0.1; done

base="http://127.0.0.1:$PORT"
batch_names=()
for ((i = 0; i < BATCH_FILES; i++)); do
  batch_names+=("b$i.bin")
  printf '%s\n  out=%s\n' "$base/batch/b$i.bin" "b$i.bin"
done >"$work/batch.list"

# The relay for one run of `row`: started fresh, so a raised cap counts from the run's start.
start_relay() {
  local row=$1 delay=$DELAY_MS args
  case $row in
    cap8) args=(8 503 -1) ;;
    cap4) args=(4 503 -1) ;;
    cap8-429) args=(8 429 1) ;;
    cap8to16) args=(8 503 -1) ;;
    song) args=(4 503 -1); delay=100 ;;
  esac
  args+=("$delay")
  [[ $row == cap8to16 ]] && args+=(16 10)
  "$relay_bin" "$PORT" "$backend" "${args[@]}" >"$work/relay.out" &
  relay_pid=$!
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null && break
    sleep 0.02
  done
}

stop_relay() {
  kill "$relay_pid"
  wait "$relay_pid" || true
  relay_pid=
}

# One timed run: appends "round wall mean_open peak refusals" to $work/<row>.<tool>.
run() {
  local row=$1 tool=$2 round=$3 cmd=()
  rm -rf "$work/out" && mkdir -p "$work/out"
  case $row:$tool in
    song:ours20) cmd=("$get" "$base/song.bin" "$work/out/song.bin" 20) ;;
    song:ours4) cmd=("$get" "$base/song.bin" "$work/out/song.bin" 4) ;;
    song:aria2c) cmd=(aria2c -x16 -s16 -k1M -q --max-tries=0 --retry-wait=1 --allow-overwrite=true
                      --auto-file-renaming=false -d "$work/out" -o song.bin "$base/song.bin") ;;
    *:ours) cmd=("$get")
            for name in "${batch_names[@]}"; do cmd+=("$base/batch/$name" "$work/out/$name"); done
            cmd+=(20) ;;
    *:aria2c) cmd=(aria2c -j3 -x16 -s16 -k1M -q --max-tries=0 --retry-wait=1
                   --allow-overwrite=true --auto-file-renaming=false -d "$work/out"
                   -i "$work/batch.list") ;;
  esac
  start_relay "$row"
  local ok=1
  /usr/bin/time -f '%e' -o "$work/time" "${cmd[@]}" >"$work/stdout" 2>&1 || ok=0
  stop_relay
  local stats
  stats=$(cat "$work/relay.out")
  if ((ok)); then
    if [[ $row == song ]]; then
      cmp -s "$work/out/song.bin" "$work/www/song.bin" || ok=0
    else
      for name in "${batch_names[@]}"; do cmp -s "$work/out/$name" "$work/www/batch/$name" || ok=0; done
    fi
  fi
  if ((!ok)); then
    echo "  $tool failed or wrote another file: $(tail -n 2 "$work/stdout" | tr '\n' ' ')" >&2
    echo "$round" >>"$work/$row.$tool.failed"
    return 0
  fi
  echo "$round $(tail -n 1 "$work/time") $stats" >>"$work/$row.$tool"
  printf '  %-7s %6.2f s  open %s  peak %s  refused %s%s\n' "$tool" "$(tail -n 1 "$work/time")" \
    $stats "$( ((round)) || echo ' (warm-up)')"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

report() {
  local row=$1 ideal=$2 reference=$3
  shift 3
  echo
  echo "== $row (delay ${DELAY_MS} ms; song: 100 ms), ideal $ideal s: medians of $RUNS rounds after a warm-up"
  printf '%-8s %9s %9s %7s %9s %9s\n' tool "wall s" "x ideal" "open" "peak" "refused"
  for tool in "$@"; do
    local file="$work/$row.$tool"
    [[ -s $file ]] || continue
    local wall open peak refused
    wall=$(awk '$1 > 0 { print $2 }' "$file" | median)
    open=$(awk '$1 > 0 { print $3 }' "$file" | median)
    peak=$(awk '$1 > 0 { print $4 }' "$file" | median)
    refused=$(awk '$1 > 0 { print $5 }' "$file" | median)
    awk -v t="$tool" -v w="$wall" -v i="$ideal" -v o="$open" -v p="$peak" -v r="$refused" \
      'BEGIN { printf "%-8s %9.2f %9.2f %7.2f %9s %9s\n", t, w, w / i, o, p, r }'
    [[ -s "$file.failed" ]] && echo "$tool failed in rounds: $(tr '\n' ' ' <"$file.failed")"
  done
  for tool in "$@"; do
    [[ $tool == "$reference" ]] && continue
    [[ -s "$work/$row.$tool" && -s "$work/$row.$reference" ]] || continue
    local ratios
    ratios=$(join <(awk '$1 > 0 { print $1, $2 }' "$work/$row.$tool" | sort -k1,1) \
                  <(awk '$1 > 0 { print $1, $2 }' "$work/$row.$reference" | sort -k1,1) |
             awk '{ printf "%.2f\n", $2 / $3 }')
    printf 'wall time %s/%s: median %.3f of per-round ratios %s\n' "$tool" "$reference" \
      "$(echo "$ratios" | median)" "$(echo "$ratios" | sort -g | tr '\n' ' ')"
  done
}

for row in $ROWS; do
  echo "== $row runs (wall, connections open on average, peak, refusals)"
  tools=(ours aria2c)
  [[ $row == song ]] && tools=(ours20 ours4 aria2c)
  for ((i = 0; i <= RUNS; i++)); do
    for tool in "${tools[@]}"; do run "$row" "$tool" "$i"; done
  done
done
for row in $ROWS; do
  case $row in
    cap8 | cap8-429) report "$row" 20 aria2c ours aria2c ;;
    cap4) report "$row" 40 aria2c ours aria2c ;;
    cap8to16) report "$row" 15 aria2c ours aria2c ;;
    song) report "$row" 1.25 ours4 ours20 ours4 aria2c ;;
  esac
done

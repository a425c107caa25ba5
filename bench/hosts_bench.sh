#!/usr/bin/env bash
# Download-engine benchmark on media hosts as they are met in the wild, run by hand (not a test):
# our engine (build-bench/bin/djfetch-get) against aria2c and curl, a warm-up run per tool, then
# RUNS rounds in which the tools run one after the other; per tool the median wall time, CPU
# seconds (user + sys) and CPU seconds per GiB, and the median of the per-round ratios ours/other
# of the wall times (each from runs next to each other). Scenarios (SCENARIOS):
#   song     a 5 MiB file over https from the demo site's https media host (a certificate from
#            an authority made for the run): ours with 20 connections, aria2c -x16 -s16, curl
#   big      1 GiB over https from the same host: ours with 16 connections, aria2c -x16 -s16, curl
#   batch    40 files of 4 MiB from an nginx that serves 8 connections per address (503 past
#            them) at 1 MiB/s each: ours through one engine (3 jobs at once, 20 connections
#            each), aria2c -j 3 -x 16 -s 16 -k 1M (retrying 503s); also the 503s per run
#   whole    16 MiB from bench/slow_server.py whole-first: every answer 50 ms late, 2 MiB/s per
#            connection, a request for bytes=0- answered 200 with the whole body: ours with 16
#            connections, aria2c -x16 -s16 -k 1M
# Settings (environment): RUNS (7), SCENARIOS ("song big batch whole"), PORT (18970; up to
# PORT+4 used), BIG_MIB (1024).
# All traffic stays on loopback; the servers are stopped and the scratch folder removed on exit.
set -euo pipefail
cd "$(dirname "$0")/.."

RUNS=${RUNS:-7}
SCENARIOS=${SCENARIOS:-"song big batch whole"}
PORT=${PORT:-18970}
BIG_MIB=${BIG_MIB:-1024}
BATCH_FILES=40

source bench/bench_setup.sh nginx aria2 curl time openssl python3 cmake ninja-build g++ -- djfetch-get djfetch-demo-site

work=$(mktemp -d /tmp/djfetch-hosts-bench.XXXXXX)
chmod 755 "$work"
mkdir -p "$work/www/batch" "$work/out" "$work/temp"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# --- an authority for the run and a certificate for 127.0.0.1 from it
openssl req -x509 -new -nodes -newkey ec -pkeyopt ec_paramgen_curve:P-256 -days 2 \
  -subj "/CN=djfetch bench authority" -keyout "$work/ca.key" -out "$work/ca.pem" 2>/dev/null
openssl req -new -nodes -newkey ec -pkeyopt ec_paramgen_curve:P-256 -subj "/CN=127.0.0.1" \
  -keyout "$work/host.key" -out "$work/host.csr" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' \
  >"$work/host.ext"
openssl x509 -req -in "$work/host.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" \
  -CAcreateserial -days 2 -extfile "$work/host.ext" -out "$work/host.pem" 2>/dev/null

# --- servers: the demo site (https media host), nginx for the batch, the whole-first server
build-bench/bin/djfetch-demo-site --port "$PORT" --media-port $((PORT + 1)) \
  --media-cert "$work/host.pem" --media-key "$work/host.key" >/dev/null &
pids+=($!)
for ((i = 0; i < BATCH_FILES; i++)); do head -c $((4 << 20)) /dev/urandom >"$work/www/batch/b$i.bin"; done
chmod -R a+rX "$work/www"
cat >"$work/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx.pid;
error_log $work/nginx-error.log warn;
events { worker_connections 1024; }
http {
  access_log $work/access.log;
  sendfile on;
  keepalive_requests 100000;
  default_type application/octet-stream;
  client_body_temp_path $work/temp/body;
  proxy_temp_path $work/temp/proxy;
  fastcgi_temp_path $work/temp/fastcgi;
  uwsgi_temp_path $work/temp/uwsgi;
  scgi_temp_path $work/temp/scgi;
  limit_conn_zone \$binary_remote_addr zone=peraddr:1m;
  server {
    listen 127.0.0.1:$((PORT + 2)); root $work/www; limit_rate 1m; sendfile_max_chunk 64k;
    limit_conn peraddr 8; limit_conn_status 503;
  }
}
CONF
nginx -p "$work" -e "$work/nginx-error.log" -c "$work/nginx.conf" &
pids+=($!)
python3 bench/slow_server.py $((PORT + 3)) 16 whole-first 50 2048 &
pids+=($!)
song_url="https://127.0.0.1:$((PORT + 1))/djmusic/gen/$((5 << 20)).bin"
big_url="https://127.0.0.1:$((PORT + 1))/djmusic/gen/$((BIG_MIB << 20)).bin"
whole_url="http://127.0.0.1:$((PORT + 3))/file.bin"
batch_base="http://127.0.0.1:$((PORT + 2))/batch"
for _ in $(seq 100); do
  curl -fsI --cacert "$work/ca.pem" "$song_url" >/dev/null 2>&1 &&
    curl -fsI "$batch_base/b0.bin" >/dev/null 2>&1 && curl -fsI "$whole_url" >/dev/null 2>&1 && break
  sleep 0.1
done
batch_names=()
for ((i = 0; i < BATCH_FILES; i++)); do
  batch_names+=("b$i.bin")
  printf '%s\n  out=%s\n' "$batch_base/b$i.bin" "b$i.bin"
done >"$work/batch.list"

# The reference bytes of the generated files and the whole-first file, fetched once by curl.
curl -fsS --cacert "$work/ca.pem" -o "$work/song.ref" "$song_url"
curl -fsS -o "$work/whole.ref" "$whole_url"
if [[ " $SCENARIOS " == *" big "* ]]; then
  curl -fsS --cacert "$work/ca.pem" -o "$work/big.ref" "$big_url"
fi

# --- one timed run: appends "round wall user sys rss_kib refused" to $work/<scenario>.<tool>
run() {
  local scenario=$1 tool=$2 round=$3
  rm -rf "$work/out" && mkdir -p "$work/out"
  local out="$work/out/$tool.bin" url cmd=() ref
  case $scenario in
    song) url=$song_url; ref=$work/song.ref ;;
    big) url=$big_url; ref=$work/big.ref ;;
    whole) url=$whole_url; ref=$work/whole.ref ;;
  esac
  case $scenario:$tool in
    song:ours) cmd=("$get" --ca-file "$work/ca.pem" "$url" "$out" 20) ;;
    big:ours) cmd=("$get" --ca-file "$work/ca.pem" "$url" "$out" 16) ;;
    whole:ours) cmd=("$get" "$url" "$out" 16) ;;
    song:aria2c | big:aria2c | whole:aria2c)
      cmd=(aria2c -x16 -s16 -q --allow-overwrite=true --auto-file-renaming=false
           --ca-certificate="$work/ca.pem" -d "$work/out" -o "$tool.bin")
      # Below 40 MiB aria2c splits nothing unless told to: for the 16 MiB it is.
      [[ $scenario == whole ]] && cmd+=(-k 1M)
      cmd+=("$url") ;;
    song:curl | big:curl) cmd=(curl -fsS --cacert "$work/ca.pem" -o "$out" "$url") ;;
    batch:ours) cmd=("$get")
                for name in "${batch_names[@]}"; do cmd+=("$batch_base/$name" "$work/out/$name"); done
                cmd+=(20) ;;
    batch:aria2c) cmd=(aria2c -j 3 -x 16 -s 16 -k 1M -q --max-tries=0 --retry-wait=1
                       --allow-overwrite=true --auto-file-renaming=false -d "$work/out"
                       -i "$work/batch.list") ;;
  esac
  local before after
  before=$(grep -c '" 503 ' "$work/access.log" 2>/dev/null || true)
  if ! /usr/bin/time -f '%e %U %S %M' -o "$work/time" "${cmd[@]}" >"$work/stdout" 2>&1; then
    echo "  $tool failed: $(tail -n 2 "$work/stdout" | tr '\n' ' ')" >&2
    echo "$round" >>"$work/$scenario.$tool.failed"
    return 0
  fi
  after=$(grep -c '" 503 ' "$work/access.log" 2>/dev/null || true)
  local same=1
  if [[ $scenario == batch ]]; then
    for name in "${batch_names[@]}"; do cmp -s "$work/out/$name" "$work/www/batch/$name" || same=0; done
  else
    cmp -s "$out" "$ref" || same=0
  fi
  if ((!same)); then
    echo "  $tool wrote a file that differs from the served one" >&2
    echo "$round" >>"$work/$scenario.$tool.failed"
    return 0
  fi
  echo "$round $(tail -n 1 "$work/time") $((after - before))" >>"$work/$scenario.$tool"
  printf '  %-7s %s  503s %d%s\n' "$tool" "$(tail -n 1 "$work/time")" $((after - before)) \
    "$( ((round)) || echo ' (warm-up)')"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

report() {
  local scenario=$1 size_mib=$2
  echo
  echo "== $scenario: $size_mib MiB (medians of $RUNS rounds after a warm-up)"
  printf '%-8s %9s %9s %12s %10s\n' tool "wall s" "CPU s" "CPU s/GiB" "503s"
  for tool in ours aria2c curl; do
    local file="$work/$scenario.$tool"
    [[ -s $file ]] || continue
    local wall cpu refused
    wall=$(awk '$1 > 0 { print $2 }' "$file" | median)
    cpu=$(awk '$1 > 0 { print $3 + $4 }' "$file" | median)
    refused=$(awk '$1 > 0 { print $6 }' "$file" | median)
    awk -v t="$tool" -v w="$wall" -v c="$cpu" -v s="$size_mib" -v r="$refused" \
      'BEGIN { printf "%-8s %9.3f %9.3f %12.2f %10s\n", t, w, c, c * 1024 / s, r }'
  done
  for tool in ours aria2c curl; do
    [[ -s "$work/$scenario.$tool.failed" ]] &&
      echo "$tool failed in rounds: $(tr '\n' ' ' <"$work/$scenario.$tool.failed")"
  done
  for other in aria2c curl; do
    [[ -s "$work/$scenario.$other" && -s "$work/$scenario.ours" ]] || continue
    local ratio count
    ratio=$(join <(awk '$1 > 0 { print $1, $2 }' "$work/$scenario.ours" | sort -k1,1) \
                 <(awk '$1 > 0 { print $1, $2 }' "$work/$scenario.$other" | sort -k1,1) |
            awk '{ print $2 / $3 }' | median)
    count=$(join <(awk '$1 > 0 { print $1 }' "$work/$scenario.ours" | sort) \
                 <(awk '$1 > 0 { print $1 }' "$work/$scenario.$other" | sort) | wc -l)
    printf 'wall time ours/%s: %.3f (median of %d per-round ratios)\n' "$other" "$ratio" "$count"
  done
}

for scenario in $SCENARIOS; do
  echo "== $scenario runs (wall user sys rss_kib)"
  tools=(ours aria2c curl)
  [[ $scenario == batch || $scenario == whole ]] && tools=(ours aria2c)
  for ((i = 0; i <= RUNS; i++)); do
    for tool in "${tools[@]}"; do run "$scenario" "$tool" "$i"; done
  done
done
for scenario in $SCENARIOS; do
  case $scenario in
    song) report song 5 ;;
    big) report big "$BIG_MIB" ;;
    batch) report batch $((BATCH_FILES * 4)) ;;
    whole) report whole 16 ;;
  esac
done

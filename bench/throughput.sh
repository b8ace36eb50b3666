#!/usr/bin/env bash
# Durable download of a 1 GiB file from nginx on loopback: fetch-one against
# `curl -o` followed by `sync` of the file, runs interleaved, side by side.
# Prints medians of wall time, CPU seconds and peak RSS; the last line is
# "ratio X" = fetch-one's median wall time / curl's.
set -euo pipefail
cd "$(dirname "$0")/.."

RUNS=${RUNS:-5}
SIZE_MIB=${SIZE_MIB:-1024}
WORK=${BENCH_DIR:-/var/tmp/zq3-bench}
BUILD=${BUILD_DIR:-build-bench}

tools/install-packages.sh cmake g++ make pkg-config qt6-base-dev libcurl4-openssl-dev libssl-dev \
    libsodium-dev nginx curl time
if [ ! -x "$BUILD/tools/fetch-one" ]; then
    # fetch-one checks no package, so the build needs no publisher key.
    cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DALLOW_UNSIGNED_PACKAGES=ON >/dev/null 2>&1
fi
cmake --build "$BUILD" --target fetch-one -j2 >/dev/null

mkdir -p "$WORK/root" "$WORK/out"
DATA="$WORK/root/big.bin"
if [ "$(stat -c %s "$DATA" 2>/dev/null || echo 0)" != $((SIZE_MIB * 1048576)) ]; then
    echo "making $SIZE_MIB MiB of random data in $DATA"
    head -c $((SIZE_MIB * 1048576)) /dev/urandom >"$DATA"
fi

source tools/demo/owned-processes.sh
tmp=$(mktemp -d)  # nginx's config, logs and temp files; removed at exit
trap 'stop_owned_processes; rm -rf "$WORK/out"' EXIT
PORT=''
for candidate in $(shuf -i 20000-60000 -n 20); do
    port_accepts "$candidate" || { PORT=$candidate; break; }
done
[ -n "$PORT" ] || { echo "no free port found" >&2; exit 1; }
cat >"$tmp/nginx.conf" <<CONF
$( [ "$(id -u)" = 0 ] && echo "user root;" )
worker_processes 1;
daemon off;
pid $tmp/nginx.pid;
error_log $tmp/error.log;
events { worker_connections 16; }
http {
    access_log off;
    client_body_temp_path $tmp/t1; proxy_temp_path $tmp/t2; fastcgi_temp_path $tmp/t3;
    uwsgi_temp_path $tmp/t4; scgi_temp_path $tmp/t5;
    sendfile on;
    server { listen 127.0.0.1:$PORT; root $WORK/root; }
}
CONF
nginx -c "$tmp/nginx.conf" -p "$tmp" &
pids+=($!)
wait_for 10 port_accepts "$PORT" || { echo "nginx did not start: $(cat "$tmp/error.log")" >&2; exit 1; }

URL="http://127.0.0.1:$PORT/big.bin"
OUT="$WORK/out/big.bin"
FETCH="$(realpath "$BUILD")/tools/fetch-one"
cat "$DATA" >/dev/null  # the server reads from the page cache in every run

run() {  # run NAME COMMAND... ; appends "wall cpu rss_kib" to $WORK/NAME.txt
    local name=$1; shift
    rm -f "$OUT"; sync
    /usr/bin/time -f '%e %U %S %M' -o "$WORK/time.txt" "$@" 2>/dev/null || { echo "$name failed" >&2; exit 1; }
    cmp -s "$OUT" "$DATA" || { echo "$name: output differs from the source" >&2; exit 1; }
    awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$WORK/time.txt" >>"$WORK/$name.txt"
}
rm -f "$WORK/curl.txt" "$WORK/fetch-one.txt"
for i in $(seq "$RUNS"); do
    run curl sh -c "curl -s -o '$OUT' '$URL' && sync '$OUT'"
    run fetch-one "$FETCH" "$URL" "$OUT"
    echo "run $i: curl+sync $(tail -1 "$WORK/curl.txt") | fetch-one $(tail -1 "$WORK/fetch-one.txt")  (wall s, cpu s, rss KiB)"
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
col() { awk -v c="$2" '{ print $c }' "$WORK/$1.txt" | median; }
printf '%-10s %10s %10s %12s\n' tool "wall s" "cpu s" "peak RSS MiB"
for name in curl fetch-one; do
    printf '%-10s %10s %10s %12.1f\n' "$name" "$(col "$name" 1)" "$(col "$name" 2)" "$(col "$name" 3 | awk '{ print $1 / 1024 }')"
done
div() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
echo "cpu ratio $(div "$(col fetch-one 2)" "$(col curl 2)")"
echo "ratio $(div "$(col fetch-one 1)" "$(col curl 1)")"

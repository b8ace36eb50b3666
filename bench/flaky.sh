#!/usr/bin/env bash
# A 1 GiB download over a link that drops every response after 100 MiB:
# fetch-one against `wget -c --tries=20`, each from its own copy of the same
# server on loopback. Prints wall time and the body bytes the server sent for
# each tool, then "bytes ratio X" (fetch-one's bytes / the file's size) and
# "ratio X" (fetch-one's wall time / wget's).
set -euo pipefail
cd "$(dirname "$0")/.."

SIZE_MIB=${SIZE_MIB:-1024}
CUT_MIB=${CUT_MIB:-100}
WORK=${BENCH_DIR:-/var/tmp/zq3-bench}
BUILD=${BUILD_DIR:-build-bench-flaky}
tools/install-packages.sh cmake g++ make pkg-config libcurl4-openssl-dev libssl-dev libsodium-dev \
    qt6-base-dev libgtest-dev wget time libtorrent-rasterbar-dev

if [ ! -x "$BUILD/tools/fetch-one" ] || [ ! -x "$BUILD/tests/support/fault-server" ]; then
    # fetch-one checks no package, so the build needs no publisher key.
    cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DALLOW_UNSIGNED_PACKAGES=ON >/dev/null 2>&1
fi
cmake --build "$BUILD" --target fetch-one fault-server -j2 >/dev/null

mkdir -p "$WORK/flaky-out"
DATA="$WORK/flaky.bin"
SIZE=$((SIZE_MIB * 1048576))
if [ "$(stat -c %s "$DATA" 2>/dev/null || echo 0)" != "$SIZE" ]; then
    echo "making $SIZE_MIB MiB of random data in $DATA"
    head -c "$SIZE" /dev/urandom >"$DATA"
fi

server_pid=
stop_server() {
    if [ -n "$server_pid" ]; then
        kill -TERM "$server_pid" 2>/dev/null || true
        for _ in $(seq 100); do kill -0 "$server_pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$server_pid" 2>/dev/null || true
        server_pid=
    fi
}
trap 'stop_server; rm -rf "$WORK/flaky-out"' EXIT

run() {  # run NAME COMMAND... ; the command may use $URL and $OUT
    local name=$1; shift
    local log="$WORK/flaky-server-$name.txt"
    rm -rf "$WORK/flaky-out" && mkdir -p "$WORK/flaky-out"
    "$BUILD/tests/support/fault-server" "$DATA" /flaky.bin $((CUT_MIB * 1048576)) >"$log" &
    server_pid=$!
    for _ in $(seq 1200); do grep -q '^port ' "$log" && break; sleep 0.1; done
    local port
    port=$(awk '/^port /{ print $2 }' "$log")
    [ -n "$port" ] || { echo "fault-server did not start" >&2; exit 1; }
    URL="http://127.0.0.1:$port/flaky.bin" OUT="$WORK/flaky-out/flaky.bin" \
        /usr/bin/time -f '%e' -o "$WORK/flaky-time.txt" timeout 600 "$@" >/dev/null 2>&1 \
        || { echo "$name failed" >&2; exit 1; }
    stop_server
    cmp -s "$WORK/flaky-out/flaky.bin" "$DATA" || { echo "$name: output differs from the source" >&2; exit 1; }
    local wall bytes
    wall=$(cat "$WORK/flaky-time.txt")
    for _ in $(seq 50); do grep -q '^body-bytes ' "$log" && break; sleep 0.1; done
    bytes=$(awk '/^body-bytes /{ print $2 }' "$log")
    printf '%-10s wall %8.2f s   bytes sent %12s   %.4f x size\n' "$name" "$wall" "$bytes" \
        "$(awk -v b="$bytes" -v s="$SIZE" 'BEGIN { print b / s }')"
    echo "$wall $bytes" >"$WORK/flaky-$name.txt"
}

cat "$DATA" >/dev/null
FETCH="$(realpath "$BUILD")/tools/fetch-one"
run fetch-one sh -c "'$FETCH' \"\$URL\" \"\$OUT\""
run wget sh -c 'wget -q -c --tries=20 -O "$OUT" "$URL"'

read -r fetch_wall fetch_bytes <"$WORK/flaky-fetch-one.txt"
read -r wget_wall _ <"$WORK/flaky-wget.txt"
awk -v b="$fetch_bytes" -v s="$SIZE" 'BEGIN { printf "bytes ratio %.4f\n", b / s }'
awk -v a="$fetch_wall" -v b="$wget_wall" 'BEGIN { printf "ratio %.3f\n", a / b }'

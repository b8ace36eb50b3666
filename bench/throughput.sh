#!/usr/bin/env bash
# Durable download of a 1 GiB file from nginx on loopback: fetch-one against
# `curl -o` followed by `sync` of the file, runs interleaved, side by side.
# Prints medians of wall time, CPU seconds and peak RSS; the last line is
# "ratio X" = fetch-one's median wall time / curl's.
set -euo pipefail
cd "$(dirname "$0")/.."

RUNS=${RUNS:-5}
SIZE_MIB=${SIZE_MIB:-1024}

source bench/package-common.sh
BUILD=${BUILD_DIR:-build-bench}
install_bench_packages time
build_tools . "$BUILD" fetch-one

mkdir -p "$WORK/root" "$WORK/out"
DATA="$WORK/root/big.bin"
if [ "$(stat -c %s "$DATA" 2>/dev/null || echo 0)" != $((SIZE_MIB * 1048576)) ]; then
    echo "making $SIZE_MIB MiB of random data in $DATA"
    head -c $((SIZE_MIB * 1048576)) /dev/urandom >"$DATA"
fi

trap 'stop_owned_processes; rm -rf "$WORK/out"' EXIT
start_nginx "$WORK/root"

URL="http://127.0.0.1:$PORT/big.bin"
OUT="$WORK/out/big.bin"
FETCH="$(realpath "$BUILD")/tools/fetch-one"
cat "$DATA" >/dev/null  # the server reads from the page cache in every run

run() {  # run NAME COMMAND... ; appends "wall cpu rss_kib" to $tmp/NAME.txt
    local name=$1; shift
    rm -f "$OUT"; sync
    /usr/bin/time -f '%e %U %S %M' -o "$tmp/time.txt" "$@" 2>/dev/null || { echo "$name failed" >&2; exit 1; }
    cmp -s "$OUT" "$DATA" || { echo "$name: output differs from the source" >&2; exit 1; }
    awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$tmp/time.txt" >>"$tmp/$name.txt"
}
for i in $(seq "$RUNS"); do
    run curl sh -c "curl -s -o '$OUT' '$URL' && sync '$OUT'"
    run fetch-one "$FETCH" "$URL" "$OUT"
    echo "run $i: curl+sync $(tail -1 "$tmp/curl.txt") | fetch-one $(tail -1 "$tmp/fetch-one.txt")  (wall s, cpu s, rss KiB)"
done

col() {  # col NAME C: the median of column C of $tmp/NAME.txt
    awk -v c="$2" '{ print $c }' "$tmp/$1.txt" >"$tmp/$1.$2.txt"
    median_of "$1.$2"
}
printf '%-10s %10s %10s %12s\n' tool "wall s" "cpu s" "peak RSS MiB"
for name in curl fetch-one; do
    printf '%-10s %10s %10s %12.1f\n' "$name" "$(col "$name" 1)" "$(col "$name" 2)" "$(col "$name" 3 | awk '{ print $1 / 1024 }')"
done
echo "cpu ratio $(div "$(col fetch-one 2)" "$(col curl 2)")"
echo "ratio $(div "$(col fetch-one 1)" "$(col curl 1)")"

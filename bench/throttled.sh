#!/usr/bin/env bash
# A package of 8 parts of 64 MiB (and a 1 MiB installer) from nginx on loopback that sends at most
# 8 MiB/s on each connection: fetch-package (default connections) against `aria2c -j8 -x1` (the
# 9 files, several whole files at once), `aria2c -j8 -x8 -s8` (files split over connections too)
# and `curl` fetching them one after another, rounds interleaved. Every copy is checked byte for
# byte. Prints the min, median and max wall times, for each round the most connections
# fetch-package had open and when 16 were, the link's limit (bytes / (8 connections x RATE)), then
# "split ratio X" (fetch-package / aria2c -x8), "curl ratio X" (fetch-package / curl) and last
# "ratio X" (fetch-package / aria2c -j8), each the ratio of the medians followed by the min, median
# and max of the rounds' own ratios.
#
#   PARTS=12 PART_MIB=32 bench/throttled.sh     the tail: fewer files left than connections
#   BASELINE=path/to/fetch-package TOOLS="fetch-package baseline aria2c-split4" bench/throttled.sh
#                                                another build side by side; aria2c -j8 -x4 -s4
#   PARTS=999 PART_KIB=64 RATE=0 bench/throttled.sh   many small files on plain loopback
#   PARTS=8 PART_MIB=48 RATE=6m CONNECTIONS_MARK=8 TOOLS=fetch-package ROUNDS=20 bench/throttled.sh
#                                                when 8 connections were open, in each of 20 runs
set -euo pipefail
cd "$(dirname "$0")/.."

ROUNDS=${ROUNDS:-3}
PARTS=${PARTS:-8}
PART_MIB=${PART_MIB:-64}
PART_KIB=${PART_KIB:-$((PART_MIB * 1024))}
RATE=${RATE:-8m}  # nginx's limit_rate, per connection; 0: none
TOOLS=${TOOLS:-fetch-package aria2c aria2c-split curl}

source bench/package-common.sh
package_bench throttled aria2
start_nginx "$SITE" "limit_rate $RATE;"
BASE="http://127.0.0.1:$PORT"
for name in "${PACKAGE_FILES[@]}"; do
    echo "$BASE/$PACKAGE_VERSION/$name"
done >"$tmp/urls.txt"

OUT="$WORK/throttled-out"
trap 'stop_owned_processes; rm -rf "$OUT"' EXIT

fresh_out() { rm -rf "$OUT" && mkdir -p "$OUT/$PACKAGE_VERSION"; }
# fetch_with PROGRAM STATE: a fetch-package build with its own signing-time record.
fetch_with() {
    "$1" --state "$tmp/$2" --public-key "$PACKAGE_KEY" "$OUT" "127.0.0.1:$PORT" >/dev/null 2>"$tmp/fetch.err" \
        || { cat "$tmp/fetch.err" >&2; return 1; }
}
# sampled NAME PROGRAM STATE: fetch_with, its connections sampled meanwhile.
sampled() {
    fetch_with "$2" "$3" &
    local fetch=$!
    sample_connections "$fetch" "$1"
    wait "$fetch"
}
run_fetch_package() { sampled fetch-package "$FETCH" signing-times; }
run_baseline() { sampled baseline "$BASELINE" signing-times-baseline; }
run_aria2c() {
    aria2c -q -j8 -x1 --allow-overwrite=true --auto-file-renaming=false --file-allocation=none \
        -d "$OUT/$PACKAGE_VERSION" -i "$tmp/urls.txt" && sync
}
run_aria2c_split4() {
    aria2c -q -j8 -x4 -s4 -k1M --allow-overwrite=true --auto-file-renaming=false --file-allocation=none \
        -d "$OUT/$PACKAGE_VERSION" -i "$tmp/urls.txt" && sync
}
run_aria2c_split() {
    aria2c -q -j8 -x8 -s8 -k1M --allow-overwrite=true --auto-file-renaming=false --file-allocation=none \
        -d "$OUT/$PACKAGE_VERSION" -i "$tmp/urls.txt" && sync
}
run_curl() {
    local name
    for name in "${PACKAGE_FILES[@]}"; do
        curl -sf -o "$OUT/$PACKAGE_VERSION/$name" "$BASE/$PACKAGE_VERSION/$name" || return 1
    done
    sync
}

for round in $(seq "$ROUNDS"); do
    line="round $round:"
    for tool in $TOOLS; do
        fresh_out
        timed "$tool" "run_${tool//-/_}"
        same_files "$SITE/$PACKAGE_VERSION" "$OUT/$PACKAGE_VERSION"
        line+=" $tool $(tail -n 1 "$tmp/$tool.txt") s"
    done
    echo "$line"
done

printf '%-14s %26s\n' tool "min / median / max s"
for tool in $TOOLS; do
    printf '%-14s %26s\n' "$tool" "$(spread_of "$tool")"
done
for tool in fetch-package baseline; do
    [ -f "$tmp/$tool-connections.txt" ] || continue
    echo "$tool connections, most and seconds until $CONNECTIONS_MARK, by round:" \
        "$(awk '{ printf "%s%s/%s s", (NR > 1 ? ", " : ""), $1, $2 }' "$tmp/$tool-connections.txt")"
done
if [ "$RATE" != 0 ]; then
    rate_bytes=$(numfmt --from=iec "${RATE^^}")
    limit=$(awk -v b="$PACKAGE_BYTES" -v r="$rate_bytes" 'BEGIN { printf "%.2f", b / (8 * r) }')
    echo "link limit $limit s; fetch-package / limit $(div "$(median_of fetch-package)" "$limit")"
fi
# compare LABEL TOOL: the ratio of the medians, then the rounds' min, median and max.
compare() {
    echo "$1 $(div "$(median_of fetch-package)" "$(median_of "$2")"), rounds $(ratio_spread fetch-package "$2")"
}
for tool in $TOOLS; do
    case $tool in
    aria2c-split) compare "split ratio" "$tool" ;;
    aria2c-split4) compare "split4 ratio" "$tool" ;;
    baseline) compare "baseline ratio" "$tool" ;;
    curl) compare "curl ratio" "$tool" ;;
    esac
done
case " $TOOLS " in
*" aria2c "*) compare ratio aria2c ;;
esac

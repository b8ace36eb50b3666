#!/usr/bin/env bash
# Durable downloads where the disk and the hash are what counts: a package from nginx on plain
# loopback (no rate limit), fetched by fetch-package (which commits every file and checks every
# hash), by `aria2c -j8` and by one `curl` one file after another, each of those two followed by
# `sync` of the files it wrote, and copied by `cp` followed by `sync` of the copies: the disk's own
# durable write of the same bytes from the page cache. Rounds interleaved; every copy checked byte
# for byte. Prints per tool the min, median and max wall seconds and the median CPU seconds (user +
# system of the tool and its children) per GiB, then "disk ratio", "curl ratio" and "aria2c
# ratio" (fetch-package's median over the other's, then the min, median and max of the rounds' own
# ratios) and the load average before the first round.
#
#   bench/disk.sh                           999 files of 64 KiB
#   PARTS=500 PART_MIB=1 bench/disk.sh      500 files of 1 MiB
#   PARTS=3 PART_MIB=2048 bench/disk.sh     3 files of 2 GiB
#   OTHER_FETCH=path/to/fetch-package bench/disk.sh   also a second build of fetch-package (tool
#                                                     "other"), e.g. of another commit
set -euo pipefail
cd "$(dirname "$0")/.."

ROUNDS=${ROUNDS:-5}
PARTS=${PARTS:-999}
PART_MIB=${PART_MIB:-}
if [ -z "$PART_MIB" ]; then
    PART_KIB=${PART_KIB:-64}
fi
TOOLS=${TOOLS:-fetch-package curl aria2c disk}
if [ -n "${OTHER_FETCH:-}" ]; then
    OTHER_FETCH=$(realpath "$OTHER_FETCH")
    TOOLS+=" other"
fi

source bench/package-common.sh
package_bench "disk-$PARTS-${PART_MIB:-${PART_KIB}k}" aria2 time
start_nginx "$SITE"
BASE="http://127.0.0.1:$PORT"
for name in "${PACKAGE_FILES[@]}"; do
    echo "$BASE/$PACKAGE_VERSION/$name"
done >"$tmp/urls.txt"

OUT="$WORK/disk-out"
trap 'stop_owned_processes; rm -rf "$OUT"' EXIT

fresh_out() { rm -rf "$OUT" && mkdir -p "$OUT/$PACKAGE_VERSION" && sync; }
sync_out() { (cd "$OUT/$PACKAGE_VERSION" && sync "${PACKAGE_FILES[@]}"); }
run_other() { FETCH=$OTHER_FETCH run_fetch_package; }
run_fetch_package() {
    "$FETCH" --state "$tmp/signing-times" --public-key "$PACKAGE_KEY" "$OUT" "127.0.0.1:$PORT" >/dev/null 2>"$tmp/fetch.err" \
        || { cat "$tmp/fetch.err" >&2; return 1; }
}
run_aria2c() {
    aria2c -q -j8 -x1 --allow-overwrite=true --auto-file-renaming=false --file-allocation=none \
        -d "$OUT/$PACKAGE_VERSION" -i "$tmp/urls.txt" && sync_out
}
run_curl() {  # one curl for every file, one after another over one connection
    local name
    for name in "${PACKAGE_FILES[@]}"; do
        printf 'url = "%s"\noutput = "%s"\n' "$BASE/$PACKAGE_VERSION/$name" "$OUT/$PACKAGE_VERSION/$name"
    done >"$tmp/curl.conf"
    curl -sf -K "$tmp/curl.conf" && sync_out
}
run_disk() {
    (cd "$SITE/$PACKAGE_VERSION" && cp "${PACKAGE_FILES[@]}" "$OUT/$PACKAGE_VERSION/") && sync_out
}

# measured NAME: runs run_NAME under time(1); appends wall and CPU seconds to $tmp/NAME.txt and
# $tmp/NAME-cpu.txt.
measured() {
    local name=$1
    export -f "run_${name//-/_}" run_fetch_package sync_out
    export FETCH OTHER_FETCH PACKAGE_KEY OUT PORT BASE SITE PACKAGE_VERSION tmp
    PACKAGE_FILES_LIST=$(printf '%s\n' "${PACKAGE_FILES[@]}")
    export PACKAGE_FILES_LIST
    /usr/bin/time -f '%e %U %S' -o "$tmp/time.txt" \
        bash -c 'mapfile -t PACKAGE_FILES <<<"$PACKAGE_FILES_LIST"; '"run_${name//-/_}" \
        || { echo "$name failed" >&2; return 1; }
    awk '{ print $1 }' "$tmp/time.txt" >>"$tmp/$name.txt"
    awk '{ printf "%.2f\n", $2 + $3 }' "$tmp/time.txt" >>"$tmp/$name-cpu.txt"
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq "$ROUNDS"); do
    line="round $round:"
    for tool in $TOOLS; do
        fresh_out
        measured "$tool"
        same_files "$SITE/$PACKAGE_VERSION" "$OUT/$PACKAGE_VERSION"
        line+=" $tool $(tail -n 1 "$tmp/$tool.txt") s"
    done
    echo "$line (load $(cut -d' ' -f1 /proc/loadavg))"
done

gib=$(awk -v b="$PACKAGE_BYTES" 'BEGIN { printf "%.4f", b / 1073741824 }')
printf '%-14s %8s %8s %8s %12s\n' tool "min s" "median s" "max s" "cpu s/GiB"
for tool in $TOOLS; do
    printf '%-14s %8s %8s %8s %12s\n' "$tool" "$(sort -n "$tmp/$tool.txt" | head -n 1)" "$(median_of "$tool")" \
        "$(sort -n "$tmp/$tool.txt" | tail -n 1)" "$(div "$(median_of "$tool-cpu")" "$gib")"
done
for tool in $TOOLS; do
    [ "$tool" = fetch-package ] || echo "$tool ratio $(div "$(median_of fetch-package)" "$(median_of "$tool")")," \
        "rounds $(ratio_spread fetch-package "$tool")"
done

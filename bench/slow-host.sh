#!/usr/bin/env bash
# A slow first host: a package of 4 parts of 16 MiB (and a 1 MiB installer) on two nginx on
# loopback, host 1 (first in the list, it serves the description) sending at most 50 KB/s on each
# connection and host 2 at most 8 MiB/s. fetch-package (default connections) given "host1,host2"
# against fetch-package given host 2 alone, rounds interleaved; every copy is checked byte for
# byte. Prints for each round the bytes each host sent in the two-host run, the median wall
# times and last "ratio X" (both hosts / the fast host alone): a slow host should cost little,
# since its files are finished from the fast one.
set -euo pipefail
cd "$(dirname "$0")/.."

ROUNDS=${ROUNDS:-3}
PARTS=${PARTS:-4}
PART_MIB=${PART_MIB:-16}
SLOW_RATE=${SLOW_RATE:-50k}  # nginx's limit_rate, per connection
FAST_RATE=${FAST_RATE:-8m}
CASES="both fast-alone"

source bench/package-common.sh
package_bench slow-host
start_nginx "$SITE" "limit_rate $SLOW_RATE;" slow
SLOW="127.0.0.1:$PORT"
start_nginx "$SITE" "limit_rate $FAST_RATE;" fast
FAST="127.0.0.1:$PORT"

OUT="$WORK/slow-host-out"
trap 'stop_owned_processes; rm -rf "$OUT"' EXIT

run_fetch() {  # run_fetch HOSTS
    rm -rf "$OUT" && mkdir -p "$OUT"
    : >"$tmp/slow-access.log"
    : >"$tmp/fast-access.log"
    timeout 600 "$FETCH" --state "$tmp/signing-times" --public-key "$PACKAGE_KEY" "$OUT" "$1" \
        >/dev/null 2>"$tmp/fetch.err" || { cat "$tmp/fetch.err" >&2; return 1; }
}
sent_mib() { awk '{ s += $1 } END { printf "%.1f", s / 1048576 }' "$tmp/$1-access.log"; }

for round in $(seq "$ROUNDS"); do
    timed both run_fetch "$SLOW,$FAST"
    same_files "$SITE/$PACKAGE_VERSION" "$OUT/$PACKAGE_VERSION"
    slow_sent=$(sent_mib slow) fast_sent=$(sent_mib fast)
    timed fast-alone run_fetch "$FAST"
    same_files "$SITE/$PACKAGE_VERSION" "$OUT/$PACKAGE_VERSION"
    echo "round $round: both $(tail -n 1 "$tmp/both.txt") s (slow host sent $slow_sent MiB," \
        "fast $fast_sent MiB), fast-alone $(tail -n 1 "$tmp/fast-alone.txt") s"
done

printf '%-12s %10s\n' case "median s"
for name in $CASES; do
    printf '%-12s %10s\n' "$name" "$(median_of "$name")"
done
echo "ratio $(div "$(median_of both)" "$(median_of fast-alone)")"

#!/usr/bin/env bash
# A package of 8 parts of 128 MiB (and a 1 MiB installer) from nginx on plain loopback, no cap:
# fetch-package with its default connections against `--connections 1` (one file after another),
# runs interleaved, every copy checked byte for byte. Prints the median wall times; the last line
# is "ratio X" = default / one at a time (several at once must be no slower).
set -euo pipefail
cd "$(dirname "$0")/.."

ROUNDS=${ROUNDS:-3}
PARTS=${PARTS:-8}
PART_MIB=${PART_MIB:-128}

source bench/package-common.sh
package_bench loopback
start_nginx "$SITE"

OUT="$WORK/loopback-out"
trap 'stop_owned_processes; rm -rf "$OUT"' EXIT

fetch() {  # fetch [OPTION...] into a fresh folder
    rm -rf "$OUT" && mkdir -p "$OUT"
    "$FETCH" --state "$tmp/signing-times" --public-key "$PACKAGE_KEY" "$@" "$OUT" "127.0.0.1:$PORT" \
        >/dev/null 2>"$tmp/fetch.err" || { cat "$tmp/fetch.err" >&2; return 1; }
}

for round in $(seq "$ROUNDS"); do
    # Alternate which goes first, so that neither always meets a warmer machine.
    order=(default one-at-a-time)
    ((round % 2)) || order=(one-at-a-time default)
    line="round $round:"
    for mode in "${order[@]}"; do
        if [ "$mode" = default ]; then
            timed default fetch
        else
            timed one-at-a-time fetch --connections 1
        fi
        same_files "$SITE/$PACKAGE_VERSION" "$OUT/$PACKAGE_VERSION"
        line+=" $mode $(tail -n 1 "$tmp/$mode.txt") s"
    done
    echo "$line"
done

printf '%-16s %10s\n' fetch-package "median s"
for mode in default one-at-a-time; do
    printf '%-16s %10s\n' "$mode" "$(median_of "$mode")"
done
echo "ratio $(div "$(median_of default)" "$(median_of one-at-a-time)")"

#!/usr/bin/env bash
# Usage: bench/paired-single.sh REV
# The 1 GiB single-file fetch of bench/throughput.sh, with fetch-one built from the current tree
# against fetch-one built from git revision REV (a temporary worktree in a temp folder, removed at
# the end), from the same nginx on loopback, runs interleaved and every copy checked. Prints the
# median wall times; the last line is "ratio X" = the current tree's median / REV's.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# = 1 ] || { echo "usage: $0 REV" >&2; exit 64; }
REV=$1
git rev-parse --verify --quiet "$REV^{commit}" >/dev/null || { echo "$0: not a revision: $REV" >&2; exit 64; }

RUNS=${RUNS:-5}
SIZE_MIB=${SIZE_MIB:-1024}

source bench/package-common.sh
install_bench_packages
BASELINE=$(mktemp -d)  # REV's worktree and build
trap 'stop_owned_processes; git worktree remove --force "$BASELINE/src" 2>/dev/null || true; rm -rf "$BASELINE" "$WORK/paired-out"' EXIT
git worktree add --detach --quiet "$BASELINE/src" "$REV"
echo "building fetch-one of the current tree and of $(git rev-parse --short "$REV")"
build_tools . "$BUILD" fetch-one
build_tools "$BASELINE/src" "$BASELINE/build" fetch-one
CURRENT="$(realpath "$BUILD")/tools/fetch-one"
PREVIOUS="$BASELINE/build/tools/fetch-one"

mkdir -p "$WORK/root" "$WORK/paired-out"
DATA="$WORK/root/big.bin"  # shared with bench/throughput.sh
if [ "$(stat -c %s "$DATA" 2>/dev/null || echo 0)" != $((SIZE_MIB * 1048576)) ]; then
    echo "making $SIZE_MIB MiB of random data in $DATA"
    head -c $((SIZE_MIB * 1048576)) /dev/urandom >"$DATA"
fi
cat "$DATA" >/dev/null
start_nginx "$WORK/root"
URL="http://127.0.0.1:$PORT/big.bin"
OUT="$WORK/paired-out/big.bin"

fetch() {  # fetch PROGRAM into a fresh file
    rm -f "$OUT"
    sync
    "$1" "$URL" "$OUT" 2>"$tmp/fetch.err" || { cat "$tmp/fetch.err" >&2; return 1; }
}

for run in $(seq "$RUNS"); do
    # Alternate which goes first, so that neither always meets a warmer machine.
    order=(current baseline)
    ((run % 2)) || order=(baseline current)
    line="run $run:"
    for which in "${order[@]}"; do
        program=$CURRENT
        [ "$which" = current ] || program=$PREVIOUS
        timed "$which" fetch "$program"
        cmp -s "$OUT" "$DATA" || { echo "$which: the copy differs from the source" >&2; exit 1; }
        line+=" $which $(tail -n 1 "$tmp/$which.txt") s"
    done
    echo "$line"
done

printf '%-24s %10s\n' fetch-one "median s"
printf '%-24s %10s\n' current "$(median_of current)" "baseline ($REV)" "$(median_of baseline)"
echo "ratio $(div "$(median_of current)" "$(median_of baseline)")"

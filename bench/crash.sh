#!/usr/bin/env bash
# A 300 MB package served at 15 MiB/s (nginx's limit_rate on its one connection, and fetch-package's
# --limit-rate for the whole run when it opens several): fetch-package is killed with SIGKILL at up
# to 40 random moments, restarted after each, then run to the end. Every file is checked byte for
# byte. Prints the kills, the wall time and the body bytes nginx sent (its access log); the last
# line is "bytes ratio X" = bytes sent / the package's size (what a crash costs in repeated bytes).
set -euo pipefail
cd "$(dirname "$0")/.."

KILLS=${KILLS:-40}
PARTS=${PARTS:-6}
PART_MIB=${PART_MIB:-50}
RATE_MIB=${RATE_MIB:-15}
MAX_ALIVE_MS=${MAX_ALIVE_MS:-900}  # each run lives a random 50 ms to this long before its kill

source bench/package-common.sh
install_bench_packages
build_tools . "$BUILD" fetch-package
FETCH="$(realpath "$BUILD")/tools/fetch-package"

make_package "$WORK/crash" "$PARTS" "$PART_MIB"
SITE="$WORK/crash/site"
start_nginx "$SITE" "limit_rate ${RATE_MIB}m;"

OUT="$WORK/crash-out"
fetch_pid=''
stop_fetch() { [ -z "$fetch_pid" ] || kill -KILL "$fetch_pid" 2>/dev/null || true; }
trap 'stop_fetch; stop_owned_processes; rm -rf "$OUT"' EXIT
rm -rf "$OUT" && mkdir -p "$OUT"
fetch_arguments=(--state "$tmp/signing-times" --public-key "$PACKAGE_KEY" --limit-rate "${RATE_MIB}M"
                 "$OUT" "127.0.0.1:$PORT")

start=$(date +%s.%N)
kills=0
complete=no
for _ in $(seq "$KILLS"); do
    "$FETCH" "${fetch_arguments[@]}" >/dev/null 2>"$tmp/fetch.err" &
    fetch_pid=$!
    sleep "$(awk -v ms=$((50 + RANDOM % (MAX_ALIVE_MS - 49))) 'BEGIN { print ms / 1000 }')"
    kill -KILL "$fetch_pid" 2>/dev/null || true
    status=0
    { wait "$fetch_pid"; } 2>/dev/null || status=$?
    fetch_pid=''
    if [ "$status" = 0 ]; then
        complete=yes
        break
    fi
    # Killed (137) is expected; anything else is a failure of its own.
    [ "$status" = 137 ] || { echo "fetch-package ended with $status:" >&2; cat "$tmp/fetch.err" >&2; exit 1; }
    kills=$((kills + 1))
done
if [ "$complete" = no ]; then
    timeout 600 "$FETCH" "${fetch_arguments[@]}" >/dev/null 2>"$tmp/fetch.err" \
        || { echo "the last run failed:" >&2; cat "$tmp/fetch.err" >&2; exit 1; }
fi
end=$(date +%s.%N)
same_files "$SITE/$PACKAGE_VERSION" "$OUT/$PACKAGE_VERSION"

# nginx logs each request as it ends, a cut one as soon as it notices the close.
sent=$(awk '{ s += $1 } END { print s + 0 }' "$tmp/access.log")
echo "kills $kills, wall $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }') s" \
     "(the package alone takes $(div "$PACKAGE_BYTES" $((RATE_MIB * 1048576))) s at $RATE_MIB MiB/s)"
echo "package bytes $PACKAGE_BYTES, body bytes sent $sent"
echo "bytes ratio $(div "$sent" "$PACKAGE_BYTES")"

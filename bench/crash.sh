#!/usr/bin/env bash
# A 300 MB package served at 15 MiB/s per connection (nginx's limit_rate): fetch-package is killed
# with SIGKILL at up to 40 random moments, restarted after each, then run to the end; once with one
# connection (the line at 15 MiB/s) and once with the default count. Every file is checked byte for
# byte. Prints the kills, the wall time and the body bytes nginx sent (its access log) of each;
# the lines "bytes ratio X" = bytes sent / the package's size (what crashes cost in repeated bytes),
# the last one for the default count.
set -euo pipefail
cd "$(dirname "$0")/.."

KILLS=${KILLS:-40}
PARTS=${PARTS:-6}
PART_MIB=${PART_MIB:-50}
RATE_MIB=${RATE_MIB:-15}
MAX_ALIVE_MS=${MAX_ALIVE_MS:-900}  # each run lives a random 50 ms to this long before its kill

source bench/package-common.sh
package_bench crash
start_nginx "$SITE" "limit_rate ${RATE_MIB}m;"

OUT="$WORK/crash-out"
fetch_pid=''
stop_fetch() { [ -z "$fetch_pid" ] || kill -KILL "$fetch_pid" 2>/dev/null || true; }
trap 'stop_fetch; stop_owned_processes; rm -rf "$OUT"' EXIT

# crash_run LABEL [FETCH-PACKAGE OPTIONS...]
crash_run() {
    local label=$1
    shift
    rm -rf "$OUT" && mkdir -p "$OUT"
    rm -f "$tmp/signing-times"
    : >"$tmp/access.log"
    local arguments=(--state "$tmp/signing-times" --public-key "$PACKAGE_KEY" "$@" "$OUT" "127.0.0.1:$PORT")
    local start end kills=0 complete=no status
    start=$(date +%s.%N)
    for _ in $(seq "$KILLS"); do
        "$FETCH" "${arguments[@]}" >/dev/null 2>"$tmp/fetch.err" &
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
        timeout 600 "$FETCH" "${arguments[@]}" >/dev/null 2>"$tmp/fetch.err" \
            || { echo "the last run failed:" >&2; cat "$tmp/fetch.err" >&2; exit 1; }
    fi
    end=$(date +%s.%N)
    same_files "$SITE/$PACKAGE_VERSION" "$OUT/$PACKAGE_VERSION"
    # nginx logs each request as it ends, a cut one as soon as it notices the close.
    local sent
    sent=$(awk '{ s += $1 } END { print s + 0 }' "$tmp/access.log")
    echo "$label: kills $kills, wall $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }') s," \
         "body bytes sent $sent of $PACKAGE_BYTES"
    ratio=$(div "$sent" "$PACKAGE_BYTES")
    echo "$label: bytes ratio $ratio"
}

echo "the package alone takes $(div "$PACKAGE_BYTES" $((RATE_MIB * 1048576))) s at $RATE_MIB MiB/s"
crash_run "one connection" --connections 1
crash_run "default connections"
echo "bytes ratio $ratio"

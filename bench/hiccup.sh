#!/usr/bin/env bash
# What a short hiccup of the host costs: a package of 8 parts of 24 MiB (and a 1 MiB installer)
# from nginx on loopback that sends at most 4 MiB/s on each connection, fetched by fetch-package
# (default connections) in three cases, rounds interleaved:
#   undisturbed  nothing happens;
#   burst        every request is answered 429 with "Retry-After: 20" for the first 3 s of the
#                run (nginx reloads its configuration by SIGHUP at 3 s);
#   restart      nginx is stopped by its PID at 1.2 s and started again on the same port 1 s later.
# Every copy is checked byte for byte. Prints the median wall times, then "burst cost X s"
# (burst - undisturbed) and last "restart cost Y s" (restart - undisturbed): each should be
# about the hiccup's own length, not the Retry-After or the rest of the run.
#
#   CASES="undisturbed files-burst" bench/hiccup.sh   the burst refuses only the package's files,
#                                                      not the description (all start after it)
set -euo pipefail
cd "$(dirname "$0")/.."

ROUNDS=${ROUNDS:-3}
PARTS=${PARTS:-8}
PART_MIB=${PART_MIB:-24}
RATE=${RATE:-4m}            # nginx's limit_rate, per connection
BURST=${BURST:-3}           # seconds of 429 from the start of the run
RETRY_AFTER=${RETRY_AFTER:-20}
DOWN_AT=${DOWN_AT:-1.2}     # seconds into the run when nginx is stopped
DOWN_FOR=${DOWN_FOR:-1}     # and how long it stays down
CASES=${CASES:-undisturbed burst restart}

source bench/package-common.sh
package_bench hiccup
SERVE="limit_rate $RATE;"
REFUSE="return 429; add_header Retry-After $RETRY_AFTER always;"
REFUSE_FILES="location /$PACKAGE_VERSION/ { $REFUSE }"
start_nginx "$SITE" "$SERVE" hiccup
FIRST_FILE="http://127.0.0.1:$PORT/$PACKAGE_VERSION/${PACKAGE_FILES[0]}"

OUT="$WORK/hiccup-out"
trap 'stop_owned_processes; rm -rf "$OUT"' EXIT

# serve DIRECTIVES: nginx reloads with these (SIGHUP to its master).
serve() {
    nginx_conf "$SITE" "$PORT" "$1" hiccup
    kill -HUP "$NGINX_PID"
}
answers() { [ "$(curl -s -o /dev/null -w '%{http_code}' -r 0-0 "$FIRST_FILE")" = "$1" ]; }
# sleep_until START SECONDS: until SECONDS after START (an EPOCHREALTIME).
sleep_until() {
    sleep "$(awk -v s="$1" -v d="$2" -v n="$EPOCHREALTIME" 'BEGIN { l = s + d - n; printf "%.3f", (l > 0 ? l : 0) }')"
}

run_case() {
    rm -rf "$OUT" && mkdir -p "$OUT"
    case $1 in
    burst) serve "$REFUSE" ;;
    files-burst) serve "$REFUSE_FILES" ;;
    esac
    [[ $1 != *burst ]] || wait_for 10 answers 429 || { echo "nginx did not take the refusal" >&2; return 1; }
    local start fetch
    : >"$tmp/hiccup-access.log"
    start=$EPOCHREALTIME
    timeout 600 "$FETCH" --state "$tmp/signing-times" --public-key "$PACKAGE_KEY" "$OUT" "127.0.0.1:$PORT" \
        >/dev/null 2>"$tmp/fetch.err" &
    fetch=$!
    case $1 in
    burst | files-burst)
        sleep_until "$start" "$BURST"
        serve "$SERVE"
        ;;
    restart)
        sleep_until "$start" "$DOWN_AT"
        stop_pid "$NGINX_PID"
        sleep_until "$start" "$(awk -v a="$DOWN_AT" -v b="$DOWN_FOR" 'BEGIN { print a + b }')"
        start_nginx "$SITE" "$SERVE" hiccup "$PORT"
        ;;
    esac
    wait "$fetch" || { echo "fetch-package failed in case $1:" >&2; cat "$tmp/fetch.err" >&2; return 1; }
    awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f\n", b - a }' >>"$tmp/$1.txt"
    same_files "$SITE/$PACKAGE_VERSION" "$OUT/$PACKAGE_VERSION"
    wait_for 10 answers 206 || { echo "nginx does not serve after case $1" >&2; return 1; }
}

for round in $(seq "$ROUNDS"); do
    line="round $round:"
    for name in $CASES; do
        run_case "$name"
        line+=" $name $(tail -n 1 "$tmp/$name.txt") s"
        [[ $name != *burst ]] || line+=" ($(awk '$2 == 429 { n++ } END { print n + 0 }' "$tmp/hiccup-access.log") refused)"
    done
    echo "$line"
done

printf '%-12s %10s\n' case "median s"
for name in $CASES; do
    printf '%-12s %10s\n' "$name" "$(median_of "$name")"
done
cost() { awk -v a="$(median_of "$1")" -v b="$(median_of undisturbed)" 'BEGIN { printf "%.2f", a - b }'; }
for name in $CASES; do
    case $name in
    *burst) echo "$name cost $(cost "$name") s (429 for $BURST s, Retry-After $RETRY_AFTER)" ;;
    restart) echo "restart cost $(cost restart) s (down for $DOWN_FOR s)" ;;
    esac
done

#!/usr/bin/env bash
# How true the shown time left is: fetch-package draws its progress line on a terminal
# (bench/time-left.py), every redraw is timestamped as it arrives and each shown figure from 5 s
# into the run is compared with the true time left (the run's end - that moment). A package of
# 13 parts of 16 MiB (and a 1 MiB installer) from nginx on loopback, three cases, rounds interleaved:
#   throttled  nginx sends at most 1 MiB/s on each connection, default connections;
#   capped     plain loopback, the run's own cap --limit-rate 8M over all transfers;
#   slowcapped nginx at 1 MiB/s on each connection and a cap of 64M the connections do not reach:
#              under its own cap the run does not split its tail.
# Every copy is checked byte for byte. Prints for each run and then for all runs of a case the
# median and 90th percentile of the error of the figures, their least, middle and most over the
# runs, and the last lines one per case over all its figures. A figure
# is whole seconds, so it is as true as it can be within half a second of the truth, and a second
# is the least it can be wrong by in its last second: the error is
# max(|shown - true| - 0.5, 0) / max(true, 1) (without that, "1 sec left" 0.1 s before the end
# counted as 900 % and the last seconds made the 90th percentile). With KEEP_SAMPLES set, the
# samples and the wall seconds are copied to that folder at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

ROUNDS=${ROUNDS:-3}
PARTS=${PARTS:-13}
PART_MIB=${PART_MIB:-16}
RATE=${RATE:-1m}     # nginx's limit_rate, per connection, in the throttled case
CAP=${CAP:-8M}       # fetch-package's --limit-rate in the capped case
SLOW_CAP=${SLOW_CAP:-64M}  # and in the slowcapped case
SKIP=${SKIP:-5}      # seconds into the run before the figures count
CASES="throttled capped slowcapped"

source bench/package-common.sh
package_bench time-left python3
start_nginx "$SITE" "limit_rate $RATE;" throttled
THROTTLED="127.0.0.1:$PORT"
start_nginx "$SITE" "" plain
PLAIN="127.0.0.1:$PORT"

OUT="$WORK/time-left-out"
trap 'stop_owned_processes; rm -rf "$OUT"' EXIT

# With BASE_FETCH (another build's fetch-package) every case also runs with it, as NAME-base,
# in the same rounds: the two builds side by side on the same servers.
BUILDS=("$FETCH")
SUFFIXES=("")
if [ -n "${BASE_FETCH:-}" ]; then
    BUILDS+=("$(realpath "$BASE_FETCH")")
    SUFFIXES+=("-base")
fi

# run_case NAME FETCH HOST [OPTION...]: one run; its wall seconds go to $tmp/NAME.txt, its samples
# to $tmp/NAME-ROUND.samples, their errors to $tmp/NAME-errors.txt and the run's median and 90th
# percentile of them to $tmp/NAME-medians.txt and $tmp/NAME-p90s.txt.
run_case() {
    local name=$1 fetch=$2 host=$3
    shift 3
    rm -rf "$OUT" && mkdir -p "$OUT"
    /usr/bin/python3 bench/time-left.py "$SKIP" 600 "$tmp/$name-$round.samples" -- env LC_ALL=C.UTF-8 \
        "$fetch" --state "$tmp/signing-times" --public-key "$PACKAGE_KEY" "$@" "$OUT" "$host" >>"$tmp/$name.txt"
    same_files "$SITE/$PACKAGE_VERSION" "$OUT/$PACKAGE_VERSION"
    relative_errors <"$tmp/$name-$round.samples" >>"$tmp/$name-errors.txt"
    relative_errors <"$tmp/$name-$round.samples" | summary >"$tmp/run.txt"
    awk '$1 == "median" { print $2 }' "$tmp/run.txt" >>"$tmp/$name-medians.txt"
    awk '$1 == "median" { print $5 }' "$tmp/run.txt" >>"$tmp/$name-p90s.txt"
}
relative_errors() {
    awk '{ d = $2 - $3; d = (d < 0 ? -d : d) - 0.5; print (d > 0 ? d : 0) / ($3 > 1 ? $3 : 1) }'
}
# summary: "median M % p90 P % over N figures" of the errors on stdin.
summary() {
    sort -g | awk '{ v[NR] = $1 } END {
        if (NR == 0) { print "no figures"; exit }
        m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        p = int(0.9 * NR); if (p < 0.9 * NR) p++
        printf "median %.1f %% p90 %.1f %% over %d figures\n", 100 * m, 100 * v[p], NR }'
}
# spread FILE: "min/median/max" of the numbers in FILE.
spread() {
    sort -g "$1" | awk '{ v[NR] = $1 } END {
        if (NR == 0) { print "-"; exit }
        m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%s/%s/%s\n", v[1], m, v[NR] }'
}

NAMES=()
for name in $CASES; do
    for suffix in "${SUFFIXES[@]}"; do
        NAMES+=("$name$suffix")
    done
done
for round in $(seq "$ROUNDS"); do
    for i in "${!BUILDS[@]}"; do
        run_case "throttled${SUFFIXES[i]}" "${BUILDS[i]}" "$THROTTLED"
        run_case "capped${SUFFIXES[i]}" "${BUILDS[i]}" "$PLAIN" --limit-rate "$CAP"
        run_case "slowcapped${SUFFIXES[i]}" "${BUILDS[i]}" "$THROTTLED" --limit-rate "$SLOW_CAP"
    done
    for name in "${NAMES[@]}"; do
        echo "round $round $name: $(tail -n 1 "$tmp/$name.txt") s, error" \
            "$(relative_errors <"$tmp/$name-$round.samples" | summary)"
    done
done

printf '%-16s %10s %24s %24s\n' case "median s" "run median % min/med/max" "run p90 % min/med/max"
for name in "${NAMES[@]}"; do
    printf '%-16s %10s %24s %24s\n' "$name" "$(median_of "$name")" "$(spread "$tmp/$name-medians.txt")" \
        "$(spread "$tmp/$name-p90s.txt")"
done
for name in "${NAMES[@]}"; do
    echo "$name time left error $(summary <"$tmp/$name-errors.txt")"
done
if [ -n "${KEEP_SAMPLES:-}" ]; then
    mkdir -p "$KEEP_SAMPLES" && cp "$tmp"/*.samples "$tmp"/*.txt "$KEEP_SAMPLES"/
fi

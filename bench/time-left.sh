#!/usr/bin/env bash
# How true the shown time left is: fetch-package draws its progress line on a terminal
# (bench/time-left.py), every redraw is timestamped as it arrives and each shown figure from 5 s
# into the run is compared with the true time left (the run's end - that moment). A package of
# 13 parts of 16 MiB (and a 1 MiB installer) from nginx on loopback, two cases, rounds interleaved:
#   throttled  nginx sends at most 1 MiB/s on each connection, default connections;
#   capped     plain loopback, the run's own cap --limit-rate 8M over all transfers.
# Every copy is checked byte for byte. Prints for each run and then for all runs of a case the
# median and 90th percentile of the error of the figures, the last two lines one per case. A figure
# is whole seconds, so it is as true as it can be within half a second of the truth, and a second
# is the least it can be wrong by in its last second: the error is
# max(|shown - true| - 0.5, 0) / max(true, 1) (without that, "1 sec left" 0.1 s before the end
# counted as 900 % and the last seconds made the 90th percentile).
set -euo pipefail
cd "$(dirname "$0")/.."

ROUNDS=${ROUNDS:-3}
PARTS=${PARTS:-13}
PART_MIB=${PART_MIB:-16}
RATE=${RATE:-1m}     # nginx's limit_rate, per connection, in the throttled case
CAP=${CAP:-8M}       # fetch-package's --limit-rate in the capped case
SKIP=${SKIP:-5}      # seconds into the run before the figures count
CASES="throttled capped"

source bench/package-common.sh
package_bench time-left python3
start_nginx "$SITE" "limit_rate $RATE;" throttled
THROTTLED="127.0.0.1:$PORT"
start_nginx "$SITE" "" plain
PLAIN="127.0.0.1:$PORT"

OUT="$WORK/time-left-out"
trap 'stop_owned_processes; rm -rf "$OUT"' EXIT

# run_case NAME HOST [OPTION...]: one run; its wall seconds go to $tmp/NAME.txt, its samples to
# $tmp/NAME-ROUND.samples and their errors to $tmp/NAME-errors.txt.
run_case() {
    local name=$1 host=$2
    shift 2
    rm -rf "$OUT" && mkdir -p "$OUT"
    /usr/bin/python3 bench/time-left.py "$SKIP" 600 "$tmp/$name-$round.samples" -- env LC_ALL=C.UTF-8 \
        "$FETCH" --state "$tmp/signing-times" --public-key "$PACKAGE_KEY" "$@" "$OUT" "$host" >>"$tmp/$name.txt"
    same_files "$SITE/$PACKAGE_VERSION" "$OUT/$PACKAGE_VERSION"
    relative_errors <"$tmp/$name-$round.samples" >>"$tmp/$name-errors.txt"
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

for round in $(seq "$ROUNDS"); do
    run_case throttled "$THROTTLED"
    run_case capped "$PLAIN" --limit-rate "$CAP"
    for name in $CASES; do
        echo "round $round $name: $(tail -n 1 "$tmp/$name.txt") s, error" \
            "$(relative_errors <"$tmp/$name-$round.samples" | summary)"
    done
done

printf '%-10s %10s\n' case "median s"
for name in $CASES; do
    printf '%-10s %10s\n' "$name" "$(median_of "$name")"
done
for name in $CASES; do
    echo "$name time left error $(summary <"$tmp/$name-errors.txt")"
done

#!/usr/bin/env bash
# A PC room: 8 empty PCs and the package hosts behind one line out capped at 12 MiB/s in all (a
# 100 Mbit/s line: a token bucket on the hosts' side of the link), each PC running fetch-package.
# Three shapes side by side in every round: one PC alone (--no-peers), the 8 PCs at once without
# peers (--no-peers) and the 8 PCs at once sharing (--share=60: they fetch different pieces from
# the hosts and swap them, and keep sharing once complete). Prints the time until all 8 have the
# package (each PC's moment is when it prints its version folder) and the body bytes the hosts
# sent, per round and as min/median/max; the goal is all 8 sharing within 1.5x one PC alone, the
# hosts sending at most 1.3x the package. Needs root (ip netns, tc). The network namespaces are
# on a bridge in a namespace of this run's own; every process is stopped by its PID.
#   bench/lan.sh [PACKAGE_MIB] [ROUNDS]     defaults: 1024 MiB, 3 rounds
#   SHAPES="alone sharing" bench/lan.sh      without the 8 PCs fetching alone (8 times as long)
set -euo pipefail
cd "$(dirname "$0")/.."
MIB=${1:-1024}
ROUNDS=${2:-3}
SHAPES=${SHAPES:-alone no-peers sharing}
PCS=8
PART_MIB=$((MIB >= 512 ? 128 : 32))
PARTS=$(((MIB + PART_MIB - 1) / PART_MIB))
BENCH_PEERS=1  # the PCs are namespaces of this run's own
source bench/package-common.sh
[ "$(id -u)" = 0 ] || { echo "lan.sh: network namespaces need root" >&2; exit 1; }
package_bench "lan-$MIB" iproute2
build_tools . "$BUILD" zq3-peer-fetch

source bench/lan-lab.sh
lab_start zqlanroom 10.213.3
pc hosts 1
# The line out: what the hosts send to the room, 12 MiB/s in all.
ip netns exec "$lab-hosts" tc qdisc add dev eth0 root tbf rate 100663296bit burst 256k latency 100ms
for ((n = 1; n <= PCS; n++)); do pc "pc$n" $((10 + n)); done

nginx_conf "$SITE" 80
# A room's PCs open up to 32 connections each.
sed -i -e 's/listen 127.0.0.1:80/listen 10.213.3.1:80/' -e 's/worker_connections 64/worker_connections 1024/' \
    "$tmp/nginx.conf"
ip netns exec "$lab-hosts" nginx -c "$tmp/nginx.conf" -p "$tmp" &
pids+=("$!")
listening() { ip netns exec "$lab-hosts" ss -Htln 'sport = :80' | grep -q .; }
wait_for 10 listening || { echo "nginx did not start: $(cat "$tmp/error.log")" >&2; exit 1; }

host_bytes() { awk '$4 ~ "^/'"$PACKAGE_VERSION"'/" { s += $1 } END { print s + 0 }' "$tmp/access.log"; }
# Every PC printed its version folder (complete), or one ended without (failed: stops the wait).
all_there() {
    local n
    for n in "$@"; do
        [ -s "$tmp/out$n" ] && continue
        kill -0 "${fetches[n - 1]}" 2>/dev/null || return 0
        return 1
    done
}

# shape NAME COUNT OPTIONS...: COUNT PCs fetch at once; the time until every one has it and the
# hosts' bytes go to $tmp/NAME-seconds.txt and $tmp/NAME-bytes.txt.
shape() {
    local name=$1 count=$2 n started done_at pid
    shift 2
    : >"$tmp/access.log"
    local fetches=() list=()
    for ((n = 1; n <= count; n++)); do
        rm -rf "$WORK/lan-pc$n" "$tmp/out$n"
        mkdir -p "$WORK/lan-pc$n"
        : >"$tmp/out$n"
        list+=("$n")
    done
    started=$(date +%s.%N)
    for ((n = 1; n <= count; n++)); do
        ip netns exec "$lab-pc$n" "$FETCH" "$@" --state "$tmp/state$n" --public-key "$PACKAGE_KEY" \
            "$WORK/lan-pc$n" 10.213.3.1 >"$tmp/out$n" 2>"$tmp/err$n" &
        pids+=("$!")
        fetches+=("$!")
    done
    wait_for 3600 all_there "${list[@]}" || true
    done_at=$(date +%s.%N)
    for n in "${list[@]}"; do
        [ -s "$tmp/out$n" ] || { echo "$name: PC $n did not complete: $(tail -c 400 "$tmp/err$n")" >&2; exit 1; }
    done
    for pid in "${fetches[@]}"; do stop_pid "$pid"; done
    for ((n = 1; n <= count; n++)); do
        same_files "$SITE/$PACKAGE_VERSION" "$WORK/lan-pc$n/$PACKAGE_VERSION"
    done
    awk -v a="$started" -v b="$done_at" 'BEGIN { printf "%.2f\n", b - a }' >>"$tmp/$name-seconds.txt"
    host_bytes >>"$tmp/$name-bytes.txt"
    printf '  %-10s %7.2f s, the hosts sent %.2fx the package; %s\n' "$name" "$(tail -n 1 "$tmp/$name-seconds.txt")" \
        "$(div "$(tail -n 1 "$tmp/$name-bytes.txt")" "$PACKAGE_BYTES")" "$(grep '^complete' "$tmp/err1" | tail -n 1)"
}

echo "lan.sh: $PCS PCs and the hosts behind 12 MiB/s, a package of $MIB MiB ($PARTS parts), $ROUNDS rounds"
for ((round = 1; round <= ROUNDS; round++)); do
    echo "round $round:"
    for name in $SHAPES; do
        case $name in
        alone) shape alone 1 --no-peers ;;
        no-peers) shape no-peers "$PCS" --no-peers ;;
        sharing) shape sharing "$PCS" --share=60 ;;
        *) echo "lan.sh: no shape $name" >&2; exit 1 ;;
        esac
    done
done
for ((n = 1; n <= PCS; n++)); do rm -rf "$WORK/lan-pc$n"; done
for name in $SHAPES; do
    awk -v p="$PACKAGE_BYTES" '{ printf "%.3f\n", $1 / p }' "$tmp/$name-bytes.txt" >"$tmp/$name-x.txt"
    echo "$name: time min/median/max $(spread_of "$name-seconds") s; hosts sent min/median/max $(spread_of "$name-x") x the package"
done
if [ -s "$tmp/sharing-seconds.txt" ] && [ -s "$tmp/alone-seconds.txt" ]; then
    paste "$tmp/sharing-seconds.txt" "$tmp/alone-seconds.txt" | awk '{ printf "%.3f\n", $1 / $2 }' >"$tmp/ratio.txt"
    echo "all $PCS sharing / one PC alone: min/median/max $(spread_of ratio) (goal: at most 1.5; the hosts at most 1.3x the package)"
fi

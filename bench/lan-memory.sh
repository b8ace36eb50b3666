#!/usr/bin/env bash
# Memory and speed of fetch-package --serve on a large package: one PC serves it, one empty PC
# (a plain libtorrent client, Debian's python3-libtorrent) fetches all of it from there. Both
# are network namespaces on a bridge in a namespace of this run's own; the hosts' nginx is a
# third. Prints the serving process's peak resident memory (VmHWM), the time the empty PC needed
# and the rate (and when the serving PC was found), then fetch-package's own fetch from the serving
# PC with the peaks of its two processes. Needs root (ip netns). The package, the serving PC's copy (hard links) and the
# empty PC's folder are below BENCH_DIR (default /var/tmp/zq3-bench): room for twice the package.
#   bench/lan-memory.sh [PACKAGE_MIB] [ROUNDS]     defaults: 2048 MiB, 3 rounds
set -euo pipefail
cd "$(dirname "$0")/.."
MIB=${1:-2048}
ROUNDS=${2:-3}
PARTS=$(((MIB + 511) / 512))
PART_MIB=512
BENCH_PEERS=1  # the PCs are namespaces of this run's own
source bench/package-common.sh
[ "$(id -u)" = 0 ] || { echo "lan-memory.sh: network namespaces need root" >&2; exit 1; }
package_bench "lan-memory-$MIB" iproute2
export PACKAGE_KEY

source bench/lan-lab.sh
lab_start zqlanbench 10.213.1
pc hosts 1
pc room 2
pc empty 3

nginx_conf "$SITE" 80
sed -i 's/listen 127.0.0.1:80/listen 10.213.1.1:80/' "$tmp/nginx.conf"
ip netns exec "$lab-hosts" nginx -c "$tmp/nginx.conf" -p "$tmp" &
pids+=("$!")
listening() { ip netns exec "$lab-hosts" ss -Htln 'sport = :80' | grep -q .; }
wait_for 10 listening || { echo "nginx did not start: $(cat "$tmp/error.log")" >&2; exit 1; }

cat >"$tmp/receive.py" <<'PY'
import sys, time
import libtorrent as lt
torrent, folder, limit = sys.argv[1], sys.argv[2], float(sys.argv[3])
session = lt.session({'listen_interfaces': '0.0.0.0:6881', 'enable_dht': False, 'enable_upnp': False,
                      'enable_natpmp': False, 'enable_outgoing_utp': False, 'enable_incoming_utp': False})
handle = session.add_torrent({'ti': lt.torrent_info(torrent), 'save_path': folder})
start = time.monotonic()
met = -1.0
while not handle.status().is_seeding and time.monotonic() - start < limit:
    if met < 0 and handle.status().num_peers > 0:
        met = time.monotonic() - start
    time.sleep(0.05)
status = handle.status()
print('%.2f %.2f %d %d' % (time.monotonic() - start, met, status.total_payload_download, status.is_seeding))
PY

room=$WORK/lan-memory-room empty=$WORK/lan-memory-empty
rm -rf "$room"
mkdir -p "$room"
cp -al "$SITE/$PACKAGE_VERSION" "$room/"
for ((round = 1; round <= ROUNDS; round++)); do
    ip netns exec "$lab-room" "$FETCH" --serve --state "$tmp/state" --public-key "$PACKAGE_KEY" "$room" 10.213.1.1 \
        2>"$tmp/serve.log" &
    serve=$!
    pids+=("$serve")
    wait_for 60 grep -q "^sharing package" "$tmp/serve.log" || { cat "$tmp/serve.log" >&2; exit 1; }
    rm -rf "$empty"
    mkdir -p "$empty"
    read -r seconds met received complete < <(ip netns exec "$lab-empty" /usr/bin/python3 "$tmp/receive.py" \
        "$SITE/InstallDownInfo.torrent" "$empty" 600)
    [ "$complete" = 1 ] || { echo "round $round: the empty PC got $received bytes only" >&2; exit 1; }
    same_files "$SITE/$PACKAGE_VERSION" "$empty/$PACKAGE_VERSION"
    # The program's own fetch from the serving PC: the peaks of fetch-package and of its fetching
    # process (zq3-peer-fetch), sampled while it runs (an ended process's peak is gone).
    rm -rf "$empty"
    mkdir -p "$empty"
    ip netns exec "$lab-empty" "$FETCH" --state "$tmp/state-empty" --public-key "$PACKAGE_KEY" "$empty" 10.213.1.1 \
        >/dev/null 2>"$tmp/fetch.log" &
    fetch=$!
    pids+=("$fetch")
    fetch_peak=0 child_peak=0
    look=0
    while ((look++ < 6000)) && kill -0 "$fetch" 2>/dev/null; do
        now=$(awk '/^VmHWM/ { print $2 }' "/proc/$fetch/status" 2>/dev/null || echo 0)
        fetch_peak=$((now > fetch_peak ? now : fetch_peak))
        for child in $(pgrep -P "$fetch" 2>/dev/null); do
            now=$(awk '/^VmHWM/ { print $2 }' "/proc/$child/status" 2>/dev/null || echo 0)
            child_peak=$((now > child_peak ? now : child_peak))
        done
        sleep 0.1
    done
    wait "$fetch" || { cat "$tmp/fetch.log" >&2; exit 1; }
    same_files "$SITE/$PACKAGE_VERSION" "$empty/$PACKAGE_VERSION"
    peak=$(awk '/^VmHWM/ { print $2 }' "/proc/$serve/status")
    stop_pid "$serve"
    echo "$fetch_peak" >>"$tmp/fetch-peak.txt"
    echo "$child_peak" >>"$tmp/child-peak.txt"
    echo "$seconds" >>"$tmp/seconds.txt"
    echo "$peak" >>"$tmp/peak.txt"
    printf 'round %d: %s MiB in %.2f s (the serving PC found after %.2f s, %.0f MiB/s), serving process peak %.1f MiB; %s\n' \
        "$round" "$MIB" "$seconds" "$met" "$(div "$received" "$(awk -v s="$seconds" 'BEGIN { print s * 1048576 }')")" \
        "$(div "$peak" 1024)" "$(tail -n 1 "$tmp/serve.log")"
    printf '  fetch-package from it: peak %.1f MiB, its fetching process %.1f MiB; %s\n' "$(div "$fetch_peak" 1024)" \
        "$(div "$child_peak" 1024)" "$(grep '^complete' "$tmp/fetch.log" | tail -n 1)"
done
rm -rf "$empty" "$room"
min_max() { sort -n "$tmp/$1.txt" | awk '{ v[NR] = $1 } END { printf "min %s, max %s", v[1], v[NR] }'; }
echo "time: $(min_max seconds), median $(median_of seconds) s; serving peak KiB: $(min_max peak), median $(median_of peak)"
echo "fetch-package peak KiB: $(min_max fetch-peak), median $(median_of fetch-peak); its fetching process: $(min_max child-peak), median $(median_of child-peak)"

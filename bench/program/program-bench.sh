#!/usr/bin/env bash
# Benchmarks of the whole program, measured side by side in one run and printed, never judged:
#  1. CPU of the program while it downloads a rate-limited package, against curl fetching the
#     same files at the same rate: the share of one core the program spends beyond the transfer.
#  2. CPU while the window is open and idle (after a stopped download).
#  3. Time from start to the options dialog on screen.
# Uses the end-to-end copy of the program (fixed test port, test key) from a build folder.
# Usage: bench/program/program-bench.sh [BUILD_DIR] [DATA_MB] [RATE]
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-app} data_mb=${2:-48} rate=${3:-4m}
program=$build/tests/e2e/ZQ3InstallDownloader_e2e
keys=$build/tests/e2e/keys
port=$(sed -n 's/^E2E_PACKAGE_PORT:STRING=//p' "$build/CMakeCache.txt")
demo_tools=$root/tools/demo
[[ -x $program && -n $port ]] || { echo "build $program first (cmake --build $build --target ZQ3InstallDownloader_e2e)" >&2; exit 1; }
ticks=$(getconf CLK_TCK)
"$root/tools/install-packages.sh" curl time nginx xvfb xdotool x11-utils p7zip-full minisign

source "$demo_tools/owned-processes.sh"
tmp=$(mktemp -d /tmp/zq3-bench.XXXXXX)
die() { echo "program-bench: $*" >&2; exit 1; }
accepts() { port_accepts "$port"; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null; }
now_ms() { date +%s%3N; }

echo "making a $data_mb MB package ..."
"$demo_tools/make-demo-package.sh" "$tmp/package" "$keys/test.key" "$keys/test.pub" "$data_mb" || die "no package"
# No peer description: the program then starts no peer session on the machine's network.
find "$tmp/package" -name InstallDownInfo.torrent -delete
accepts && die "port $port is in use"
"$demo_tools/write-nginx-conf.sh" "$tmp/nginx" "$tmp/package" "$port" "$rate"
nginx -p "$tmp/nginx" -c "$tmp/nginx/nginx.conf" &
pids+=($!)
wait_for 10 accepts || die "nginx did not start"

start_xvfb "$tmp" || die "no usable display"

# Starts the program with a fresh download folder; sets program_pid.
start_program() {
    rm -rf "$tmp/xdg" "$tmp/Desktop" "$tmp/report"
    mapfile -t handler_env < <("$demo_tools/install-open-handler.sh" "$tmp/xdg" "$tmp/report" "$tmp/Desktop")
    mkdir -p "$tmp/runtime" && chmod 700 "$tmp/runtime"
    env "${handler_env[@]}" XDG_RUNTIME_DIR="$tmp/runtime" XDG_CURRENT_DESKTOP= DESKTOP_SESSION= \
        "$program" >"$tmp/program.log" 2>&1 &
    program_pid=$!
    pids+=("$program_pid")
}
end_program() { kill "$program_pid" 2>/dev/null; wait "$program_pid" 2>/dev/null; }

# 3. Start to dialog, five times.
startups=()
for _ in 1 2 3 4 5; do
    t0=$(now_ms)
    start_program
    wait_for 30 x_has_window '^Select Setup Language$' || die "no dialog"
    startups+=($(($(now_ms) - t0)))
    end_program
done

# 1. The download: program CPU over the transfer, from the dialog's OK to the program's end.
start_program
wait_for 30 x_has_window '^Select Setup Language$' || die "no dialog"
cpu0=$(cpu_ticks "$program_pid")
t0=$(now_ms)
x_key "$(x_window '^Select Setup Language$')" Return || die "the dialog took no key"
last=$cpu0
while kill -0 "$program_pid" 2>/dev/null; do
    c=$(cpu_ticks "$program_pid") && [[ -n $c ]] && last=$c
    sleep 0.05
    (($(now_ms) - t0 > 600000)) && die "download did not end"
done
t1=$(now_ms)
wait "$program_pid"
program_cpu_ms=$(((last - cpu0) * 1000 / ticks))
program_ms=$((t1 - t0))

# The same files, the same rate, fetched by curl alone: one output per URL, or curl would
# write all but the first to standard output.
base=http://127.0.0.1:$port/ZQ3InstallDownload
curl_args=(-o /dev/null "$base/InstallDownInfo.ini")
for f in "$tmp/package/1"/*; do curl_args+=(-o /dev/null "$base/1/$(basename "$f")"); done
curl_stats=$( { /usr/bin/time -f '%U %S %e' curl -sf "${curl_args[@]}" ; } 2>&1 | tail -n 1)
read -r curl_user curl_sys curl_elapsed <<<"$curl_stats"

# 2. Idle: a stopped download leaves the window open with no worker.
start_program
wait_for 30 x_has_window '^Select Setup Language$' || die "no dialog"
x_key "$(x_window '^Select Setup Language$')" Return || die "the dialog took no key"
wait_for 30 test -s "$tmp/Desktop/1/Data.7z.001" || die "no download"
main=$(x_window '^ZQ3InstallDownloader$')
timeout 10 xdotool mousemove --window "$main" 522 22 click 1 || die "could not click the close button"
sleep 2
idle0=$(cpu_ticks "$program_pid"); i0=$(now_ms)
sleep 5
idle1=$(cpu_ticks "$program_pid"); i1=$(now_ms)
end_program

pct() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? 100 * a / b : 0) }'; }
sorted=$(printf '%s\n' "${startups[@]}" | sort -n | tr '\n' ' ')
curl_cpu_ms=$(awk -v u="$curl_user" -v s="$curl_sys" 'BEGIN { printf "%d", (u + s) * 1000 }')
curl_ms=$(awk -v e="$curl_elapsed" 'BEGIN { printf "%d", e * 1000 }')
total_mb=$(du -sm "$tmp/package" | cut -f1)

echo
echo "package: $total_mb MB served at $rate per request"
printf 'download, program: %6d ms wall, %6d ms CPU = %s%% of one core\n' "$program_ms" "$program_cpu_ms" "$(pct "$program_cpu_ms" "$program_ms")"
printf 'download, curl:    %6d ms wall, %6d ms CPU = %s%% of one core\n' "$curl_ms" "$curl_cpu_ms" "$(pct "$curl_cpu_ms" "$curl_ms")"
printf 'program beyond the transfer: %s%% of one core\n' \
    "$(awk -v p="$(pct "$program_cpu_ms" "$program_ms")" -v c="$(pct "$curl_cpu_ms" "$curl_ms")" 'BEGIN { printf "%.2f", p - c }')"
printf 'idle with the window open: %d ms CPU in %d ms = %s%% of one core\n' \
    $(((idle1 - idle0) * 1000 / ticks)) $((i1 - i0)) "$(pct $(((idle1 - idle0) * 1000 / ticks)) $((i1 - i0)))"
echo "start to options dialog (ms, 5 runs, sorted): $sorted"

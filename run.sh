#!/usr/bin/env bash
# The demo: installs what is missing, builds the program for a package server on this machine,
# makes and serves a demo package, and runs the program. Without a display (or with
# --headless) it runs under Xvfb, accepts the options dialog itself and saves screenshots.
# Everything it makes stays in .demo/ and build-run/; the user's own desktop is not touched.
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
demo=$root/.demo
port=18080
headless=0
[[ ${1:-} == --headless || -z ${DISPLAY:-} ]] && headless=1

say() { printf '\n== %s\n' "$*"; }

tools/install-packages.sh cmake g++ make pkg-config qt6-base-dev libcurl4-openssl-dev libssl-dev \
    libsodium-dev nginx xvfb xauth xdotool x11-utils imagemagick fonts-nanum p7zip-full minisign xdg-utils file \
    qt6-tools-dev qt6-l10n-tools qt6-translations-l10n libtorrent-rasterbar-dev python3-libtorrent

source tools/demo/owned-processes.sh

say "Demo signing key"
mkdir -p "$demo/keys"
if [[ ! -f $demo/keys/demo.key ]]; then
    minisign -G -W -p "$demo/keys/demo.pub" -s "$demo/keys/demo.key" >/dev/null
fi
public_key=$(tail -n 1 "$demo/keys/demo.pub")
echo "$demo/keys/demo.pub"

say "Building into build-run/"
cmake -S . -B build-run -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DPACKAGE_HOST="127.0.0.1:$port" -DPACKAGE_PUBLIC_KEY="$public_key" >/dev/null
# A failed build ends the demo: an older program left in build-run/ is never started.
if ! cmake --build build-run --target ZQ3InstallDownloader -j"$(nproc)" >build-run/build.log 2>&1; then
    grep -E -A3 'error' build-run/build.log >&2 || tail -n 30 build-run/build.log >&2
    echo "the build failed; see build-run/build.log" >&2
    exit 1
fi
grep -E 'warning' build-run/build.log || true
program=$root/build-run/app/ZQ3InstallDownloader

say "Demo package"
tools/demo/make-demo-package.sh "$demo/package" "$demo/keys/demo.key" "$demo/keys/demo.pub"
echo "$demo/package"

say "Package server on 127.0.0.1:$port"
if port_accepts "$port"; then
    echo "port $port is already in use" >&2
    exit 1
fi
# Each connection is held to 512 KiB/s, so the several at once take a few seconds to watch.
tools/demo/write-nginx-conf.sh "$demo/nginx" "$demo/package" "$port" 512k
nginx -p "$demo/nginx" -c "$demo/nginx/nginx.conf" &
pids+=($!)
wait_for 5 port_accepts "$port" || { echo "nginx did not start" >&2; exit 1; }

say "Temporary \"open\" handler for the installer"
rm -rf "$demo/xdg" "$demo/Desktop"
report=$demo/installer-report.txt
rm -f "$report"
mapfile -t handler_env < <(tools/demo/install-open-handler.sh "$demo/xdg" "$report" "$demo/Desktop")
echo "$demo/xdg (the download folder proposed is $demo/Desktop)"

# The program sees only the demo's own desktop settings.
run_env=(env "${handler_env[@]}" XDG_CURRENT_DESKTOP= DESKTOP_SESSION= XDG_RUNTIME_DIR="$demo/runtime")
mkdir -p "$demo/runtime" && chmod 700 "$demo/runtime"

status=0
if ((headless == 0)); then
    say "Starting the program on $DISPLAY"
    "${run_env[@]}" "$program" || status=$?
else
    say "Starting the program under Xvfb"
    shots=$demo/screenshots
    mkdir -p "$shots"
    start_xvfb "$demo" || exit 1

    "${run_env[@]}" "$program" >"$demo/program.log" 2>&1 &
    program_pid=$!
    pids+=("$program_pid")

    wait_for 30 x_has_window '^Select Setup Language$' || { echo "the options dialog did not appear" >&2; exit 1; }
    dialog=$(x_window '^Select Setup Language$')
    sleep 0.5
    timeout 10 import -window root "$shots/1-options-dialog.png"
    x_key "$dialog" Return || { echo "the options dialog took no key" >&2; exit 1; }

    sleep 2
    timeout 10 import -window root "$shots/2-downloading.png"
    stopped() { ! kill -0 "$program_pid" 2>/dev/null; }
    if wait_for 120 stopped; then
        wait "$program_pid" || status=$?
        echo "program ended with exit code $status"
    else
        timeout 10 import -window root "$shots/3-still-open.png"
        echo "the program did not end within two minutes; see $shots/3-still-open.png" >&2
        status=1
    fi
    echo "Screenshots: $shots/1-options-dialog.png $shots/2-downloading.png"
    echo "Program log: $demo/program.log"
fi

say "Result"
# The desktop opens the installer on its own; give its stand-in time to unpack.
wait_for 30 test -f "$report" || true
echo "Downloaded into: $demo/Desktop"
ls -l "$demo/Desktop"/* 2>/dev/null || true
if [[ -f $report ]]; then
    echo "The installer was opened by the desktop; its stand-in reports ($report):"
    sed 's/^/  /' "$report"
else
    echo "The installer was not opened (no $report)."
fi
exit "$status"

#!/usr/bin/env bash
# One end-to-end scenario: the real program under its own Xvfb, driven with xdotool, against
# nginx on loopback serving a fresh demo package. Every wait is bounded; every process it
# starts is stopped by its own PID.
# Usage: e2e_test.sh accept|close-during-download|pause-resume|cancel|failed-run|swap-at-launch|wine-fails
#                    PROGRAM PORT KEYDIR [PROGRAM OPTIONS...]
set -uo pipefail
scenario=${1:?} program=${2:?} port=${3:?} keys=${4:?}
program_options=("${@:5}")
demo_tools=$(cd "$(dirname "$0")/../../tools/demo" && pwd)

source "$demo_tools/owned-processes.sh"
tmp=$(mktemp -d /tmp/zq3-e2e.XXXXXX)

fail() {
    echo "FAIL ($scenario): $*"
    [[ -n ${DISPLAY:-} ]] && timeout 10 import -window root "$tmp/failure.png" 2>/dev/null &&
        cp "$tmp/failure.png" "/tmp/zq3-e2e-$scenario-failure.png" &&
        echo "screen: /tmp/zq3-e2e-$scenario-failure.png"
    [[ -f $tmp/program.log ]] && grep -v '^[*<>{}]' "$tmp/program.log" | tail -n 20
    exit 1
}
accepts() { port_accepts "$port"; }
running() { kill -0 "$program_pid" 2>/dev/null; }
stopped() { ! running; }
window_named() { x_window "$1"; }
visible_windows() { timeout 5 xdotool search --onlyvisible --name '.' 2>/dev/null | wc -l; }
has_window() { x_has_window "$1"; }
click_close() { timeout 10 xdotool mousemove --window "$main" 522 22 click 1 || fail "could not click the close button"; }

# Package: small for a quick run, larger and served slowly when it is to be interrupted.
data_mb=2 rate=0
[[ $scenario == close-during-download || $scenario == pause-resume ]] && data_mb=16 rate=512k
"$demo_tools/make-demo-package.sh" "$tmp/package" "$keys/test.key" "$keys/test.pub" "$data_mb" ||
    fail "could not make the package"
# An unsigned description file fails the run.
[[ $scenario == failed-run ]] && find "$tmp/package" -name '*.minisig' -delete
# Without its peer description the program takes the package from the host alone: a peer session
# here would announce itself on the machine's network.
find "$tmp/package" -name InstallDownInfo.torrent -delete

accepts && fail "port $port is in use; set E2E_PACKAGE_PORT to a free one"
"$demo_tools/write-nginx-conf.sh" "$tmp/nginx" "$tmp/package" "$port" "$rate"
nginx -p "$tmp/nginx" -c "$tmp/nginx/nginx.conf" 2>"$tmp/nginx/stderr" &
pids+=($!)
wait_for 10 accepts || fail "nginx did not start: $(cat "$tmp/nginx/stderr")"

report=$tmp/installer-report.txt
desktop=$tmp/Desktop
mapfile -t handler_env < <("$demo_tools/install-open-handler.sh" "$tmp/xdg" "$report" "$desktop")
installer_name=ZQ3Setup_Download.exe
# The installer the program hands over lies in its private folder of checked files.
launched_installer() { sed -n 's/^installer=//p' "$report"; }
expect_private_launch() {
    local launched
    launched=$(launched_installer)
    [[ $launched =~ ^$desktop/\.zq3-launch-[A-Za-z0-9]{6}/$installer_name$ ]] || fail "wrong file opened: $launched"
    cmp -s "$launched" "$tmp/package/1/$installer_name" || fail "the opened installer is not the published one"
}
case $scenario in
swap-at-launch)
    # Another program renames a file over the installer in the version folder just as the
    # desktop's handler gets it, that is right after the program's last check.
    printf 'MZ swapped in\n' > "$tmp/swapped.exe"
    wrapper=$tmp/xdg/open-installer
    mv "$wrapper" "$wrapper.real"
    printf '#!/bin/sh\ncp %q %q && mv -f %q %q\nexec %q "$@"\n' "$tmp/swapped.exe" "$desktop/1/.swap" \
        "$desktop/1/.swap" "$desktop/1/$installer_name" "$wrapper.real" > "$wrapper"
    chmod +x "$wrapper"
    ;;
wine-fails)
    # No handler for the installer; a wine on PATH that fails as one without its 32-bit part does.
    rm -f "$tmp/xdg/config/mimeapps.list" "$tmp/xdg/data/applications/"*.desktop
    mkdir -p "$tmp/bin"
    printf '#!/bin/sh\nprintf "%%s\\n" "$1" > %q\necho "it looks like wine32 is missing, you should install it." >&2\nexit 1\n' \
        "$report" > "$tmp/bin/wine"
    chmod +x "$tmp/bin/wine"
    handler_env+=("PATH=$tmp/bin:$PATH")
    ;;
esac

start_xvfb "$tmp" || fail "no usable display"

mkdir -p "$tmp/home" "$tmp/runtime" && chmod 700 "$tmp/runtime"
args=("${program_options[@]}")
[[ $scenario == failed-run ]] && args+=(--verbose)
start_program() {
    env "${handler_env[@]}" HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/runtime" XDG_CURRENT_DESKTOP= \
        DESKTOP_SESSION= "$program" "${args[@]}" >>"$tmp/program.log" 2>&1 &
    program_pid=$!
    pids+=("$program_pid")
    wait_for 30 has_window '^Select Setup Language$' || fail "the options dialog did not appear"
    dialog=$(window_named '^Select Setup Language$')
}
start_program
exit_code() { wait "$program_pid"; echo $?; }
expect_package_on_disk() {
    for file in "$tmp/package/1"/*; do
        cmp -s "$file" "$desktop/1/$(basename "$file")" || fail "$(basename "$file") not downloaded intact"
    done
}

case $scenario in
accept)
    x_key "$dialog" Return || fail "the options dialog took no key"
    wait_for 60 stopped || fail "the program did not end after the download"
    code=$(exit_code)
    [[ $code == 0 ]] || fail "exit code $code"
    expect_package_on_disk
    [[ -e $desktop/InstallDownInfo.ini ]] && fail "the description file was left behind"
    grep -q ' "GET /ZQ3InstallDownload/1/Data.7z.001 ' "$tmp/nginx/access.log" ||
        fail "Lite Install did not read below /ZQ3InstallDownload"
    # The desktop opened the installer through the temporary handler, which unpacked the data.
    wait_for 30 test -f "$report" || fail "the installer was not opened"
    expect_private_launch
    grep -qx 'status=ok' "$report" || fail "the stand-in could not unpack: $(cat "$report")"
    # The finished package is read-only: a writer would have to change the mode first.
    for file in "$desktop/1"/*; do
        [[ $(stat -c %a "$file") == 444 ]] || fail "$(basename "$file") is not read-only"
    done
    grep -qE '^(\* |> GET )' "$tmp/program.log" && fail "transfer trace without --verbose"
    ;;
close-during-download)
    x_key "$dialog" Return || fail "the options dialog took no key"
    wait_for 30 has_window '^ZQ3InstallDownloader$' || fail "the main window did not appear"
    main=$(window_named '^ZQ3InstallDownloader$')
    # Other programs know the window by its class; it is centred on the 1366 x 768 screen.
    timeout 5 xprop -id "$main" WM_CLASS | grep -q '"ZQ3_InstallDownloader"$' ||
        fail "WM_CLASS is $(timeout 5 xprop -id "$main" WM_CLASS)"
    geometry=$(timeout 5 xdotool getwindowgeometry "$main" | tr -s ' \n' ' ')
    [[ $geometry == *"Position: 410,209 "*"Geometry: 545x350"* ]] || fail "window at $geometry"
    wait_for 30 test -s "$desktop/1/Data.7z.001" || fail "the download did not start"
    click_close
    # The download stops: no file grows any more, no box appears, the window stays.
    sleep 2
    before=$(du -sb "$desktop/1" | cut -f1)
    files_before=$(ls "$desktop/1")
    sleep 2
    after=$(du -sb "$desktop/1" | cut -f1)
    [[ $before == "$after" ]] || fail "the download went on after the close ($before -> $after bytes)"
    running || fail "the first close ended the program during a download"
    has_window '^ZQ3InstallDownloader$' || fail "the window went away"
    [[ $(visible_windows) == 1 ]] || fail "a box or another window appeared"
    # Several parts move at once; none is started after the stop.
    [[ $(ls "$desktop/1") == "$files_before" ]] || fail "parts after the stop were fetched"
    # With no download left, the second close ends the program.
    click_close
    wait_for 10 stopped || fail "the second close did not end the program"
    code=$(exit_code)
    [[ $code == 2 ]] || fail "exit code $code after a stop"
    [[ -f $report ]] && fail "the installer was opened after a stopped download"
    # What arrived before the stop stayed on disk, though far less than the write buffer.
    partial=$(cd "$desktop/1" && ls Data.7z.* | sort | tail -n 1)
    kept=$(stat -c %s "$desktop/1/$partial")
    ((kept > 0)) || fail "$partial was left empty"
    cmp -s -n "$kept" "$desktop/1/$partial" "$tmp/package/1/$partial" || fail "$partial is no prefix of the server's"
    # The next run asks whether to continue, and continues that part from its last byte.
    start_program
    x_key "$dialog" Return || fail "the options dialog took no key"
    wait_for 30 has_window '^Confirm$' || fail "the question whether to continue did not appear"
    x_key "$(window_named '^Confirm$')" Return || fail "the question took no key"
    wait_for 120 stopped || fail "the continued download did not end"
    code=$(exit_code)
    [[ $code == 0 ]] || fail "exit code $code after the continued download"
    expect_package_on_disk
    full=$(stat -c %s "$tmp/package/1/$partial")
    if ((kept < full)); then
        grep -q "GET /ZQ3InstallDownload/1/$partial HTTP/1.1\" 206 $((full - kept)) \"bytes=$kept-" \
            "$tmp/nginx/access.log" || fail "$partial was not continued from byte $kept: $(grep "$partial" "$tmp/nginx/access.log")"
    fi
    ;;
pause-resume)
    x_key "$dialog" Return || fail "the options dialog took no key"
    wait_for 30 has_window '^ZQ3InstallDownloader$' || fail "the main window did not appear"
    main=$(window_named '^ZQ3InstallDownloader$')
    wait_for 30 test -s "$desktop/1/Data.7z.001" || fail "the download did not start"
    connections() { ss -Htn state established "( dport = :$port )" | wc -l; }
    some_open() { [[ $(connections) != 0 ]]; }
    none_open() { [[ $(connections) == 0 ]]; }
    some_open || fail "no connection seen while downloading"
    x_key "$main" p || fail "the window took no P"
    # Paused: every connection to the server closes within 2 s, and no file grows.
    wait_for 3 none_open || fail "$(connections) connections stayed open while paused"
    before=$(du -sb "$desktop/1" | cut -f1)
    sleep 2
    after=$(du -sb "$desktop/1" | cut -f1)
    [[ $before == "$after" ]] || fail "the download went on while paused ($before -> $after bytes)"
    running || fail "the pause ended the program"
    [[ $(visible_windows) == 1 ]] || fail "a box or another window appeared"
    # Space resumes: the parts go on from their lengths and the installer is handed over.
    x_key "$main" space || fail "the window took no Space"
    wait_for 120 stopped || fail "the resumed download did not end"
    code=$(exit_code)
    [[ $code == 0 ]] || fail "exit code $code after the resumed download"
    expect_package_on_disk
    grep -q '" 206 ' "$tmp/nginx/access.log" || fail "no part was continued after the pause"
    wait_for 30 test -f "$report" || fail "the installer was not opened"
    expect_private_launch
    grep -qx 'status=ok' "$report" || fail "the stand-in could not unpack: $(cat "$report")"
    ;;
cancel)
    x_key "$dialog" Escape || fail "the options dialog took no key"
    wait_for 10 stopped || fail "the program did not end after Cancel"
    code=$(exit_code)
    [[ $code == 2 ]] || fail "exit code $code after Cancel"
    [[ -z $(ls -A "$desktop") ]] || fail "something was downloaded: $(ls -A "$desktop")"
    # The dialog looks at the descriptions for the sizes it shows; no file of a package is asked for.
    grep -vE '"GET /(ZQ3InstallDownload/)?InstallDownInfo\.ini(\.minisig)? ' "$tmp/nginx/access.log" |
        grep -q . && fail "the server was asked for more than descriptions: $(cat "$tmp/nginx/access.log")"
    ;;
failed-run)
    x_key "$dialog" Return || fail "the options dialog took no key"
    wait_for 30 has_window '^ZQ3InstallDownloader$' || fail "the main window did not appear"
    main=$(window_named '^ZQ3InstallDownloader$')
    error_box() { timeout 5 xdotool search --onlyvisible --name '.' 2>/dev/null | grep -vx "$main" | head -n 1; }
    box_open() { [[ -n $(error_box) ]]; }
    box_closed() { ! box_open; }
    wait_for 30 box_open || fail "no error box appeared"
    for _ in 1 2 3; do   # each box is answered with OK; the run may explain itself in more than one
        box_open || break
        x_key "$(error_box)" Return
        wait_for 2 box_closed
    done
    box_closed || fail "the error boxes stayed"
    running || fail "the program ended with the error box"
    xdotool mousemove --window "$main" 522 22 click 1
    wait_for 10 stopped || fail "the close did not end the program"
    code=$(exit_code)
    [[ $code == 1 ]] || fail "exit code $code after a failed run"
    [[ -e $desktop/1 ]] && fail "files were downloaded without a signature"
    grep -q '^User-Agent: ZQ3InstallDownloader/' "$tmp/program.log" ||
        fail "--verbose wrote no transfer trace naming the program"
    ;;
swap-at-launch)
    x_key "$dialog" Return || fail "the options dialog took no key"
    wait_for 60 stopped || fail "the program did not end after the download"
    code=$(exit_code)
    wait_for 30 test -f "$report" || fail "the installer was not opened"
    cmp -s "$tmp/swapped.exe" "$desktop/1/$installer_name" || fail "the swap did not happen"
    # The handler got the checked installer, whatever lies in the version folder now.
    [[ $code == 0 ]] || fail "exit code $code"
    expect_private_launch
    grep -qx 'status=ok' "$report" || fail "the stand-in could not unpack beside the installer: $(cat "$report")"
    ;;
wine-fails)
    x_key "$dialog" Return || fail "the options dialog took no key"
    wait_for 60 has_window '^ZQ3InstallDownloader$' || fail "the main window did not appear"
    main=$(window_named '^ZQ3InstallDownloader$')
    launch_box() { timeout 5 xdotool search --onlyvisible --name '^ZQ3InstallDownloader$' 2>/dev/null | grep -vx "$main" | head -n 1; }
    box_open() { [[ -n $(launch_box) ]]; }
    wait_for 90 box_open || fail "no box about wine appeared"
    wait_for 10 test -s "$report" || fail "wine was not started"
    [[ $(cat "$report") =~ ^$desktop/\.zq3-launch-[A-Za-z0-9]{6}/$installer_name$ ]] ||
        fail "wine got $(cat "$report")"
    sleep 1
    running || fail "the program ended although wine failed"
    x_key "$(launch_box)" Return
    xdotool mousemove --window "$main" 522 22 click 1
    wait_for 10 stopped || fail "the close did not end the program"
    code=$(exit_code)
    [[ $code == 1 ]] || fail "exit code $code after wine failed"
    ;;
*)
    fail "unknown scenario"
    ;;
esac
echo "PASS ($scenario)"

# Sourced by the demo, the end-to-end tests and the program benchmark. Every process they start
# goes into `pids` and is stopped by that PID at exit; the folder in `tmp`, when set, is removed.
# Every wait ends at its own bound: a wait by wall time, and each X request under `timeout`,
# since a busy X server can leave a client blocked for good.
pids=()
stop_owned_processes() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    [[ -z ${tmp:-} ]] || rm -rf "$tmp"
}
trap stop_owned_processes EXIT

# Runs "$@" every 50 ms until it succeeds, for at most $1 seconds of wall time.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.05
    done
}

# Something accepts connections on port $1 of the loopback address.
port_accepts() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# The X server in DISPLAY answers a request.
x_answers() { timeout 5 xdpyinfo >/dev/null 2>&1; }

# Starts an Xvfb of its own on a free display (log and display number in folder $1) and
# exports DISPLAY once the server answers requests, so a program started next can connect.
start_xvfb() {
    local dir=$1 attempt display pid
    # A display number of its own, drawn at random: a server that another program is just
    # shutting down removes its socket files on the way out, and would take a reused number's
    # socket with it. -noreset: the server would otherwise reset when its last client (the
    # readiness check) leaves, and refuse the program that connects during the reset.
    for attempt in 1 2 3 4 5 6 7 8; do
        display=$((100 + RANDOM % 800))
        [[ -e /tmp/.X$display-lock || -e /tmp/.X11-unix/X$display ]] && continue
        Xvfb ":$display" -screen 0 1366x768x24 -nolisten tcp -noreset >"$dir/xvfb.log" 2>&1 &
        pid=$!
        export DISPLAY=:$display
        # Ours answers, not one that took the number first (ours then has ended).
        if wait_for 20 x_answers && kill -0 "$pid" 2>/dev/null; then
            pids+=("$pid")
            return 0
        fi
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    echo "Xvfb did not start; see $dir/xvfb.log" >&2
    return 1
}

# The first visible window whose title matches the pattern $1; empty when there is none.
x_window() { timeout 5 xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
x_has_window() { [[ -n $(x_window "$1") ]]; }

# Gives window $1 the keyboard focus and types key $2.
x_key() { timeout 10 xdotool windowfocus --sync "$1" key "$2"; }

# Sourced by the demo, the end-to-end tests and the program benchmark. Every process they start
# goes into `pids` and is stopped by that PID at exit; the folder in `tmp`, when set, is removed.
pids=()
stop_owned_processes() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    [[ -z ${tmp:-} ]] || rm -rf "$tmp"
}
trap stop_owned_processes EXIT

# Polls "$@" every 10 ms for at most $1 seconds.
wait_for() {
    local seconds=$1 i
    shift
    for ((i = 0; i < seconds * 100; i++)); do "$@" && return 0; sleep 0.01; done
    "$@"
}

# Something accepts connections on port $1 of the loopback address.
port_accepts() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# shellcheck shell=bash disable=SC2034  # the variables set here are for the sourcing scripts
# Sourced by the package benchmarks (run from the repository's top folder): builds the tools,
# makes signed packages of random data and serves them from nginx on loopback. Every server goes
# into `pids` (tools/demo/owned-processes.sh) and is stopped by its PID at exit; `tmp` is the
# run's scratch folder, removed at exit.
source tools/demo/owned-processes.sh

WORK=${BENCH_DIR:-/var/tmp/zq3-bench}
BUILD=${BUILD_DIR:-build-bench-package}
tmp=$(mktemp -d)
mkdir -p "$WORK"

install_bench_packages() {
    tools/install-packages.sh cmake g++ make pkg-config qt6-base-dev libcurl4-openssl-dev libssl-dev \
        libsodium-dev nginx curl minisign p7zip-full libtorrent-rasterbar-dev python3-libtorrent iproute2 "$@"
}

# build_tools SOURCE BUILD_DIR TARGET...: a Release build of the targets. No publisher key is
# built in: the benchmarks name their own with --public-key.
build_tools() {
    local source=$1 build=$2
    shift 2
    local launcher=()
    if command -v ccache >/dev/null; then
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    if [ ! -f "$build/CMakeCache.txt" ]; then
        cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
            -DALLOW_UNSIGNED_PACKAGES=ON "${launcher[@]}" >"$tmp/configure.log" 2>&1 \
            || { cat "$tmp/configure.log" >&2; return 1; }
    fi
    cmake --build "$build" --target "$@" -j2 >"$tmp/build.log" 2>&1 || { tail -n 30 "$tmp/build.log" >&2; return 1; }
}

# make_package DIR PARTS PART_MIB [PART_KIB]: below DIR/site a package of a 1 MiB installer and
# PARTS archive parts of PART_MIB MiB, or of PART_KIB KiB when given (the last part shorter by a
# MiB, or by half a part when that is less), of random data, signed with a key made in DIR.
# Kept for the next run while the sizes stay. Sets PACKAGE_VERSION, PACKAGE_KEY (the public key
# line), PACKAGE_FILES (the names in the version folder) and PACKAGE_BYTES (all files served).
make_package() {
    local dir=$1 parts=$2 part_kib=${4:-$(($3 * 1024))}
    local stamp="$parts parts of $part_kib KiB"
    local shorter=$((part_kib / 2 < 1024 ? part_kib / 2 : 1024))
    PACKAGE_VERSION=1234
    if [ "$(cat "$dir/stamp" 2>/dev/null)" != "$stamp" ]; then
        echo "making a package of $stamp in $dir"
        rm -rf "$dir"
        mkdir -p "$dir/data"
        minisign -G -W -p "$dir/bench.pub" -s "$dir/bench.key" >/dev/null
        head -c 1048576 /dev/urandom >"$dir/Setup.exe"
        head -c $(((parts * part_kib - shorter) * 1024)) /dev/urandom >"$dir/data/game.bin"
        tools/make-package --version "$PACKAGE_VERSION" --installer "$dir/Setup.exe" --data "$dir/data" \
            --secret-key "$dir/bench.key" --out "$dir/site" --volume-size "${part_kib}k" --level 0 >/dev/null
        rm -rf "$dir/data"
        echo "$stamp" >"$dir/stamp"
    fi
    PACKAGE_KEY=$(tail -n 1 "$dir/bench.pub")
    mapfile -t PACKAGE_FILES < <(ls "$dir/site/$PACKAGE_VERSION")
    PACKAGE_BYTES=$(find "$dir/site" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
    cat "$dir/site/$PACKAGE_VERSION"/* >/dev/null  # the server reads from the page cache in every run
}

# package_bench NAME [PACKAGE...]: what every package benchmark sets up first: its Debian packages
# (and PACKAGE...), the Release fetch-package in FETCH, and the package of PARTS parts of PART_MIB
# MiB (of PART_KIB KiB when that is set) below $WORK/NAME, whose site folder is SITE.
package_bench() {
    local name=$1
    shift
    install_bench_packages "$@"
    build_tools . "$BUILD" fetch-package
    FETCH="$(realpath "$BUILD")/tools/fetch-package"
    make_package "$WORK/$name" "$PARTS" "$PART_MIB" ${PART_KIB:+"$PART_KIB"}
    SITE="$WORK/$name/site"
}

# same_files SITE_VERSION_DIR OUT_DIR: every package file arrived byte for byte.
same_files() {
    local name
    for name in "${PACKAGE_FILES[@]}"; do
        cmp -s "$1/$name" "$2/$name" || { echo "$2/$name differs from the served file" >&2; return 1; }
    done
}

# nginx_conf ROOT PORT [DIRECTIVES] [NAME]: writes the configuration of nginx NAME (files named
# $tmp/NAME-*, or $tmp/nginx.conf, access.log and so on without a name): ROOT on loopback PORT with
# DIRECTIVES in its server block; each request's body bytes sent go to its access log. Rewriting
# it and sending SIGHUP to the running nginx changes what it serves. Unless BENCH_PEERS is set
# the peer description is not served, so fetch-package takes nothing from PCs nearby and starts no
# peer session on the machine's network.
nginx_conf() {
    local root=$1 port=$2 extra=${3:-} prefix=${4:+$4-}
    cat >"$tmp/${prefix}nginx.conf" <<CONF
$( [ "$(id -u)" = 0 ] && echo "user root;" )
worker_processes 1;
daemon off;
pid $tmp/${prefix}nginx.pid;
error_log $tmp/${prefix}error.log;
events { worker_connections 64; }
http {
    log_format bytes '\$body_bytes_sent \$status "\$http_range" \$request_uri';
    access_log $tmp/${prefix}access.log bytes;
    client_body_temp_path $tmp/${prefix}t1; proxy_temp_path $tmp/${prefix}t2; fastcgi_temp_path $tmp/${prefix}t3;
    uwsgi_temp_path $tmp/${prefix}t4; scgi_temp_path $tmp/${prefix}t5;
    sendfile on;
    server { listen 127.0.0.1:$port; root $root; $extra
$( [ -n "${BENCH_PEERS:-}" ] || echo "        location = /InstallDownInfo.torrent { return 404; }" ) }
}
CONF
}

# start_nginx ROOT [DIRECTIVES] [NAME] [PORT]: nginx NAME (see nginx_conf) on PORT, or on a free
# loopback port. Sets PORT and NGINX_PID. A port another program takes between the look and the
# bind is given up for the next free one: what answers there is not this nginx.
start_nginx() {
    local root=$1 extra=${2:-} name=${3:-} given=${4:-} candidate
    local log="$tmp/${name:+$name-}error.log"
    for _ in 1 2 3 4 5; do
        PORT=$given
        if [ -z "$PORT" ]; then
            for candidate in $(shuf -i 20000-60000 -n 20); do
                port_accepts "$candidate" || { PORT=$candidate; break; }
            done
        fi
        [ -n "$PORT" ] || { echo "no free port found" >&2; return 1; }
        nginx_conf "$root" "$PORT" "$extra" "$name"
        : >"$log"
        nginx -c "$tmp/${name:+$name-}nginx.conf" -p "$tmp" &
        NGINX_PID=$!
        pids+=("$NGINX_PID")
        wait_for 10 nginx_settled "$NGINX_PID" "$PORT" || true
        nginx_serves "$NGINX_PID" "$PORT" && return 0
        stop_pid "$NGINX_PID"
        if [ -n "$given" ] || ! grep -q "bind() to" "$log"; then break; fi
    done
    echo "nginx did not start: $(cat "$log")" >&2
    return 1
}
# nginx_serves PID PORT: the nginx PID itself listens on loopback PORT; nginx_settled: that, or
# it has ended (a port it could not bind).
nginx_serves() { ss -Hltnp "sport = :$2" 2>/dev/null | grep -q "pid=$1,"; }
nginx_settled() { nginx_serves "$1" "$2" || ! kill -0 "$1" 2>/dev/null; }

process_gone() { ! kill -0 "$1" 2>/dev/null; }

# stop_pid PID: stops a process this run started (TERM, KILL after 5 s) and waits for its end.
stop_pid() {
    local pid=$1 kept=() p
    kill -TERM "$pid" 2>/dev/null || true
    wait_for 5 process_gone "$pid" || kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    for p in "${pids[@]}"; do [ "$p" = "$pid" ] || kept+=("$p"); done
    pids=("${kept[@]}")
}

# timed NAME COMMAND...: runs the command and appends its wall seconds to $tmp/NAME.txt.
timed() {
    local name=$1
    shift
    local start end
    start=$(date +%s.%N)
    "$@" || { echo "$name failed" >&2; return 1; }
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f\n", b - a }' >>"$tmp/$name.txt"
}

median_of() {  # median_of NAME: the median of $tmp/NAME.txt
    sort -n "$tmp/$1.txt" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
spread_of() {  # spread_of NAME: "min median max" of $tmp/NAME.txt
    echo "$(sort -n "$tmp/$1.txt" | head -n 1) $(median_of "$1") $(sort -n "$tmp/$1.txt" | tail -n 1)"
}
div() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
# ratio_spread A B: "min median max" of A's time over B's round by round ($tmp/A.txt, $tmp/B.txt
# hold one time a line, a round each): the spread of the rounds, which the ratio of the medians hides.
ratio_spread() {
    paste "$tmp/$1.txt" "$tmp/$2.txt" | awk '{ printf "%.3f\n", $1 / $2 }' >"$tmp/ratio-$1-$2.txt"
    spread_of "ratio-$1-$2"
}

# sample_connections PID NAME: until process PID ends (at most 600 s), every 0.1 s the connections
# established to nginx on PORT; appends "MOST SECONDS" to $tmp/NAME-connections.txt: the most seen
# at once and the seconds from the start until CONNECTIONS_MARK (16) were (- when never).
CONNECTIONS_MARK=${CONNECTIONS_MARK:-16}
sample_connections() {
    local pid=$1 start=$EPOCHREALTIME most=0 at=- open i
    for ((i = 0; i < 6000; i++)); do
        kill -0 "$pid" 2>/dev/null || break
        open=$(ss -Htn state established "( sport = :$PORT )" | wc -l)
        ((open <= most)) || most=$open
        if [ "$at" = - ] && ((open >= CONNECTIONS_MARK)); then
            at=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
        fi
        sleep 0.1
    done
    echo "$most $at" >>"$tmp/$2-connections.txt"
}

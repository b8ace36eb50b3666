# shellcheck shell=bash
# Sourced by the benchmarks between PCs (after package-common.sh): network namespaces on a bridge
# in a namespace of this run's own, removed at exit after every owned process is stopped.
#   lab_start NAME SUBNET   the bridge; PCs get SUBNET.N (SUBNET like 10.213.1)
#   pc NAME N               a PC at SUBNET.N; its namespace is $lab-NAME
namespaces=()
remove_namespaces() {
    stop_owned_processes
    local ns
    for ns in "${namespaces[@]}"; do ip netns del "$ns" 2>/dev/null || true; done
}
lab_start() {
    lab=$1$$
    lab_subnet=$2
    trap remove_namespaces EXIT
    ip netns add "$lab-switch"
    namespaces+=("$lab-switch")
    ip -n "$lab-switch" link add br0 type bridge mcast_snooping 0
    ip -n "$lab-switch" link set br0 up
}
pc() {
    ip netns add "$lab-$1"
    namespaces+=("$lab-$1")
    ip -n "$lab-switch" link add "p$2" type veth peer name eth0 netns "$lab-$1"
    ip -n "$lab-switch" link set "p$2" master br0 up
    ip -n "$lab-$1" link set lo up
    ip -n "$lab-$1" addr add "$lab_subnet.$2/24" dev eth0
    ip -n "$lab-$1" link set eth0 up
    ip -n "$lab-$1" route add default dev eth0
}

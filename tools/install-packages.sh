#!/usr/bin/env bash
# Installs the Debian packages named on the command line that are not installed yet, as root
# or through sudo. Shared by ./run.sh, ./test.sh and the benchmarks. With everything in place it
# asks dpkg once and needs neither root nor the network.
# Usage: tools/install-packages.sh PACKAGE...
set -euo pipefail
declare -A installed=()
# dpkg-query fails when it knows one of the names not at all; the others are still listed.
while read -r package status; do
    [[ $status == installed ]] && installed[$package]=1
done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "$@" 2>/dev/null || true)
missing=()
for package in "$@"; do
    [[ -n ${installed[$package]-} ]] || missing+=("$package")
done
((${#missing[@]})) || exit 0

echo "Installing ${missing[*]}"
as_root=()
[[ $(id -u) == 0 ]] || as_root=(sudo)
# sudo resets the environment: the variable goes in through env.
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}"

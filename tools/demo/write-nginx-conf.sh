#!/usr/bin/env bash
# Writes DIR/nginx.conf from the template: serve ROOT on 127.0.0.1:PORT at RATE per request.
# Usage: write-nginx-conf.sh DIR ROOT PORT RATE
set -euo pipefail
dir=${1:?} root=${2:?} port=${3:?} rate=${4:?}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$dir"
user=''
[[ $(id -u) == 0 ]] && user='user root;' # workers must read the files the caller made
sed -e "s|@DIR@|$dir|g" -e "s|@ROOT@|$root|g" -e "s|@PORT@|$port|g" -e "s|@RATE@|$rate|g" \
    -e "s|@USER@|$user|" "$here/nginx.conf.in" > "$dir/nginx.conf"

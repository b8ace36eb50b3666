#!/usr/bin/env bash
# Makes the demo package: generated game data split into Data.7z.001..., a stand-in
# installer and the signed description file, served at / (Full) and /ZQ3InstallDownload/ (Lite).
# Usage: make-demo-package.sh OUTDIR SECRET_KEY PUBLIC_KEY [DATA_MB]
set -euo pipefail

out=${1:?output folder} secret_key=${2:?secret key} public_key=${3:?public key} data_mb=${4:-16}
here=$(cd "$(dirname "$0")" && pwd)
make_package=$here/../make-package
[[ -x $make_package ]] || { echo "make-demo-package: $make_package is missing" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/zq3-demo-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Random content does not compress, so the archive is as large as asked and the
# download lasts long enough to be watched.
mkdir -p "$work/data/Game/Maps"
head -c $((data_mb * 1024 * 1024 / 2)) /dev/urandom > "$work/data/Game/Maps/world.pak"
head -c $((data_mb * 1024 * 1024 / 2)) /dev/urandom > "$work/data/Game/textures.pak"
printf 'ZQ3 demo package\nversion 1\n' > "$work/data/Game/readme.txt"

# The installer stand-in: a DOS header, so the desktop takes it for a Windows program.
printf 'MZ\x90\x00\x03\x00\x00\x00ZQ3 demo installer stand-in\n' > "$work/ZQ3Setup_Download.exe"

rm -rf "$out"
"$make_package" --version 1 --installer "$work/ZQ3Setup_Download.exe" --data "$work/data" \
    --secret-key "$secret_key" --public-key "$public_key" --out "$out" \
    --volume-size 4m --level 0 >/dev/null

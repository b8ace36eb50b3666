#!/usr/bin/env bash
# Installs what the build and the tests need (Debian), builds the project twice
# (plain, and with AddressSanitizer + UndefinedBehaviorSanitizer) and runs
# every test of both builds.
set -euo pipefail
cd "$(dirname "$0")"

packages=(cmake g++ make pkg-config qt6-base-dev libcurl4-openssl-dev libssl-dev libsodium-dev
          libgtest-dev nginx curl xvfb xauth xdotool x11-utils xdg-utils fonts-nanum minisign
          p7zip-full imagemagick file lintian desktop-file-utils appstream dpkg-dev)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
    sudo=""
    [ "$(id -u)" = 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The tests sign their own packages; the build only needs some publisher key.
keys=build-keys
if [ ! -s "$keys/test.pub" ]; then
    mkdir -p "$keys"
    minisign -G -W -p "$keys/test.pub" -s "$keys/test.key" >/dev/null
fi
public_key=$(tail -n 1 "$keys/test.pub")

status=0
for variant in plain asan; do
    dir=build-test-$variant
    sanitizers=OFF
    [ "$variant" = asan ] && sanitizers=ON
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENABLE_SANITIZERS=$sanitizers \
          -DPACKAGE_PUBLIC_KEY="$public_key" >/dev/null
    cmake --build "$dir" -j"$(nproc)"
    echo "== tests of the $variant build"
    (cd "$dir" && ctest --output-on-failure --timeout 600) || status=1
done
exit $status

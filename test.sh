#!/usr/bin/env bash
# Installs what the build and the tests need (Debian), builds the project three times (plain,
# with AddressSanitizer + UndefinedBehaviorSanitizer, with ThreadSanitizer) and runs the tests
# of each build: all of them in the first two, those with threads in the third.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-packages.sh cmake g++ make pkg-config qt6-base-dev libcurl4-openssl-dev libssl-dev \
    libsodium-dev libgtest-dev nginx curl xvfb xauth xdotool x11-utils xdg-utils fonts-nanum minisign \
    p7zip-full imagemagick file openssl lintian desktop-file-utils appstream dpkg-dev

# The tests sign their own packages; the build only needs some publisher key.
keys=build-keys
if [ ! -s "$keys/test.pub" ]; then
    mkdir -p "$keys"
    minisign -G -W -p "$keys/test.pub" -s "$keys/test.key" >/dev/null
fi
public_key=$(tail -n 1 "$keys/test.pub")

status=0
# configure DIR [CMAKE_ARGS...]; every build treats warnings as errors.
configure() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
          -DPACKAGE_PUBLIC_KEY="$public_key" "$@" >/dev/null
}
# run_tests DIR [CTEST_ARGS...]
run_tests() {
    local dir=$1
    shift
    echo "== tests of $dir"
    (cd "$dir" && ctest -j2 --output-on-failure "$@") || status=1
}

configure build-test-plain
cmake --build build-test-plain -j"$(nproc)"
run_tests build-test-plain

configure build-test-asan -DENABLE_SANITIZERS=ON
cmake --build build-test-asan -j"$(nproc)"
run_tests build-test-asan

# ThreadSanitizer for the programs with threads of their own: the engine's transfers and the
# test servers, the application's worker.
configure build-test-tsan -DENABLE_THREAD_SANITIZER=ON
cmake --build build-test-tsan -j"$(nproc)" --target engine_tests app_tests support_tests
run_tests build-test-tsan -L '^(engine|app|support)$'
exit $status

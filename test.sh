#!/usr/bin/env bash
# Installs what the build and the tests need (Debian), builds the project three times (plain,
# with AddressSanitizer + UndefinedBehaviorSanitizer, with ThreadSanitizer) and runs the tests
# of each build: all of them in the first two, those with threads in the third.
#
#   ./test.sh           all three builds, as CI runs it
#   ./test.sh --quick   the plain build and its tests only
#
# The builds' settings are the configure presets of CMakePresets.json (dev, asan, tsan); the
# folders are build-test-plain, -asan and -tsan, apart from a developer's own build-dev.
set -euo pipefail
cd "$(dirname "$0")"

quick=false
case ${1-} in
"") ;;
--quick) quick=true ;;
*)
    echo "usage: $0 [--quick]" >&2
    exit 64
    ;;
esac

tools/install-packages.sh cmake g++ make pkg-config qt6-base-dev libcurl4-openssl-dev libssl-dev \
    libsodium-dev libgtest-dev nginx curl xvfb xauth xdotool x11-utils xdg-utils fonts-nanum minisign \
    p7zip-full imagemagick file openssl dbus-daemon lintian desktop-file-utils appstream dpkg-dev clang-format \
    qt6-tools-dev qt6-l10n-tools qt6-translations-l10n dosfstools exfatprogs exfat-fuse e2fsprogs fuse2fs \
    libtorrent-rasterbar-dev python3-libtorrent iproute2

# The tests sign their own packages; the build only needs some publisher key.
keys=build-keys
if [ ! -s "$keys/test.pub" ]; then
    mkdir -p "$keys"
    minisign -G -W -p "$keys/test.pub" -s "$keys/test.key" >/dev/null
fi
# The presets read the key line from here.
PACKAGE_PUBLIC_KEY=$(tail -n 1 "$keys/test.pub")
export PACKAGE_PUBLIC_KEY

# Style is the formatter's, never a review's.
status=0
tools/check-format.sh || status=1

# configure PRESET DIR: the preset's settings in a folder of this script's own. Every build
# treats warnings as errors and compiles its sources in batches (unity build), which more than
# halves the compile time.
configure() {
    cmake --preset "$1" -B "$2" >/dev/null
}
# build DIR [TARGETS...]
build() {
    local dir=$1
    shift
    local targets=()
    (($#)) && targets=(--target "$@")
    echo "== building $dir $*"
    cmake --build "$dir" -j"$(nproc)" "${targets[@]}"
    echo "== built $dir at ${SECONDS}s"
}
# run_tests DIR [CTEST_ARGS...]; the programs run two at a time.
run_tests() {
    local dir=$1
    shift
    echo "== tests of $dir"
    (cd "$dir" && ctest -j2 --output-on-failure "$@") || status=1
    echo "== tested $dir at ${SECONDS}s"
}

# The whole project, optimised, without debug information.
configure dev build-test-plain
build build-test-plain
run_tests build-test-plain
if $quick; then
    exit $status
fi

# The sanitizer builds make only what their tests run, unoptimised (the quickest to compile;
# the tests take no longer) with line tables, enough for the reports to name files and lines.
configure asan build-test-asan
build build-test-asan test_programs
run_tests build-test-asan

# ThreadSanitizer for the programs with threads of their own: the engine's transfers and the
# test servers, the application's worker.
configure tsan build-test-tsan
build build-test-tsan engine_tests app_tests support_tests
run_tests build-test-tsan -L '^(engine|app|support)$'
exit $status

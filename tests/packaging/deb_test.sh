#!/usr/bin/env bash
# Makes the .deb of a build folder with cpack and checks it as a distribution would: lintian
# without errors or warnings, library dependencies filled in, copyright, changelog and manual
# page of the right version, a valid desktop entry, metainfo and icons under the application
# id, and a packaged program that answers --version without a display.
# Usage: deb_test.sh BUILD_DIR VERSION APP_ID
set -uo pipefail
build=${1:?} version=${2:?} app_id=${3:?}
tmp=$(mktemp -d /tmp/zq3-deb-test.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$build" && cpack -G DEB -B "$tmp/out") >"$tmp/cpack.log" 2>&1 ||
    { cat "$tmp/cpack.log"; fail "cpack could not make the package"; }
debs=("$tmp"/out/*.deb)
[[ ${#debs[@]} == 1 && -f ${debs[0]} ]] || fail "cpack made ${#debs[@]} packages"
deb=${debs[0]}

[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "package version $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
for package in libc6 libqt6widgets6 libcurl4 libsodium23 xdg-utils; do
    [[ $depends == *"$package"* ]] || fail "Depends lacks $package: $depends"
done

lintian --fail-on error,warning "$deb" >"$tmp/lintian.log" 2>&1 ||
    { cat "$tmp/lintian.log"; fail "lintian found errors or warnings"; }

root=$tmp/root
dpkg-deb -x "$deb" "$root" || fail "the package does not unpack"
doc=$root/usr/share/doc/zq3-installdownloader
[[ -s $doc/copyright ]] || fail "no copyright file"
grep -qx 'License: MIT' "$doc/copyright" || fail "the copyright file names no MIT licence"
zcat "$doc/changelog.gz" >"$tmp/changelog" || fail "no changelog"
[[ $(dpkg-parsechangelog -l "$tmp/changelog" -S Version) == "$version" ]] ||
    fail "the changelog's last entry is not $version"
zcat "$root/usr/share/man/man1/ZQ3InstallDownloader.1.gz" | grep -q "ZQ3InstallDownloader $version" ||
    fail "no manual page of $version"

desktop=$root/usr/share/applications/$app_id.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $app_id.desktop"
grep -qx "Icon=$app_id" "$desktop" || fail "the desktop entry names another icon"
metainfo=$root/usr/share/metainfo/$app_id.metainfo.xml
appstreamcli validate-tree --no-net "$root" >"$tmp/appstream.log" 2>&1 ||
    { cat "$tmp/appstream.log"; fail "appstreamcli rejects the metainfo"; }
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo names another release"
icons=$root/usr/share/icons/hicolor
[[ -s $icons/scalable/apps/$app_id.svg ]] || fail "no scalable icon"
for size in 16 32 48 64 128 256; do
    file "$icons/${size}x$size/apps/$app_id.png" | grep -q "PNG image data, $size x $size," ||
        fail "no $size pixel icon"
done

answer=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/ZQ3InstallDownloader" --version) ||
    fail "the packaged program failed on --version"
[[ $answer == "ZQ3InstallDownloader $version" ]] || fail "--version answered: $answer"
echo "PASS $(basename "$deb")"

#!/usr/bin/env bash
# Makes the .deb of a build folder with cpack and checks it as a distribution would: lintian
# without errors or warnings and without its hardening notes, library dependencies filled in,
# wine and Qt's translations recommended, copyright, changelog and manual page of the right
# version (naming every option and environment variable), a valid desktop entry, metainfo and
# icons under the application id, and a packaged program that answers --version without a
# display.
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

# What most users need for the last step comes with a plain install (recommended), not only
# when asked for (suggested).
recommends=$(dpkg-deb -f "$deb" Recommends)
for package in wine qt6-translations-l10n fonts-nanum; do
    [[ ", $recommends," == *", $package,"* ]] || fail "Recommends lacks $package: $recommends"
done
[[ $(dpkg-deb -f "$deb" Suggests) != *wine* ]] || fail "wine is only suggested"

lintian --fail-on error,warning --info --display-info "$deb" >"$tmp/lintian.log" 2>&1 ||
    { cat "$tmp/lintian.log"; fail "lintian found errors or warnings"; }
# Built with the distribution's hardening flags: no note about a missing one.
for tag in hardening-no-relro hardening-no-bindnow hardening-no-fortify-functions hardening-no-pie; do
    ! grep -q -- "$tag" "$tmp/lintian.log" || { cat "$tmp/lintian.log"; fail "lintian: $tag"; }
done

root=$tmp/root
dpkg-deb -x "$deb" "$root" || fail "the package does not unpack"
doc=$root/usr/share/doc/zq3-installdownloader
[[ -s $doc/copyright ]] || fail "no copyright file"
grep -qx 'License: MIT' "$doc/copyright" || fail "the copyright file names no MIT licence"
zcat "$doc/changelog.gz" >"$tmp/changelog" || fail "no changelog"
[[ $(dpkg-parsechangelog -l "$tmp/changelog" -S Version) == "$version" ]] ||
    fail "the changelog's last entry is not $version"
zcat "$root/usr/share/man/man1/ZQ3InstallDownloader.1.gz" >"$tmp/manual" || fail "no manual page"
grep -q "ZQ3InstallDownloader $version" "$tmp/manual" || fail "no manual page of $version"
# Every option and every variable the program reads, each in its own section of the page.
section() { sed -n "/^\.SH $1\$/,/^\.SH /p" "$tmp/manual" | sed 's/\\-/-/g'; }
options=$(section OPTIONS) environment=$(section ENVIRONMENT) exits=$(section "EXIT STATUS")
for option in --verbose --connections --limit-rate --help --version; do
    grep -q -- "$option" <<<"$options" || fail "the manual page does not explain $option"
done
for variable in DISPLAY WAYLAND_DISPLAY PATH SSL_CERT_FILE XDG_STATE_HOME HOME LANGUAGE LC_ALL \
    LC_MESSAGES LANG QT_SCALE_FACTOR; do
    grep -qw -- "$variable" <<<"$environment" || fail "the manual page's ENVIRONMENT lacks $variable"
done
for code in 0 1 2 64; do
    grep -qx "\.B $code" <<<"$exits" || fail "the manual page's EXIT STATUS lacks $code"
done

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
[[ -s $root/usr/share/man/man1/fetch-package.1.gz ]] || fail "no manual page for fetch-package"
"$root/usr/bin/fetch-package" --version >/dev/null || fail "the packaged fetch-package failed on --version"
echo "PASS $(basename "$deb")"

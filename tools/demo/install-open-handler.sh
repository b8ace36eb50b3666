#!/usr/bin/env bash
# Registers demo-installer.sh as the desktop's "open" for Windows programs, in its own
# XDG folders only: XDG_DIR/data (XDG_DATA_HOME) and XDG_DIR/config (XDG_CONFIG_HOME); the
# program's state goes to XDG_DIR/state (XDG_STATE_HOME).
# Also points the Desktop folder there. Prints the variables to export.
# Usage: install-open-handler.sh XDG_DIR REPORT DESKTOP_DIR
set -euo pipefail
xdg=${1:?} report=${2:?} desktop=${3:?}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$xdg/data/applications" "$xdg/config" "$desktop"
# The desktop's launcher splits Exec at blanks and takes no quotes: the report's path goes
# into a small wrapper instead of the command line.
case $xdg in *[[:space:]]*) echo "install-open-handler: no blanks allowed in $xdg" >&2; exit 1 ;; esac
cp "$here/demo-installer.sh" "$xdg/demo-installer.sh"
printf '#!/bin/sh\nexec %q %q "$1"\n' "$xdg/demo-installer.sh" "$report" > "$xdg/open-installer"
chmod +x "$xdg/demo-installer.sh" "$xdg/open-installer"

# What the desktop calls a Windows installer depends on its MIME tools; take them all.
types='application/x-ms-dos-executable;application/x-msdownload;application/x-dosexec;application/x-msdos-program;application/vnd.microsoft.portable-executable;application/octet-stream;'
cat > "$xdg/data/applications/zq3-demo-installer.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=ZQ3 demo installer
Exec=$xdg/open-installer %f
MimeType=$types
NoDisplay=true
Terminal=false
DESKTOP
{
    echo '[Default Applications]'
    IFS=';' read -ra list <<<"$types"
    for type in "${list[@]}"; do echo "$type=zq3-demo-installer.desktop"; done
} > "$xdg/config/mimeapps.list"
echo "XDG_DESKTOP_DIR=\"$desktop\"" > "$xdg/config/user-dirs.dirs"

echo "XDG_DATA_HOME=$xdg/data"
echo "XDG_CONFIG_HOME=$xdg/config"
# The program's own state (signing times it accepted) stays with the demo as well.
echo "XDG_STATE_HOME=$xdg/state"

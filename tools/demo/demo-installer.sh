#!/usr/bin/env bash
# Plays the installer's part for the demo: the desktop "opens" the downloaded installer with
# this script, which unpacks the data archive beside it and writes what it did to REPORT.
# Usage: demo-installer.sh REPORT INSTALLER
report=${1:?report file} installer=${2:?installer}
folder=$(dirname "$installer")
{
    echo "installer=$installer"
    if 7z x -y -o"$folder/unpacked" "$folder/Data.7z.001" >/dev/null 2>&1; then
        echo "unpacked=$folder/unpacked"
        echo "files=$(find "$folder/unpacked" -type f | wc -l)"
        echo "status=ok"
    else
        echo "status=unpack-failed"
    fi
} > "$report.part"
mv "$report.part" "$report"

#!/bin/sh
# Regenerates every picture in images/ from the SVG sources in src/.
# Needs rsvg-convert (librsvg2-bin) and ImageMagick's convert. The PNGs are
# committed; the build only embeds them, so run this after editing a source.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
src="$here/src"
out="$here/images"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM
mkdir -p "$out"

# Fixed output: no timestamps or other metadata, so unchanged sources give identical files.
# An optional third argument is the zoom: 2 renders name@2x.png at twice the size, which Qt
# picks by itself on a high-density screen and shows at the same logical size.
opaque() {  # svg, png[, zoom]: 24-bit RGB
    rsvg-convert -z "${3:-1}" "$src/$1" -o "$tmp/$2"
    convert "$tmp/$2" -background black -alpha remove -alpha off -strip "PNG24:$out/$2"
}
rgba() {    # svg, png[, zoom]: 32-bit RGBA
    rsvg-convert -z "${3:-1}" "$src/$1" -o "$tmp/$2"
    convert "$tmp/$2" -strip "PNG32:$out/$2"
}

opaque background.svg 146.png
opaque badge.svg 153.png
rgba progress-track.svg 139.png
rgba progress-fill.svg 140.png
rgba icon.svg 128.png

# The windows' pictures for high-density screens.
opaque background.svg 146@2x.png 2
opaque badge.svg 153@2x.png 2
rgba progress-track.svg 139@2x.png 2
rgba progress-fill.svg 140@2x.png 2

# The desktop's icons: a scalable one that stands alone (the emblem inside instead of
# referenced) and PNGs of the usual sizes rendered from it.
mkdir -p "$here/icons"
awk -v emblem="$src/emblem.svg" '
    /href="emblem.svg"/ {
        print "    <svg x=\"12\" y=\"6\" width=\"232\" height=\"236\" viewBox=\"0 0 256 256\">"
        inside = 0
        while ((getline line < emblem) > 0) {
            if (line ~ /<\/svg>/) break
            if (inside) print line
            if (line ~ /<svg /) inside = 1
        }
        print "    </svg>"
        next
    }
    { print }
' "$src/icon.svg" > "$here/icons/scalable.svg"
for size in 16 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" "$here/icons/scalable.svg" -o "$tmp/icon.png"
    convert "$tmp/icon.png" -strip "PNG32:$here/icons/$size.png"
done

# Close button states, cut from one sheet so they stay consistent, at both densities.
for zoom in 1 2; do
    suffix=$([ "$zoom" = 1 ] || echo "@${zoom}x")
    rsvg-convert -z "$zoom" "$src/close-button.svg" -o "$tmp/close-button.png"
    for state in 142:0 141:21 144:42 143:63; do
        id=${state%%:*}
        x=${state#*:}
        convert "$tmp/close-button.png" -crop "$((21 * zoom))x$((22 * zoom))+$((x * zoom))+0" +repage -strip \
            "PNG32:$out/$id$suffix.png"
    done
done

# Pause button states in the close button's frames: pause, then resume (play). Resume has no
# disabled picture: a disabled button shows the pause.
for zoom in 1 2; do
    suffix=$([ "$zoom" = 1 ] || echo "@${zoom}x")
    rsvg-convert -z "$zoom" "$src/pause-button.svg" -o "$tmp/pause-button.png"
    for state in 154:0 155:21 156:42 157:63 158:84 159:105 160:126; do
        id=${state%%:*}
        x=${state#*:}
        convert "$tmp/pause-button.png" -crop "$((21 * zoom))x$((22 * zoom))+$((x * zoom))+0" +repage -strip \
            "PNG32:$out/$id$suffix.png"
    done
done

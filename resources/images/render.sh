#!/bin/sh
# Regenerate the PNGs from the SVG sources (needs rsvg-convert: apt-get install librsvg2-bin; logo text needs fonts-dejavu-core).
set -e
cd "$(dirname "$0")"
for s in 32 48 64 96 128 256; do rsvg-convert -w $s -h $s app-icon.svg -o app-icon-$s.png; done
rsvg-convert -w 16 -h 16 app-icon-small.svg -o app-icon-16.png
rsvg-convert -w 166 -h 56 logo.svg -o logo.png
rsvg-convert -w 332 -h 112 logo.svg -o logo@2x.png

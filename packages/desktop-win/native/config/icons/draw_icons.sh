#!/usr/bin/env bash
# Draws the program's icon (a white microphone on a violet disc) at 1024 px with ImageMagick and
# writes the sizes the bundle lists and the web client's logo. Run it after changing the artwork; the build reads 32x32.png.
# The bundle list also names icon.icns and icon.ico; they serve macOS and Windows only and are not made here.
set -euo pipefail
cd "$(dirname "$0")"

master=$(mktemp --suffix=.png)
trap 'rm -f "$master"' EXIT

convert -size 1024x1024 xc:none \
  -fill '#7c5cff' -draw 'circle 512,512 512,8' \
  -fill white -draw 'roundrectangle 412,200 612,590 100,100' \
  -fill none -stroke white -strokewidth 56 -draw 'stroke-linecap round path "M 332,470 A 180,180 0 0,0 692,470"' \
  -stroke none -fill white -draw 'rectangle 484,640 540,790' \
  -draw 'roundrectangle 382,770 642,826 28,28' \
  "$master"

for size in 32:32x32 128:128x128 256:128x128@2x; do
  convert "$master" -filter Triangle -resize "${size%%:*}x${size%%:*}" -strip -depth 8 \
    -define png:color-type=6 -define png:exclude-chunks=date,time "${size#*:}.png"
done

# The web client shows the same mark as its logo.
convert "$master" -filter Triangle -resize 375x375 -strip -depth 8 \
  -define png:color-type=6 -define png:exclude-chunks=date,time ../../../public/images/logo-main.png

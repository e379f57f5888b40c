#!/bin/sh
# Makes the PNG and WebP fixtures with ImageMagick. The solid colours are lossless, so a test can
# compare pixels exactly; the cut files are the first half of a whole picture.
set -e
cd "$(dirname "$0")"
convert -size 40x30 xc:'#00ff00' PNG24:green-40x30.png
convert -size 30x20 xc:cyan -define webp:lossless=true cyan-30x20.webp
convert -delay 50 -loop 0 -size 40x30 xc:red xc:blue -define webp:lossless=true animated-red-then-blue.webp
convert plasma-64x48.jpg PNG24:plasma.png.tmp
convert plasma-64x48.jpg -quality 80 WEBP:plasma.webp.tmp
head -c "$(($(stat -c %s plasma.png.tmp) / 2))" plasma.png.tmp >truncated-half.png
head -c "$(($(stat -c %s plasma.webp.tmp) / 2))" plasma.webp.tmp >truncated-half.webp
rm plasma.png.tmp plasma.webp.tmp

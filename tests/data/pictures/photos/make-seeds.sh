#!/bin/sh
# Makes the small HEIF, AVIF and JPEG XL pictures that seed the fuzzers of their decoders (the
# tests make their own pictures): four coloured quarters, one with transparency, made by the
# formats' own encoders.
set -e
cd "$(dirname "$0")"
convert -size 16x12 xc:blue -fill red -draw 'rectangle 0,0 7,5' -fill lime -draw 'rectangle 8,0 15,5' \
    -fill yellow -draw 'rectangle 0,6 7,11' PNG24:tmp-quarters.png
convert -size 16x12 xc:none -fill '#ff000080' -draw 'rectangle 8,0 15,11' PNG32:tmp-alpha.png
heif-enc -q 80 -o quarters-16x12.heic tmp-quarters.png >/dev/null
avifenc --irot 1 tmp-quarters.png quarters-turned-16x12.avif >/dev/null
avifenc tmp-alpha.png alpha-16x12.avif >/dev/null
cjxl tmp-quarters.png quarters-16x12.jxl 2>/dev/null
cjxl tmp-alpha.png alpha-16x12.jxl 2>/dev/null
rm tmp-quarters.png tmp-alpha.png

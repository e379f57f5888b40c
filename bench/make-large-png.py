#!/usr/bin/env python3
"""Writes a PNG of SIZE x SIZE pixels, 8-bit RGB, that compresses to a few hundred kilobytes: the
kind of small file that decodes to a very large picture. Rows are made and compressed one at a
time, so the script itself stays small in memory.
Usage: make-large-png.py OUT [SIZE]"""
import struct
import sys
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xffffffff)


def main():
    args = sys.argv[1:]
    out = args[0]
    size = int(args[1]) if len(args) > 1 else 11580
    # Four bands of colour across, changing every 1024 rows: some structure, little entropy.
    band = size // 4
    colours = [(200, 60, 40), (40, 160, 80), (30, 60, 200), (230, 200, 40)]
    compressor = zlib.compressobj(9)
    data = []

    def row_bytes(y, xs):
        shift = (y // 1024) % 4
        parts = []
        for x0, x1 in xs:
            parts.append(bytes(colours[((x0 // band) + shift) % 4]) * (x1 - x0))
        return b'\0' + b''.join(parts)

    for y in range(size):
        segments = [(i * band, size if i == 3 else (i + 1) * band) for i in range(4)]
        data.append(compressor.compress(row_bytes(y, segments)))
    data.append(compressor.flush())
    with open(out, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n')
        f.write(chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 2, 0, 0, 0)))
        f.write(chunk(b'IDAT', b''.join(data)))
        f.write(chunk(b'IEND', b''))


main()

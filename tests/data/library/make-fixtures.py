#!/usr/bin/env python3
"""Writes the broken and odd library files that the tests read, each named after what is wrong with it.

Run from this folder; the files are committed, this script only documents and regenerates them.
"""
import struct


def header(count, identifier=b"Ostrand   "):
    return identifier + struct.pack("<i", count)


def entry(name, path):
    name, path = name.encode(), path.encode()
    return struct.pack("<H", len(name)) + name + struct.pack("<H", len(path)) + path


A = entry("A.jpg", "/pics/A.jpg")
B = entry("B.bmp", "/pics/B.bmp")
C = entry("C.gif", "/pics/C.gif")
D = entry("D.jpg", "/pics/D.jpg")
E = entry("E.jpg", "/pics/E.jpg")

fixtures = {
    "empty-file.ostr": b"",
    "header-only.ostr": header(0),
    "truncated-header.ostr": header(2)[:9],
    "count-3-holds-5.ostr": header(3) + A + B + C + D + E,
    "truncated-second-entry.ostr": header(2) + A + B[:9],
    "truncated-in-path-length.ostr": header(2) + A + B[:8],
    "huge-count.ostr": header(0x7FFFFFFF) + A,
    "negative-count.ostr": header(-1) + A + B,
    "name-length-past-end.ostr": header(2) + A + struct.pack("<H", 0xFFFF) + b"x" * 10,
    "path-length-past-end.ostr": header(2) + A + struct.pack("<H", 5) + b"B.bmp" + struct.pack("<H", 0xFFF0) + b"/p",
    "garbled-identifier.ostr": header(1, b"\x00\xffGARBLE\x01\x02") + A,
    "odd-trailing-byte.ostr": header(1) + A + b"\x07",
}

for name, data in fixtures.items():
    with open(name, "wb") as f:
        f.write(data)

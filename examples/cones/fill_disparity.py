#!/usr/bin/env python3
"""Fills the unknown samples (0) of an 8-bit disparity plane, row by row, from the farther
(smaller) of their known neighbours in the row, as the tests do.

usage: fill_disparity.py SRC DST WIDTH [chroma]
SRC is the raw plane, DST gets the filled plane; with "chroma", a 4:2:0 frame: the plane
followed by neutral chroma (128)."""
import sys

src, dst, w = sys.argv[1], sys.argv[2], int(sys.argv[3])
d = bytearray(open(src, "rb").read())
for y in range(len(d) // w):
    r = d[y * w:(y + 1) * w]
    x = 0
    while x < w:
        if r[x]:
            x += 1
            continue
        e = x
        while e < w and r[e] == 0:
            e += 1
        known = [r[i] for i in (x - 1, e) if 0 <= i < w]
        r[x:e] = bytes([min(known) if known else 0]) * (e - x)
        x = e
    d[y * w:(y + 1) * w] = r
chroma = bytes([128]) * (len(d) // 2) if sys.argv[4:] == ["chroma"] else b""
open(dst, "wb").write(bytes(d) + chroma)

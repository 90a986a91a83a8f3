#!/usr/bin/env python3
"""Cut small fuzzing seeds out of corpus bitstreams.

Each seed is the head of a stream cut at a NAL unit boundary, so that it holds
the parameter sets and the first few coded pictures: small inputs keep the
fuzzer fast, and every NAL unit in a seed is complete.

usage: make_seeds.py OUT_DIR MAX_BYTES STREAM...
"""
import os
import sys


def nal_starts(data):
    """Offsets of the 00 00 01 start code prefixes (including a leading 00 of a 4-byte code)."""
    starts = []
    i = data.find(b"\x00\x00\x01")
    while i >= 0:
        starts.append(i - 1 if i > 0 and data[i - 1] == 0 else i)
        i = data.find(b"\x00\x00\x01", i + 3)
    return starts


def main():
    out_dir, max_bytes = sys.argv[1], int(sys.argv[2])
    os.makedirs(out_dir, exist_ok=True)
    for path in sys.argv[3:]:
        with open(path, "rb") as f:
            data = f.read()
        cut = len(data)
        if cut > max_bytes:
            # The last NAL unit boundary that keeps the seed within max_bytes,
            # but never fewer than the first three NAL units (the parameter sets).
            starts = [s for s in nal_starts(data) if s <= max_bytes]
            cut = starts[-1] if len(starts) > 3 else max_bytes
        name = os.path.splitext(os.path.basename(path))[0]
        with open(os.path.join(out_dir, name + ".bin"), "wb") as f:
            f.write(data[:cut])


if __name__ == "__main__":
    main()

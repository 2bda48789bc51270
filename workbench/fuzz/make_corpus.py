#!/usr/bin/python3
"""Writes the seed corpora of the workbench fuzzers into corpus/ (run from this folder).

A few small valid files of each format, so a short fuzz run starts from inputs
that reach past the loaders' first checks:
  corpus/textload_fuzz/  point text files, "x y z" and "x y z intensity"
  corpus/datload_fuzz/   binary point files, 136-byte records
  corpus/linload_fuzz/   line files, 264-byte records
Some of the loader tests' bad-input files (../tests/data) join them, so the
runs start from the refusals too.
Reals in the binary records are 80-bit extended, little-endian: 64-bit
significand with its explicit integer bit, then sign and 15-bit exponent.
"""
import math
import os
import shutil
import struct


def ext80(value):
    """The 10-byte x87 image of a float (exact: every double fits)."""
    if value == 0:
        return bytes(10)
    sign = 0x8000 if value < 0 else 0
    m, e = math.frexp(abs(value))  # abs(value) = m * 2**e, 0.5 <= m < 1
    significand = int(m * 2**64)
    return struct.pack("<QH", significand, sign | (e - 1 + 16383))


def vec(v):
    """Three reals in 32 bytes: 30 of values, 2 of padding."""
    return b"".join(ext80(x) for x in v) + bytes(2)


def point_record(x, y, z, intensity, selected=False, visible=True, color=(1, 1, 1),
                 win=(0, 0)):
    """A point as the desktop program writes it: display (x, -y, z) first."""
    r = vec((x, -y, z)) + vec((x, y, z))
    r += struct.pack("<d", intensity) + bytes([int(selected), int(visible)]) + bytes(6)
    r += vec(color) + ext80(win[0]) + ext80(win[1]) + bytes(4)
    assert len(r) == 136
    return r


def line_record(a, b, selected=False, visible=True, color=(1, 0, 0),
                wins=((100, 100), (200, 150), (300, 200))):
    """A line from a to b; a hidden line has every window position at (-1, -1)."""
    da, db = (a[0], -a[1], a[2]), (b[0], -b[1], b[2])
    middle = tuple((p + q) / 2 for p, q in zip(da, db))
    r = vec(da) + vec(a) + vec(db) + vec(b)
    r += b"".join(ext80(x) for x in middle)  # 128..157
    r += bytes([int(selected), int(visible)])  # 158, 159
    r += vec(color)  # 160..191
    if not visible:
        wins = ((-1, -1),) * 3
    for w in wins:  # 192, 216, 240: two reals and 4 bytes of padding each
        r += ext80(w[0]) + ext80(w[1]) + bytes(4)
    assert len(r) == 264
    return r


TEXT = {
    "three_points.txt": b"1 2 3\n4.5 -6 7\n0.125 1e2 -3.5E-1\n",
    "crlf_decimals.txt": b"652144.123 5431236.987 312.456\r\n652144.5 5431237 312.5\r\n",
    "tabs_and_blanks.txt": b"  1\t2\t3\r\n\r\n4 5 6   \r\n",
    "intensity.xyzi": b"0 0 0 0\n1 0 0 5\n2 0 0 10\n1.5 2.5 -1 255\n",
    "intensity_crlf.xyzi": b"10.25 20.5 30.75 0.5\r\n-1 -2 -3 1200\r\n",
    "ctrl_z_end.txt": b"1 2 3\r\n4 5 6\r\n\x1a",
    "no_last_end.txt": b"1 2 3\n4 5 6",
}

DAT = {
    "one_point.dat": point_record(1, 2, 3, 0),
    "three_points.dat": (point_record(0, 0, 0, 1)
                         + point_record(652144.123, 5431236.987, 312.456, 200, selected=True,
                                        color=(1, 0, 0), win=(400, 300))
                         + point_record(-1.5, 2.25, -3, 7, visible=False)),
    "partial_record.dat": point_record(4, 5, 6, 3) + point_record(7, 8, 9, 1)[:48],
}

LIN = {
    "one_line.lin": line_record((0, 0, 0), (1, 2, 3)),
    "two_lines.lin": (line_record((0, 0, 0), (10, 0, 0), selected=True, color=(0, 0, 1))
                      + line_record((1, 1, 1), (1, 1, 5), visible=False)),
    "partial_record.lin": line_record((5, 5, 5), (6, 6, 6)) + line_record((0, 0, 0), (1, 1, 1))[:100],
}

for folder, files in (("textload_fuzz", TEXT), ("datload_fuzz", DAT), ("linload_fuzz", LIN)):
    os.makedirs(os.path.join("corpus", folder), exist_ok=True)
    for name, content in files.items():
        with open(os.path.join("corpus", folder, name), "wb") as f:
            f.write(content)

# Files in the wild that go wrong: written by ../tests/make_fixtures.py.
for folder, names in (("textload_fuzz", ("bom.txt", "cr_only.txt", "comma.txt", "short_long.txt")),
                      ("datload_fuzz", ("random.dat",))):
    for name in names:
        shutil.copyfile(os.path.join("..", "tests", "data", name), os.path.join("corpus", folder, name))

#!/usr/bin/python3
"""Writes the bad-input point files of data/ (run from this folder).

Each file shows one way a point file in the wild goes wrong; the tests and the
fuzzers' seed corpora load them.
"""
import random

FILES = {
    "bom.txt": b"\xef\xbb\xbf1 2 3\r\n4 5 6\r\n",
    "crlf_blank.txt": b"1 2 3\r\n\r\n4 5 6\r\n   \r\n7 8 9\r\n\r\n",
    "cr_only.txt": b"1 2 3\r4 5 6\r7 8 9\r",
    "ctrlz.txt": b"1 2 3\r\n4 5 6\r\n\x1aabc\r\n",
    "comma.txt": b"1.5 2 3\r\n1,5 2 3\r\n",
    "long_token.txt": b"0" * 63 + b"1" + b"000002 3 4\n",
    "short_long.txt": b"1 2\n3 4 5\n6 7 8 9 10\n",
}

for name, content in FILES.items():
    with open("data/" + name, "wb") as f:
        f.write(content)

rng = random.Random(20261212)
with open("data/random.dat", "wb") as f:
    f.write(bytes(rng.getrandbits(8) for _ in range(1000)))

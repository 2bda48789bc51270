#!/usr/bin/python3
"""Writes data/small_matrix_cases.txt: linear systems A X = B with NumPy's
solution and inverse, for the small matrix unit's tests (run from this folder).

Each case: a line "n m", then n lines of A, n lines of B (m columns), n lines
of X = solve(A, B) and n lines of inv(A). Some matrices carry zeros on the
diagonal or whole zero blocks, so the pivot ordering has work to do; all are
regular and not badly conditioned.
"""
import numpy as np

rng = np.random.default_rng(20261212)
cases = []
for n in (1, 2, 3, 4, 5, 6, 8):
    for variant in range(3):
        a = rng.uniform(-10, 10, (n, n))
        if variant == 1:
            np.fill_diagonal(a, 0.0)
        if variant == 2 and n > 2:
            a[: n // 2, : n // 2] = 0.0
        if abs(np.linalg.det(a)) < 1e-3 or np.linalg.cond(a) > 1e4:
            continue
        m = 1 + variant
        b = rng.uniform(-5, 5, (n, m))
        cases.append((a, b, np.linalg.solve(a, b), np.linalg.inv(a)))

with open("data/small_matrix_cases.txt", "w") as f:
    f.write(f"{len(cases)}\n")
    for a, b, x, inv in cases:
        n, m = b.shape
        f.write(f"{n} {m}\n")
        for block in (a, b, x, inv):
            for row in block:
                f.write(" ".join(repr(float(v)) for v in row) + "\n")

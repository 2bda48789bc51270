#!/usr/bin/python3
"""Times Qhull's 2-D Delaunay triangulation (scipy.spatial.Delaunay) on the
point sets delaunay_bench writes, for comparison with the triangulation.

    mkdir -p /tmp/pts && DELAUNAY_BENCH_POINTS=/tmp/pts build/bench/delaunay_bench
    workbench/bench/delaunay_qhull.py /tmp/pts

Each set is projected onto its best-fitting plane first (not timed); the time
is the best of five runs of the triangulation alone.
"""
import pathlib
import sys
import time

import numpy as np
from scipy.spatial import Delaunay


def main(folder):
    for path in sorted(pathlib.Path(folder).glob("*.xyz")):
        xyz = np.loadtxt(path)
        centred = xyz - xyz.mean(axis=0)
        _, _, axes = np.linalg.svd(centred, full_matrices=False)
        uv = centred @ axes[:2].T
        best = float("inf")
        for _ in range(5):
            start = time.perf_counter()
            mesh = Delaunay(uv)
            best = min(best, time.perf_counter() - start)
        print(f"{path.stem:20s} {len(xyz):7d} points {len(mesh.simplices):7d} triangles "
              f"{best * 1000:8.1f} ms")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")

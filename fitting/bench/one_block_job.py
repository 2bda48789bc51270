"""Runs a built kelmo on a job of one block in a folder of its own."""
import os
import subprocess
import tempfile
import time


def run_one_block(kelmo, keyword, pts, timeout=600):
    """The output.txt kelmo writes for `keyword` over the 3-D points, and the seconds it took."""
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, "input.txt"), "w") as f:
            f.write(keyword + "\n")
            for p in pts:
                f.write("%.6f %.6f %.6f\n" % tuple(p))
        t0 = time.perf_counter()
        subprocess.run([kelmo], cwd=d, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=timeout)
        seconds = time.perf_counter() - t0
        with open(os.path.join(d, "output.txt")) as f:
            return f.read(), seconds

#!/usr/bin/python3
"""How long whole kelmo runs take, two builds side by side.

  /usr/bin/python3 job_times.py generate DIR [--seed S] [--largest N]
  /usr/bin/python3 job_times.py compare KELMO_A KELMO_B DIR [--runs N] [--timeout T] [--only PREFIX,...]

generate writes seeded jobs, one folder per job (DIR/<set>_<name>/input.txt), in four sets:
  ordinary    one block of one figure at 1,000 / 10,000 / 100,000 / 1,000,000 points (plane,
              sphere, circle_2d, line_3d, circle_3d, cylinder, cone, cylinder_e, torus):
              figures of 1-20 m as ordinary_jobs.py makes them, noise 1 mm
  blocks      1,000 blocks of small circles and spheres (20-50 points each) in one job
  fewpoint    one elliptic cylinder of 9, 12, 20, 35, 60 or 100 points a job, and one job
              of 200 blocks of 12-point elliptic cylinders
  wrong       points that are not the figure, at 1,000 / 10,000 / 100,000 points with 1 mm
              noise: cylinder_e and cone on plane points, cylinder and cylinder_e on sphere
              points, torus on plane points (a patch 2-5 m across, a sphere of radius 1-3 m)
--largest leaves out the sizes above N points (the 1,000,000-point jobs take 20-30 MB each).

compare runs each job in a temporary copy of its folder with each build and takes the median
wall time of its runs: N runs (default 5) of a job whose first run took under 1 s, 3 under
3 s, else the first alone; a run that outlasts the timeout (default 40 s) is cut and printed
as ">T". It prints per set the jobs with both times and B/A. For the wrong set it sets each
job beside the successful fit of its keyword and size (the ordinary job) of the same build
and says whether it answers (a fit or an error text) within the goal: max(10 times the
successful fit, 1 s); "?" where the successful fit, or the job before its goal, was cut. A
full compare of the generated jobs takes about ten minutes on an idle machine. The exit
status is 0: it is a report.
"""
import argparse
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests"))

import kelmo_optima as ko  # noqa: E402
from ordinary_jobs import make_figure  # noqa: E402

SIZES = [1000, 10000, 100000, 1000000]
WRONG_SIZES = [1000, 10000, 100000]
ORDINARY = ["plane", "sphere", "circle_2d", "line_3d", "circle_3d", "cylinder", "cone", "cylinder_e", "torus"]
# keyword, the points it is given
WRONG = [("cylinder_e", "plane"), ("cone", "plane"), ("cylinder", "sphere"), ("cylinder_e", "sphere"),
         ("torus", "plane")]
FEW_POINTS = [9, 12, 20, 35, 60, 100]
NOISE = 1e-3


def block(keyword, P):
    # Points as a survey writes them: 0.1 mm.
    fmt = "%.4f %.4f\n" if P.shape[1] == 2 else "%.4f %.4f %.4f\n"
    return keyword + "\n" + "".join(fmt % tuple(p) for p in P)


def figure_points(keyword, n, rng):
    P, _, _, _ = make_figure(keyword, rng, points=n)
    return P + rng.normal(0, NOISE, P.shape)


def wrong_points(kind, n, rng):
    e1, e2 = ko.frame(ko.unit(rng.normal(size=3)))
    if kind == "plane":
        L = rng.uniform(2, 5)
        uv = rng.uniform(-L / 2, L / 2, (n, 2))
        P = np.outer(uv[:, 0], e1) + np.outer(uv[:, 1], e2)
    else:
        R = rng.uniform(1, 3)
        P = R * np.array([ko.unit(v) for v in rng.normal(size=(n, 3))])
    return P + rng.normal(0, NOISE, P.shape)


def jobs(largest):
    """(name, maker of the job's text from its rng)."""
    out = []
    for n in (s for s in SIZES if s <= largest):
        for kw in ORDINARY:
            out.append(("ordinary_%s_%d" % (kw, n), lambda rng, kw=kw, n=n: block(kw, figure_points(kw, n, rng))))
    out.append(("blocks_circles_spheres_1000", lambda rng: "".join(
        block(kw, figure_points(kw, int(rng.integers(20, 51)), rng)) for kw in ["circle_2d", "sphere"] * 500)))
    for n in FEW_POINTS:
        out.append(("fewpoint_cylinder_e_%d" % n,
                    lambda rng, n=n: block("cylinder_e", figure_points("cylinder_e", n, rng))))
    out.append(("fewpoint_cylinder_e_12_x200", lambda rng: "".join(
        block("cylinder_e", figure_points("cylinder_e", 12, rng)) for _ in range(200))))
    for n in (s for s in WRONG_SIZES if s <= largest):
        for kw, kind in WRONG:
            out.append(("wrong_%s_on_%s_%d" % (kw, kind, n),
                        lambda rng, kw=kw, kind=kind, n=n: block(kw, wrong_points(kind, n, rng))))
    return out


def generate(folder, seed, largest):
    for index, (name, make) in enumerate(jobs(largest)):
        job = os.path.join(folder, name)
        os.makedirs(job, exist_ok=True)
        with open(os.path.join(job, "input.txt"), "w") as f:
            f.write(make(np.random.default_rng([seed, index])))
    print("%d jobs written to %s" % (len(jobs(largest)), folder))


# ---- timing ----------------------------------------------------------------------------------

def one_run(kelmo, job, timeout):
    """The wall time of one run of kelmo in a copy of the job's folder; None past the timeout.
    The run is waited for without polling (subprocess's timed wait sleeps in doubling steps,
    which would round a 3-ms run up to 8 ms); a timer kills it at the timeout."""
    with tempfile.TemporaryDirectory() as d:
        work = os.path.join(d, "job")
        shutil.copytree(job, work)
        cut = threading.Event()
        t0 = time.perf_counter()
        run = subprocess.Popen([kelmo], cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        timer = threading.Timer(timeout, lambda: (cut.set(), run.kill()))
        timer.start()
        run.wait()
        seconds = time.perf_counter() - t0
        timer.cancel()
        return None if cut.is_set() else seconds


def median_time(kelmo, job, runs, timeout):
    """The median wall time of the job's runs; infinite when its first run is cut."""
    first = one_run(kelmo, job, timeout)
    if first is None:
        return math.inf
    count = runs if first < 1 else min(runs, 3) if first < 3 else 1
    return statistics.median([first] + [one_run(kelmo, job, timeout) or math.inf for _ in range(count - 1)])


def shown(t, timeout):
    if math.isinf(t):
        return ">%.3g" % timeout
    return "%.3f" % t if t < 10 else "%.1f" % t


def goal_of(success):
    """The time within which a job that is not the figure must answer."""
    return max(10 * success, 1.0)


def size_of(name):
    return int(name.rsplit("_", 1)[1]) if name.rsplit("_", 1)[1].isdigit() else 0


def compare(kelmo_a, kelmo_b, folder, runs, timeout, only):
    kelmo_a, kelmo_b = os.path.abspath(kelmo_a), os.path.abspath(kelmo_b)
    names = [n for n in os.listdir(folder) if os.path.isfile(os.path.join(folder, n, "input.txt"))]
    if only:
        names = [n for n in names if n.startswith(tuple(only))]
    order = {name: k for k, (name, _) in enumerate(jobs(max(SIZES)))}
    names.sort(key=lambda n: order.get(n, len(order)))
    print("kelmo A: %s\nkelmo B: %s\njobs:    %s" % (kelmo_a, kelmo_b, os.path.abspath(folder)))
    print("median wall time of up to %d runs (3 of a job over 1 s, 1 over 3 s), cut at %g s" % (runs, timeout))
    times = {}
    current = None
    for name in names:
        group = name.split("_", 1)[0]
        if group != current:
            current = group
            if group == "wrong":
                print("\n%-34s %8s %8s %6s | %10s %7s %4s | %10s %7s %4s" % (
                    "job", "A [s]", "B [s]", "B/A", "A: success", "x succ.", "goal", "B: success", "x succ.", "goal"))
            else:
                print("\n%-34s %8s %8s %6s" % ("job", "A [s]", "B [s]", "B/A"))
        a, b = (median_time(k, os.path.join(folder, name), runs, timeout) for k in (kelmo_a, kelmo_b))
        times[name] = (a, b)
        ratio = b / a if a > 0 and math.isfinite(a) and math.isfinite(b) else math.nan
        line = "%-34s %8s %8s %6.2f" % (name, shown(a, timeout), shown(b, timeout), ratio)
        if group == "wrong":
            keyword = name[len("wrong_"):].split("_on_")[0]
            fit = "ordinary_%s_%d" % (keyword, size_of(name))
            if fit not in times and os.path.isfile(os.path.join(folder, fit, "input.txt")):
                times[fit] = tuple(median_time(k, os.path.join(folder, fit), runs, timeout) for k in (kelmo_a, kelmo_b))
            success = times.get(fit)
            for k, t in enumerate((a, b)):
                if success is None:
                    line += " | %10s %7s %4s" % ("-", "-", "-")
                    continue
                s = success[k]
                share = ">%6.0f" % (timeout / s) if math.isinf(t) else "%7.1f" % (t / s)
                # A cut run has missed only a goal below the timeout.
                unknown = math.isinf(s) or (math.isinf(t) and timeout < goal_of(s))
                verdict = "?" if unknown else "yes" if t <= goal_of(s) else "no"
                line += " | %10s %7s %4s" % (shown(s, timeout), share, verdict)
        print(line, flush=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = ap.add_subparsers(dest="command", required=True)
    g = sub.add_parser("generate", help="write the jobs")
    g.add_argument("dir")
    g.add_argument("--seed", type=int, default=2027)
    g.add_argument("--largest", type=int, default=max(SIZES))
    c = sub.add_parser("compare", help="time two builds on the jobs")
    c.add_argument("kelmo_a")
    c.add_argument("kelmo_b")
    c.add_argument("dir")
    c.add_argument("--runs", type=int, default=5)
    c.add_argument("--timeout", type=float, default=40)
    c.add_argument("--only", help="job name prefixes, comma-separated (ordinary,blocks,fewpoint,wrong)")
    args = ap.parse_args()
    if args.command == "generate":
        generate(args.dir, args.seed, args.largest)
    else:
        compare(args.kelmo_a, args.kelmo_b, args.dir, args.runs, args.timeout,
                args.only.split(",") if args.only else None)
    return 0


if __name__ == "__main__":
    sys.exit(main())

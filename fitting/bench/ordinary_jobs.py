#!/usr/bin/python3
"""Shows whether two kelmo builds write the same output.txt for the jobs users fit every day.

  /usr/bin/python3 ordinary_jobs.py generate DIR [--seed S]
  /usr/bin/python3 ordinary_jobs.py compare KELMO_A KELMO_B DIR [--show-diff] [--jobs N]

generate writes about 250 seeded jobs, one folder per job (DIR/<category>_<k>/input.txt):
every keyword at the origin and near (1e6, 1e6, 100); figures of 1-20 m, 20-100 points
(cones 30-100), noise 0.1-1 % of the size; full circles and spheres or arcs and caps of 90
degrees or more, cylinders and cones at least as long as wide, tori with a ring of at least
90 degrees; constrained keywords get points that nearly hold the constraint and the constant.
Further categories: with_approx_* (approximate values near the truth), with_cm_* (a diagonal
covariance of equal variances), noise_free_*, multi_block (3-5 blocks in one job) and
many_points_* (150-3000 points: the start comes from a subset of them).

compare runs both programs on every job, each in a temporary copy of its folder, masks the
date and the computation time in output.txt and compares the rest byte for byte. It prints
per category the jobs, the identical and the differing ones, and with --show-diff the first
40 lines of a unified diff of each differing job. The exit status is 0: it is a report.
"""
import argparse
import concurrent.futures
import difflib
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))

import kelmo_optima as ko  # noqa: E402

KEYWORDS = ko.KEYWORDS
FAR = np.array([1e6, 1e6, 100.0])
JOBS_PER_PLACE = 6
APPROX_KEYWORDS = ["cylinder", "cone", "sphere", "torus"]
CM_KEYWORDS = ["plane", "sphere", "cylinder"]
NOISE_FREE_KEYWORDS = ["plane", "circle_2d", "sphere", "line_3d", "cylinder", "circle_3d", "cone", "torus"]
MULTI_BLOCK_JOBS = 6
MANY_POINTS_JOBS = 3
TIMEOUT = 120
# Unit normals with few decimals, as a designer writes them.
GIVEN_NORMALS = [(0.36, 0.48, 0.8), (0.6, 0.0, 0.8), (0.0, 0.28, 0.96), (0.48, 0.64, 0.6), (0.8, 0.6, 0.0)]


# ---- figures ---------------------------------------------------------------------------------

def random_unit(rng, dim=3):
    return ko.unit(rng.normal(size=dim))


def tilted(rng, d, max_degrees=1.0):
    """The unit vector d turned by 0.05 to max_degrees degrees in a random direction."""
    e1, e2 = ko.frame(d)
    turn = math.tan(math.radians(rng.uniform(0.05, max_degrees)))
    a = rng.uniform(0, 2 * math.pi)
    return ko.unit(ko.unit(d) + turn * (math.cos(a) * e1 + math.sin(a) * e2))


def arc_points(rng, n, R, arc, e1, e2):
    t = rng.uniform(0, arc, n) + rng.uniform(0, 2 * math.pi)
    return R * (np.outer(np.cos(t), e1) + np.outer(np.sin(t), e2))


def arc_degrees(rng):
    # Half of the arcs are full circles, the rest 90-360 degrees.
    return 360.0 if rng.uniform() < 0.5 else rng.uniform(90, 360)


def nominal_radius(R, rng):
    """A design radius up to 0.5 % off the built one, in mm."""
    return [round(R * (1 + rng.uniform(-0.005, 0.005)), 3)]


def make_figure(keyword, rng, points=None):
    """Noise-free points about the origin, the true figure (kelmo_optima's geometry), the
    job's constants and the figure's size."""
    L = math.exp(rng.uniform(math.log(1.0), math.log(20.0)))
    n = points or int(rng.integers(30 if keyword.startswith("cone") else 20, 101))
    if keyword.startswith("plane"):
        uv = rng.uniform(-L / 2, L / 2, (n, 2)) * [1.0, rng.uniform(0.3, 1.0)]
        constants = []
        if keyword == "plane":
            nrm = random_unit(rng)
        elif keyword == "plane_vertical":
            nrm = tilted(rng, np.r_[random_unit(rng, 2), 0.0])
        elif keyword == "plane_horizontal":
            nrm = tilted(rng, [0.0, 0.0, 1.0])
        else:
            given = np.array(GIVEN_NORMALS[int(rng.integers(len(GIVEN_NORMALS)))])
            given = given * rng.choice([-1, 1], 3) * rng.choice([1.0, 2.5])
            nrm = tilted(rng, given)
            constants = [float(v) for v in given]
        e1, e2 = ko.frame(nrm)
        return uv[:, :1] * e1 + uv[:, 1:] * e2, dict(n=nrm, d=0.0), constants, L
    if keyword.startswith("circle_2d"):
        R = L / 2
        P = arc_points(rng, n, R, math.radians(arc_degrees(rng)), [1.0, 0], [0, 1.0])
        return P, dict(R=R, c=np.zeros(2)), nominal_radius(R, rng) if keyword.endswith("_radius") else [], L
    if keyword.startswith("sphere"):
        R = L / 2
        axis = random_unit(rng)
        e1, e2 = ko.frame(axis)
        # A cap of 90 degrees across or more, half of them whole spheres.
        cap = 180.0 if rng.uniform() < 0.5 else rng.uniform(45, 180)
        z = rng.uniform(math.cos(math.radians(cap)), 1, n)
        s = np.sqrt(1 - z * z)
        a = rng.uniform(0, 2 * math.pi, n)
        P = R * (np.outer(s * np.cos(a), e1) + np.outer(s * np.sin(a), e2) + np.outer(z, axis))
        return P, dict(R=R, c=np.zeros(3)), nominal_radius(R, rng) if keyword.endswith("_radius") else [], L
    if keyword.startswith("line"):
        dim = ko.dim_of(keyword)
        u = random_unit(rng, dim)
        return np.outer(rng.uniform(-L / 2, L / 2, n), u), dict(c=np.zeros(dim), u=u), [], L
    axis = random_unit(rng)
    e1, e2 = ko.frame(axis)
    if keyword in ("cylinder", "cylinder_radius"):
        R = L / 2 * rng.uniform(0.3, 1.0)
        along = np.outer(rng.uniform(-L / 2, L / 2, n), axis)
        P = arc_points(rng, n, R, math.radians(rng.uniform(120, 360)), e1, e2) + along
        return P, dict(R=R, c=np.zeros(3), u=axis), nominal_radius(R, rng) if keyword.endswith("_radius") else [], L
    if keyword == "cylinder_e":
        a = L / 2 * rng.uniform(0.3, 1.0)
        b = a * rng.uniform(0.5, 0.85)
        t = rng.uniform(0, 2 * math.pi, n)
        along = np.outer(rng.uniform(-L / 2, L / 2, n), axis)
        P = np.outer(a * np.cos(t), e1) + np.outer(b * np.sin(t), e2) + along
        return P, dict(a=a, b=b, c=np.zeros(3), u=axis, ea=e1), [], L
    if keyword == "circle_3d":
        R = L / 2
        P = arc_points(rng, n, R, math.radians(arc_degrees(rng)), e1, e2)
        return P, dict(R=R, c=np.zeros(3), u=axis), [], L
    if keyword.startswith("cone"):
        # Length L along the axis from z0 to z0 + L, no wider than long at its wide end.
        alpha = math.radians(rng.uniform(5, 25))
        room = min(1.0, 1 / (2 * math.tan(alpha)) - 1)
        z0 = L * rng.uniform(0.2, 1.0) * room
        z = z0 + rng.uniform(0, L, n)
        t = rng.uniform(0, math.radians(rng.uniform(180, 360)), n)
        rho = z * math.tan(alpha)
        P = np.outer(z, axis) + np.outer(rho * np.cos(t), e1) + np.outer(rho * np.sin(t), e2)
        P -= (z0 + L / 2) * axis
        apex = -(z0 + L / 2) * axis
        constants = []
        if keyword == "cone_angle":
            psi0 = 2 * alpha * (1 + rng.uniform(-0.003, 0.003)) * rng.choice([-1, 1])
            constants = [round(psi0, 6)]
        return P, dict(alpha=alpha, apex=apex, u=axis), constants, L
    if keyword == "torus":
        R2 = L / 2 * rng.uniform(0.6, 1.0)
        R1 = R2 * rng.uniform(0.15, 0.4)
        u = rng.uniform(0, math.radians(arc_degrees(rng)), n)
        v = rng.uniform(0, math.radians(rng.uniform(180, 360)), n) + rng.uniform(0, 2 * math.pi)
        radial = np.outer(np.cos(u), e1) + np.outer(np.sin(u), e2)
        P = (R2 + R1 * np.cos(v))[:, None] * radial + np.outer(R1 * np.sin(v), axis)
        return P, dict(R1=R1, R2=R2, c=np.zeros(3), u=axis), [], L
    raise ValueError(keyword)


def shifted(truth, offset):
    out = {k: (v + offset if k in ("c", "apex") else v) for k, v in truth.items()}
    if "d" in out:
        out["d"] = -out["n"] @ offset
    return out


def approximate_values(keyword, truth, P, L, rng):
    """kelmo's parameters of the truth, a little off: lengths 0.5 %, positions 0.5 % of the
    size, angles 0.005 rad."""
    values = ko.kelmo_values(keyword, truth, P.mean(axis=0))
    out = []
    for kind, v in zip(ko.PARAMETER_KINDS[keyword], values):
        if kind == "L":
            v *= 1 + rng.uniform(-0.005, 0.005)
        elif kind in "xyz":
            v += rng.uniform(-0.005, 0.005) * L
        else:
            v += rng.uniform(-0.005, 0.005)
        out.append(v)
    return out


def block_text(keyword, rng, far, noise_free=False, with_approx=False, with_cm=False, points=None):
    P, truth, constants, L = make_figure(keyword, rng, points)
    n, dim = P.shape
    sigma = L * rng.uniform(1e-3, 1e-2)
    if not noise_free:
        P = P + rng.normal(size=(n, dim)) * sigma
    offset = (FAR + np.r_[rng.uniform(-500, 500, 2), 0.0])[:dim] if far else np.zeros(dim)
    P = P + offset
    truth = shifted(truth, offset)
    # Noisy points as a survey writes them (0.1 mm); noise-free ones in full.
    fmt = (lambda x: repr(float(x))) if noise_free else (lambda x: "%.4f" % x)
    lines = [keyword + (" approx" if with_approx else "") + (" cm" if with_cm else "")]
    lines += [" ".join(fmt(x) for x in row) for row in P]
    if constants:
        lines.append("constants " + " ".join(repr(c) for c in constants))
    if with_approx:
        lines.append("approx " + " ".join("%.12g" % v for v in approximate_values(keyword, truth, P, L, rng)))
    if with_cm:
        lines.append("cm %d 0" % (n * dim))
        lines += ["%.6g" % (sigma * sigma)] * (n * dim)
    return "\n".join(lines) + "\n"


def categories():
    """(category, number of jobs, maker of one job's text from its rng and k)."""
    out = []
    for kw in KEYWORDS:
        for place, far in (("origin", False), ("far", True)):
            out.append(("%s_%s" % (kw, place), JOBS_PER_PLACE, lambda rng, k, kw=kw, far=far: block_text(kw, rng, far)))
    for kw in APPROX_KEYWORDS:
        out.append(("with_approx_" + kw, 4,
                    lambda rng, k, kw=kw: block_text(kw, rng, k % 2 == 1, with_approx=True)))
    for kw in CM_KEYWORDS:
        out.append(("with_cm_" + kw, 4, lambda rng, k, kw=kw: block_text(kw, rng, k % 2 == 1, with_cm=True)))
    for kw in NOISE_FREE_KEYWORDS:
        out.append(("noise_free_" + kw, 1, lambda rng, k, kw=kw: block_text(kw, rng, rng.uniform() < 0.5,
                                                                            noise_free=True)))

    def multi_block(rng, k):
        count = int(rng.integers(3, 6))
        far = k % 2 == 1
        return "".join(block_text(KEYWORDS[int(rng.integers(len(KEYWORDS)))], rng, far) for _ in range(count))
    out.append(("multi_block", MULTI_BLOCK_JOBS, multi_block))
    # Scans give blocks of thousands of points: they start from a subset of the points.
    for kw in KEYWORDS:
        out.append(("many_points_" + kw, MANY_POINTS_JOBS,
                    lambda rng, k, kw=kw: block_text(kw, rng, k % 2 == 1, points=int(rng.integers(150, 3001)))))
    return out


def generate(folder, seed):
    total = 0
    for index, (category, count, make) in enumerate(categories()):
        for k in range(count):
            rng = np.random.default_rng([seed, index, k])
            job = os.path.join(folder, "%s_%d" % (category, k))
            os.makedirs(job, exist_ok=True)
            with open(os.path.join(job, "input.txt"), "w") as f:
                f.write(make(rng, k))
            total += 1
    print("%d jobs written to %s" % (total, folder))


# ---- comparison ------------------------------------------------------------------------------

MASKS = [(re.compile(rb"^Date and time of computation: .*$", re.M), b"Date and time of computation: <masked>"),
         (re.compile(rb"^Computation time \[ms\]: \d+", re.M), b"Computation time [ms]: <masked>")]


def run(kelmo, job):
    """kelmo's masked output.txt for the job, with how it ended when not with status 0."""
    with tempfile.TemporaryDirectory() as d:
        work = os.path.join(d, "job")
        shutil.copytree(job, work)
        ending = b""
        try:
            r = subprocess.run([kelmo], cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               timeout=TIMEOUT)
            if r.returncode != 0:
                ending = b"[exit status %d: %s]\n" % (r.returncode, r.stderr.strip()[:200])
        except subprocess.TimeoutExpired:
            ending = b"[no end within %d s]\n" % TIMEOUT
        try:
            with open(os.path.join(work, "output.txt"), "rb") as f:
                text = f.read()
        except OSError:
            text = b"[no output.txt]\n"
    for pattern, replacement in MASKS:
        text = pattern.sub(replacement, text)
    return text + ending


def category_of(job_name):
    return job_name.rsplit("_", 1)[0]


def job_order(name):
    category, k = name.rsplit("_", 1)
    return category, int(k) if k.isdigit() else 0


def compare(kelmo_a, kelmo_b, folder, show_diff, jobs):
    kelmo_a, kelmo_b = os.path.abspath(kelmo_a), os.path.abspath(kelmo_b)
    names = sorted((n for n in os.listdir(folder) if os.path.isfile(os.path.join(folder, n, "input.txt"))),
                   key=job_order)

    def both(name):
        job = os.path.join(folder, name)
        return run(kelmo_a, job), run(kelmo_b, job)

    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        results = dict(zip(names, pool.map(both, names)))
    table, differing = {}, []
    for name in names:
        row = table.setdefault(category_of(name), [0, 0, 0])
        a, b = results[name]
        row[0] += 1
        if a == b:
            row[1] += 1
        else:
            row[2] += 1
            differing.append(name)
    print("kelmo A: %s\nkelmo B: %s\njobs:    %s\n" % (kelmo_a, kelmo_b, os.path.abspath(folder)))
    print("%-32s %5s %9s %9s" % ("category", "jobs", "identical", "differing"))
    for category in sorted(table):
        print("%-32s %5d %9d %9d" % (category, *table[category]))
    totals = np.sum(list(table.values()), axis=0)
    print("%-32s %5d %9d %9d" % ("total", *totals))
    if differing:
        print("\ndiffering jobs: " + " ".join(differing))
    if show_diff:
        for name in differing:
            a, b = results[name]
            diff = list(difflib.unified_diff(a.decode("utf-8", "replace").splitlines(),
                                             b.decode("utf-8", "replace").splitlines(),
                                             "A/%s/output.txt" % name, "B/%s/output.txt" % name, lineterm=""))
            print("\n==== %s (%d diff lines%s)" % (name, len(diff), ", first 40" if len(diff) > 40 else ""))
            print("\n".join(diff[:40]))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = ap.add_subparsers(dest="command", required=True)
    g = sub.add_parser("generate", help="write the jobs")
    g.add_argument("dir")
    g.add_argument("--seed", type=int, default=2025)
    c = sub.add_parser("compare", help="run two builds on the jobs and compare output.txt")
    c.add_argument("kelmo_a")
    c.add_argument("kelmo_b")
    c.add_argument("dir")
    c.add_argument("--show-diff", action="store_true")
    c.add_argument("--jobs", type=int, default=1)
    args = ap.parse_args()
    if args.command == "generate":
        generate(args.dir, args.seed)
    else:
        compare(args.kelmo_a, args.kelmo_b, args.dir, args.show_diff, args.jobs)
    return 0


if __name__ == "__main__":
    sys.exit(main())

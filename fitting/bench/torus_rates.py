#!/usr/bin/env python3
"""Rates of wrong and failed torus fits of a built kelmo on random tori.

Usage: /usr/bin/python3 torus_rates.py KELMO [cases] [seed] [--large] [--csv FILE]
                                        [--ratio LO HI] [--ring LO HI] [--tube LO HI]
                                        [--noise LO HI] [--points LO HI]

Random tori of tube/ring ratio r/R in 0.05-0.9, whole and partial (ring arc 60-360 deg, tube
arc 120-360 deg), noise 0.1-1 % of r, at the origin or near (1e6, 1e6, 100) m; 30-100 points
(with --large 150-1500). Each job goes through KELMO (input.txt in a temporary folder); its
sig0apo is judged against an independent orthogonal-distance fit (scipy least_squares from
the truth and from kelmo's result, best taken). A result counts as wrong when its sig0apo
is more than 1e-3 relative (plus 1e-6 r, for noise-free sets) above the best one's.
Prints, per r/R band, the counts of wrong results and of error texts, and the median time.
"""
import math
import os
import sys

import numpy as np
from scipy.optimize import least_squares

from one_block_job import run_one_block

BANDS = [(0.05, 0.2), (0.2, 0.4), (0.4, 0.6), (0.6, 0.8), (0.8, 0.9), (0.9, 1.0)]


def unit(v):
    return v / np.linalg.norm(v)


def frame(d):
    h = np.array([1.0, 0, 0]) if abs(d[0]) < 0.9 else np.array([0, 1.0, 0])
    e1 = unit(np.cross(d, h))
    return e1, np.cross(d, e1)


def axis_of(omega, fi):
    return np.array([math.sin(fi), -math.sin(omega) * math.cos(fi), math.cos(omega) * math.cos(fi)])


LIMITS = {"ratio": (0.05, 0.9), "ring": (60, 360), "tube": (120, 360), "noise": (0.001, 0.01),
          "points": (30, 100)}


def make_case(rng, large):
    ratio = rng.uniform(*LIMITS["ratio"])
    R = rng.uniform(1, 10)
    r = ratio * R
    d = unit(rng.standard_normal(3))
    c = rng.uniform(-10, 10, 3)
    far = rng.random() < 0.5
    if far:
        c += np.array([1e6, 1e6, 100])
    ring = math.radians(rng.uniform(*LIMITS["ring"]))
    tube = math.radians(rng.uniform(*LIMITS["tube"]))
    tube0 = rng.uniform(0, 2 * math.pi)
    n = int(rng.integers(150, 1501)) if large else int(rng.integers(LIMITS["points"][0], LIMITS["points"][1] + 1))
    noise = rng.uniform(*LIMITS["noise"]) * r
    e1, e2 = frame(d)
    u = rng.uniform(0, ring, n)
    v = tube0 + rng.uniform(0, tube, n)
    radial = np.outer(np.cos(u), e1) + np.outer(np.sin(u), e2)
    p = c + (R + r * np.cos(v))[:, None] * radial + np.outer(r * np.sin(v), d)
    p += noise * rng.standard_normal(p.shape)
    return dict(ratio=ratio, R=R, r=r, c=c, d=d, far=far, ring=ring, tube=tube, n=n, points=p)


def dist(q, pts):
    c, r1, r2 = q[0:3], q[5], q[6]
    d = unit(np.array([math.sin(q[3]) * math.cos(q[4]), math.sin(q[3]) * math.sin(q[4]), math.cos(q[3])]))
    v = pts - c
    z = v @ d
    rho = np.linalg.norm(v - np.outer(z, d), axis=1)
    return np.hypot(rho - r2, z) - r1


def polar(d):
    d = unit(d)
    return math.acos(max(-1.0, min(1.0, d[2]))), math.atan2(d[1], d[0])


def best_fit(pts, starts):
    """Smallest sum of squared orthogonal distances over the starts (centre, axis, r1, r2)."""
    m = pts.mean(axis=0)
    local = pts - m
    best = None
    for c, d, r1, r2 in starts:
        t, p = polar(d)
        q0 = np.r_[c - m, t, p, r1, r2]
        try:
            res = least_squares(dist, q0, args=(local,), method="lm", xtol=1e-14, ftol=1e-14,
                                gtol=1e-14, max_nfev=20000)
        except Exception:
            continue
        s = float(res.fun @ res.fun)
        if best is None or s < best:
            best = s
    return best


def run_kelmo(kelmo, pts):
    text, seconds = run_one_block(kelmo, "torus", pts)
    if "Kelmo exception" in text or "sig0apo" not in text:
        tail = text.strip().splitlines()[-1] if text.strip() else "(empty)"
        return None, None, seconds, tail
    lines = text.splitlines()
    k = next(i for i, l in enumerate(lines) if l.startswith("(Numbers smaller"))
    x = [float(lines[k + 2 + j].split()[0]) for j in range(7)]
    apo = float(next(l for l in lines if "sig0apo" in l).split()[-1])
    return x, apo, seconds, None


def main():
    args = [a for a in sys.argv[1:]]
    large = "--large" in args
    csv = None
    if "--csv" in args:
        csv = args[args.index("--csv") + 1]
        del args[args.index("--csv"):args.index("--csv") + 2]
    for key in LIMITS:
        if "--" + key in args:
            at = args.index("--" + key)
            LIMITS[key] = (float(args[at + 1]), float(args[at + 2]))
            del args[at:at + 3]
    args = [a for a in args if a != "--large"]
    kelmo = os.path.abspath(args[0])
    cases = int(args[1]) if len(args) > 1 else 200
    seed = int(args[2]) if len(args) > 2 else 1
    rng = np.random.default_rng(seed)
    rows = []
    for k in range(cases):
        case = make_case(rng, large)
        pts = np.round(case["points"], 6)
        x, apo, seconds, error = run_kelmo(kelmo, pts)
        starts = [(case["c"], case["d"], case["r"], case["R"])]
        if x is not None:
            starts.append((np.array(x[2:5]), axis_of(x[5], x[6]), abs(x[0]), abs(x[1])))
        ssq = best_fit(pts, starts)
        dof = max(case["n"] - 7, 1)
        opt = math.sqrt(ssq / dof)
        wrong = apo is not None and apo > opt * (1 + 1e-3) + 1e-6 * case["r"]
        rows.append((case, apo, opt, seconds, error, wrong))
        if csv:
            with open(csv, "a") as f:
                f.write("%d,%.4f,%d,%.1f,%.1f,%d,%s,%s,%.6g,%.3f,%s\n" % (
                    k, case["ratio"], case["n"], math.degrees(case["ring"]), math.degrees(case["tube"]),
                    case["far"], "nan" if apo is None else "%.6g" % apo, "WRONG" if wrong else "",
                    opt, seconds, "" if error is None else error.replace(",", ";")))
    print("%-10s %6s %6s %6s %10s" % ("r/R", "jobs", "wrong", "error", "median s"))
    for lo, hi in BANDS:
        sel = [r for r in rows if lo <= r[0]["ratio"] < hi]
        if not sel:
            continue
        print("%-10s %6d %6d %6d %10.3f" % ("%.2f-%.2f" % (lo, hi), len(sel), sum(r[5] for r in sel),
                                           sum(r[4] is not None for r in sel),
                                           float(np.median([r[3] for r in sel]))))
    print("%-10s %6d %6d %6d %10.3f" % ("all", len(rows), sum(r[5] for r in rows),
                                       sum(r[4] is not None for r in rows),
                                       float(np.median([r[3] for r in rows]))))


if __name__ == "__main__":
    main()

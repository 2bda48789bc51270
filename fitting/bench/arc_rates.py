#!/usr/bin/python3
"""How often kelmo ends short arcs and caps away from the least-squares optimum.

  /usr/bin/python3 arc_rates.py KELMO [CASES_PER_FAMILY] [SEED] [FAMILY,FAMILY,...] [depth]

With "depth" the arcs and caps span 10-17 degrees and their noise is 0.5-1 times their depth
R (1 - cos(arc / 2)), where the data hardly tell a circle from a straight line.

Seeded random caps and arcs of 10-40 degrees (radius 1-10, noise 0.1-1 % of the radius,
20-100 points), at the origin and near (1e6, 1e6, 100). Each case runs the given kelmo on a
one-block job and compares its weighted sum of squares with the best of independent
orthogonal-distance fits by SciPy's least_squares from several starts (the truth among them).
Per family it prints the cases, the error texts, the results worse than the optimum (sum more
than 1e-4 relative above it: sig0apo has six digits), the negative standard deviations and the median iterations.
The sum of sphere and circle results at the origin is recomputed from kelmo's parameters;
the others come from its sig0apo (sig0apo^2 times the redundancy).
"""
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy.optimize import least_squares

DEPTH_NOISE = len(sys.argv) > 5 and sys.argv[5] == "depth"
TIGHT = dict(xtol=1e-12, ftol=1e-12, gtol=1e-12, max_nfev=5000)


def unit(v):
    return v / np.linalg.norm(v)


def direction(t, p):
    return np.array([math.sin(t) * math.cos(p), math.sin(t) * math.sin(p), math.cos(t)])


def angles_of(d):
    d = unit(d)
    return [math.acos(max(-1.0, min(1.0, d[2]))), math.atan2(d[1], d[0])]


def frame(d):
    d = unit(d)
    a = np.array([1.0, 0, 0]) if abs(d[0]) < 0.9 else np.array([0, 1.0, 0])
    e1 = unit(np.cross(d, a))
    return e1, np.cross(d, e1), d


# ---- residuals of the orthogonal distances ------------------------------------------------

def sphere_res(q, p, R=None):
    r = q[0] if R is None else R
    c = q[1:] if R is None else q
    return np.linalg.norm(p - c, axis=1) - r


def circle3_res(q, p):
    R, c, n = q[0], q[1:4], direction(q[4], q[5])
    d = p - c
    h = d @ n
    rho = np.linalg.norm(d - np.outer(h, n), axis=1)
    return np.hypot(h, rho - R)


def cylinder_res(q, p):
    R, c, d = q[0], q[1:4], direction(q[4], q[5])
    v = p - c
    return np.linalg.norm(v - np.outer(v @ d, d), axis=1) - R


def cone_res(q, p):
    # apex, axis direction, half angle: signed distance to the cone's mantle
    alpha, apex, d = q[0], q[1:4], direction(q[4], q[5])
    v = p - apex
    h = v @ d
    rho = np.linalg.norm(v - np.outer(h, d), axis=1)
    return rho * math.cos(alpha) - h * math.sin(alpha)


def best_fit(res, starts, p, extra=()):
    best = None
    for s in starts:
        try:
            r = least_squares(res, np.asarray(s, float), args=(p,) + tuple(extra), method="trf", **TIGHT)
        except Exception:
            continue
        S = float(np.sum(r.fun ** 2))
        if np.all(np.isfinite(r.fun)) and (best is None or S < best[0]):
            best = (S, r.x)
    return best


# ---- the cases ------------------------------------------------------------------------------

def make_case(family, rng, far):
    R = rng.uniform(1, 10)
    if DEPTH_NOISE:
        arc = math.radians(rng.uniform(10, 17))
        noise = rng.uniform(0.5, 1.0) * R * (1 - math.cos(arc / 2))
    else:
        arc = math.radians(rng.uniform(10, 40))
        noise = rng.uniform(0.001, 0.01) * R
    n = int(rng.integers(20, 101))
    axis = unit(rng.normal(size=3))
    e1, e2, e3 = frame(axis)
    t = rng.uniform(-arc / 2, arc / 2, n)
    if family in ("circle_2d", "circle_2d_radius"):
        phi0 = rng.uniform(0, 2 * math.pi)
        centre = np.zeros(2)
        P = np.c_[R * np.cos(phi0 + t), R * np.sin(phi0 + t)]
    elif family in ("sphere", "sphere_radius"):
        # a cap of opening angle arc about the axis
        cz = math.cos(arc / 2)
        z = rng.uniform(cz, 1, n)
        a = rng.uniform(0, 2 * math.pi, n)
        s = np.sqrt(1 - z * z)
        P = R * (np.outer(s * np.cos(a), e1) + np.outer(s * np.sin(a), e2) + np.outer(z, e3))
        centre = np.zeros(3)
    elif family == "circle_3d":
        P = R * (np.outer(np.cos(t), e1) + np.outer(np.sin(t), e2))
        centre = np.zeros(3)
    elif family == "cylinder":
        L = rng.uniform(1, 3) * R
        P = R * (np.outer(np.cos(t), e1) + np.outer(np.sin(t), e2)) + np.outer(rng.uniform(-L / 2, L / 2, n), e3)
        centre = np.zeros(3)
    else:  # cone: half angle 10-35 degrees, radius R at height 0, a band of height R
        alpha = math.radians(rng.uniform(10, 35))
        h = rng.uniform(0, R, n)
        rho = R - h * math.tan(alpha)
        P = np.outer(rho * np.cos(t), e1) + np.outer(rho * np.sin(t), e2) + np.outer(h, e3)
        centre = np.zeros(3)
    P = P + rng.normal(0, noise, P.shape)
    off = np.array([1e6, 1e6, 100.0])[: P.shape[1]] if far else np.zeros(P.shape[1])
    truth = dict(R=R, axis=axis, e=(e1, e2, e3), centre=centre)
    if family == "cone":
        truth["alpha"] = alpha
    return P + off, truth


def job_text(family, P, R):
    lines = [family] + [" ".join("%.6f" % x for x in row) for row in P]
    if family.endswith("_radius"):
        lines.append("constants %.6f" % R)
    return "\n".join(lines) + "\n"


def optimum(family, P, truth, R_const):
    """Best sum of squares of the orthogonal distances, and the redundancy."""
    n, dim = P.shape
    g = P.mean(axis=0)
    p = P - g
    c0 = truth["centre"] - g
    R = truth["R"]
    ax = truth["axis"]
    if family in ("sphere", "circle_2d"):
        starts = [np.r_[R, c0], np.r_[R * 2, c0 + 0.1 * R], np.r_[R * 0.7, c0 - 0.05 * R]]
        if dim == 3:
            starts.append(np.r_[R, -R * ax + 0.0])
        fit = best_fit(sphere_res, starts, p)
        return fit[0], n - (dim + 1)
    if family in ("sphere_radius", "circle_2d_radius"):
        fit = best_fit(sphere_res, [c0, c0 + 0.05 * R, c0 - 0.05 * R], p, extra=(R_const,))
        return fit[0], n - dim
    if family == "circle_3d":
        base = angles_of(ax)
        starts = [np.r_[R, c0, base], np.r_[R * 1.5, c0, base], np.r_[R, c0, angles_of(-ax)]]
        fit = best_fit(circle3_res, starts, p)
        return fit[0], n - 6
    if family == "cylinder":
        fit = best_fit(cylinder_res, [np.r_[R, c0, angles_of(ax)], np.r_[R * 1.3, c0, angles_of(ax)]], p)
        return fit[0], n - 5
    alpha = truth["alpha"]
    apex = c0 + ax * R / math.tan(alpha)
    fit = best_fit(cone_res, [np.r_[alpha, apex, angles_of(ax)],
                              np.r_[alpha * 0.8, c0 + ax * R / math.tan(alpha * 0.8), angles_of(ax)]], p)
    return fit[0], n - 6


def kelmo_sum(family, P, values, sig0apo, redundancy, far):
    """The sum of squares of kelmo's result. Far from the origin the six printed digits of the
    parameters are too few: the sum then comes from sig0apo."""
    if far:
        return sig0apo * sig0apo * redundancy
    g = P.mean(axis=0)
    p = P - g
    if family in ("sphere", "circle_2d", "sphere_radius", "circle_2d_radius"):
        return float(np.sum(sphere_res(np.r_[values[0], np.array(values[1:]) - g], p) ** 2))
    if family == "circle_3d":
        R, c, om, fi = values[0], np.array(values[1:4]) - g, values[4], values[5]
        n = np.array([math.sin(fi), -math.sin(om) * math.cos(fi), math.cos(om) * math.cos(fi)])
        return float(np.sum(circle3_res(np.r_[R, c, angles_of(n)], p) ** 2))
    return sig0apo * sig0apo * redundancy


def run_kelmo(kelmo, text):
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, "input.txt"), "w") as f:
            f.write(text)
        subprocess.run([kelmo], cwd=d, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        with open(os.path.join(d, "output.txt")) as f:
            return f.read()


def parse(out):
    if "Number of points is:" not in out:
        return None
    body = out.split('displayed as "0")', 1)[1].split("Number of points is:")[0]
    values, sds = [], []
    for line in body.strip().splitlines():
        parts = line.split()
        values.append(float(parts[0]))
        sds.append(float(parts[1]) if len(parts) > 1 else float("nan"))
    get = lambda key: float(out.split(key, 1)[1].split()[0]) if key in out else float("nan")
    return dict(values=values, sds=sds, sig0apo=get("sig0apo:"), iterations=get("Number of iterations is:"),
                no_deviation="numerically singular" in out)


def main():
    kelmo = os.path.abspath(sys.argv[1])
    cases = int(sys.argv[2]) if len(sys.argv) > 2 else 40
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 2026
    families = ["sphere", "sphere_radius", "circle_2d", "circle_2d_radius", "circle_3d", "cylinder", "cone"]
    chosen = sys.argv[4].split(",") if len(sys.argv) > 4 else families
    print("%-17s %5s %6s %6s %7s %8s %6s  %s" % ("family", "cases", "errors", "worse", "neg.sd", "no-dev", "iter", "worst excess"))
    for family in chosen:
        rng = np.random.default_rng([seed, families.index(family)])
        errors = worse = negative = nodev = 0
        its, worst = [], 0.0
        for k in range(cases):
            P, truth = make_case(family, rng, far=k % 2 == 1)
            text = job_text(family, P, truth["R"])
            P = np.array([[float(x) for x in l.split()] for l in text.splitlines()[1:1 + len(P)]])
            R_const = float("%.6f" % truth["R"])
            S_opt, redundancy = optimum(family, P, truth, R_const)
            res = parse(run_kelmo(kelmo, text))
            if res is None:
                errors += 1
                continue
            its.append(res["iterations"])
            negative += any(s < 0 for s in res["sds"])
            nodev += res["no_deviation"]
            S = kelmo_sum(family, P, res["values"], res["sig0apo"], redundancy, k % 2 == 1)
            excess = (S - S_opt) / S_opt
            worst = max(worst, excess)
            worse += excess > 1e-4
        print("%-17s %5d %6d %6d %7d %8d %6.0f  %.3g" % (family, cases, errors, worse, negative, nodev,
                                                       np.median(its) if its else float("nan"), worst))


if __name__ == "__main__":
    main()

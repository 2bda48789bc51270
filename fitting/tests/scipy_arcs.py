#!/usr/bin/python3
"""Short noisy arcs and caps whose noise is about their depth, and their least-squares optima.

  /usr/bin/python3 scipy_arcs.py    writes data/arcs/<case>.txt (one-block kelmo jobs) and
                                     prints each case's optimum: radius and sig0apo
                                     (circle_2d_arc_approx carries approximate values,
                                     circle_2d_arc_approx_cov a covariance matrix too)

The optimum is the best of SciPy least_squares orthogonal-distance fits from several starts:
the truth, the algebraic circle or sphere, and both mirrored through the points' centroid.
sig0apo = sqrt(sum of squared distances / (n - parameters)).
"""
import math
import os

import numpy as np
from scipy.optimize import least_squares

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "data", "arcs")
TIGHT = dict(xtol=1e-15, ftol=1e-15, gtol=1e-15, max_nfev=20000)


def unit(v):
    return v / np.linalg.norm(v)


def frame(d):
    a = np.array([1.0, 0, 0]) if abs(d[0]) < 0.9 else np.array([0, 1.0, 0])
    e1 = unit(np.cross(d, a))
    return e1, np.cross(d, e1)


def direction(t, p):
    return np.array([math.sin(t) * math.cos(p), math.sin(t) * math.sin(p), math.cos(t)])


def angles_of(d):
    d = unit(d)
    return [math.acos(max(-1.0, min(1.0, d[2]))), math.atan2(d[1], d[0])]


def radial_res(q, p):
    return np.linalg.norm(p - q[1:], axis=1) - q[0]


def circle3_res(q, p):
    c, n = q[1:4], direction(q[4], q[5])
    d = p - c
    h = d @ n
    return np.hypot(h, np.linalg.norm(d - np.outer(h, n), axis=1) - q[0])


def algebraic(p):
    A = np.c_[2 * p, np.ones(len(p))]
    s = np.linalg.lstsq(A, np.sum(p * p, axis=1), rcond=None)[0]
    c = s[:-1]
    return math.sqrt(s[-1] + c @ c), c


def fixed_res(q, p, R):
    return np.linalg.norm(p - q, axis=1) - R


def best(res, starts, p, *extra):
    fits = [least_squares(res, np.asarray(s, float), args=(p,) + extra, **TIGHT) for s in starts]
    f = min(fits, key=lambda r: np.sum(r.fun ** 2))
    return f.x, float(np.sum(f.fun ** 2))


def case(kind, seed, R):
    rng = np.random.default_rng([77, seed])
    arc = math.radians(rng.uniform(10, 17))
    n = int(rng.integers(20, 60))
    noise = R * (1 - math.cos(arc / 2)) * rng.uniform(0.5, 1.0)
    axis = unit(rng.normal(size=3))
    e1, e2 = frame(axis)
    t = rng.uniform(-arc / 2, arc / 2, n)
    if kind.startswith("sphere"):
        z = rng.uniform(math.cos(arc / 2), 1, n)
        a = rng.uniform(0, 2 * math.pi, n)
        s = np.sqrt(1 - z * z)
        P = R * (np.outer(s * np.cos(a), e1) + np.outer(s * np.sin(a), e2) + np.outer(z, axis))
    elif kind.startswith("circle_2d"):
        P = np.c_[R * np.cos(t), R * np.sin(t)]
    else:
        P = R * (np.outer(np.cos(t), e1) + np.outer(np.sin(t), e2))
    P = P + rng.normal(0, noise, P.shape)
    text = kind + "\n" + "".join(" ".join("%.6f" % x for x in row) + "\n" for row in P)
    P = np.array([[float(x) for x in l.split()] for l in text.splitlines()[1:]])
    if kind.endswith("_radius"):
        text += "constants %.6f\n" % R
    g = P.mean(axis=0)
    p = P - g
    Ra, ca = algebraic(p)
    if kind.endswith("_radius"):
        x, S = best(fixed_res, [-g, ca, -ca, ca * 3, -ca * 3], p, R)
        return text, R, math.sqrt(S / (len(p) - p.shape[1]))
    if kind == "circle_3d":
        nrm = np.linalg.svd(p)[2][2]
        starts = [np.r_[R, -g, angles_of(axis)], np.r_[Ra, ca, angles_of(nrm)], np.r_[Ra, -ca, angles_of(nrm)]]
        x, S = best(circle3_res, starts, p)
        u = 6
    else:
        starts = [np.r_[R, -g], np.r_[Ra, ca], np.r_[Ra, -ca]]
        x, S = best(radial_res, starts, p)
        u = p.shape[1] + 1
    return text, abs(x[0]), math.sqrt(S / (len(p) - u))


def approx_case():
    """A 120-degree arc of radius 1 under noise 0.01, with job approximate values (5, -3, -3)
    from which full steps walk off to a flat circle."""
    rng = np.random.default_rng(3)
    t = rng.uniform(0, math.radians(120), 20)
    P = np.c_[np.cos(t), np.sin(t)] + rng.normal(0, 0.01, (20, 2))
    body = "".join("%.6f %.6f\n" % tuple(r) for r in P)
    P = np.array([[float(x) for x in l.split()] for l in body.splitlines()])
    x, S = best(radial_res, [np.r_[1, 0, 0], np.r_[2, -1, -1]], P)
    return "circle_2d\napprox\n" + body + "approx 5 -3 -3\n", abs(x[0]), math.sqrt(S / (len(P) - 3))


SPHERE_RADIUS_SEED = 2
CIRCLE_RADIUS_SEED = 1


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, kind, seed, R in (("sphere_cap", "sphere", 7, 3.1), ("circle_2d_arc", "circle_2d", 8, 1.0),
                                ("circle_3d_arc", "circle_3d", 3, 2.0),
                                ("sphere_radius_cap", "sphere_radius", SPHERE_RADIUS_SEED, 3.1),
                                ("circle_2d_radius_arc", "circle_2d_radius", CIRCLE_RADIUS_SEED, 1.0)):
        text, radius, sig0 = case(kind, seed, R)
        with open(os.path.join(OUT, name + ".txt"), "w") as f:
            f.write(text)
        print("%-14s R %.9g sig0apo %.9g" % (name, radius, sig0))
    text, radius, sig0 = approx_case()
    with open(os.path.join(OUT, "circle_2d_arc_approx.txt"), "w") as f:
        f.write(text)
    # The same with a covariance matrix of the coordinates (diagonal, 1e-4): the same optimum.
    body = text.split("\n", 2)[2]
    with open(os.path.join(OUT, "circle_2d_arc_approx_cov.txt"), "w") as f:
        f.write("circle_2d\napprox\ncm\n" + body + "cm 40 0\n" + "0.0001\n" * 40)
    print("%-14s R %.9g sig0apo %.9g" % ("circle_2d_arc_approx", radius, sig0))


if __name__ == "__main__":
    main()

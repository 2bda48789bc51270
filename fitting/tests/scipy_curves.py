#!/usr/bin/python3
"""Independent orthogonal-distance fits of 3-D circles and of lines, made with
SciPy, for the tests of the parametric curves and the lines.

Run with Debian's interpreter from this folder:  /usr/bin/python3 scipy_curves.py
It writes into data/lines/:
  * noisy_*.ds   point sets (first line the point count, then x y z or x y),
  * noisy_*.fit  their SciPy fit, one number per line,
  * cir*_3d.fit  the 3-D orthogonal optimum of the reference circle sets in
                 data/nist/Circle3d (those reference fits are two-stage fits).
Fit files:
  line 2-D: a point on the line (the centroid) x y, direction x y
  line 3-D: a point on the line (the centroid) x y z, direction x y z
  circle 3-D: centre x y z, unit normal x y z, radius
The fits minimise the sum of squared orthogonal distances with
scipy.optimize.least_squares; the lines are cross-checked against the
closed form (principal axis of the scatter matrix).
"""
import os
import numpy as np
from scipy.optimize import least_squares

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "data", "lines")
NIST = os.path.join(HERE, "data", "nist", "Circle3d")
TIGHT = dict(xtol=1e-15, ftol=1e-15, gtol=1e-15, max_nfev=20000, method="lm")


def unit(v):
    v = np.asarray(v, dtype=float)
    return v / np.linalg.norm(v)


def sph(t, p):
    """Unit vector from two spherical angles."""
    return np.array([np.sin(t) * np.cos(p), np.sin(t) * np.sin(p), np.cos(t)])


def sph_angles(d):
    d = unit(d)
    return np.arccos(np.clip(d[2], -1, 1)), np.arctan2(d[1], d[0])


def fit_line(pts):
    """Orthogonal-distance line: parameters point (dim) and direction angle(s)."""
    dim = pts.shape[1]
    c = pts.mean(axis=0)
    # Start from a deliberately disturbed direction so the optimiser does the work.
    w, v = np.linalg.eigh((pts - c).T @ (pts - c))
    d0 = v[:, -1]
    if dim == 2:
        def res(q):
            d = np.array([np.cos(q[2]), np.sin(q[2])])
            r = pts - q[:2]
            return (r - np.outer(r @ d, d)).ravel()
        q0 = np.r_[c + 0.01, np.arctan2(d0[1], d0[0]) + 0.05]
        q = least_squares(res, q0, **TIGHT).x
        d = np.array([np.cos(q[2]), np.sin(q[2])])
    else:
        def res(q):
            d = sph(q[3], q[4])
            r = pts - q[:3]
            return (r - np.outer(r @ d, d)).ravel()
        t, p = sph_angles(d0)
        q0 = np.r_[c + 0.01, t + 0.05, p - 0.05]
        q = least_squares(res, q0, **TIGHT).x
        d = sph(q[3], q[4])
    # The fitted point may be anywhere on the line: report its point nearest the centroid.
    p0 = q[:dim] + ((c - q[:dim]) @ d) * d
    assert min(np.linalg.norm(d - d0), np.linalg.norm(d + d0)) < 1e-9, "SciPy and closed form disagree"
    return p0, d


def circle_residuals(q, pts):
    """Per point the two components of the distance to the circle: height above
    its plane and radial offset in the plane."""
    c, n, r = q[:3], sph(q[3], q[4]), q[5]
    d = pts - c
    h = d @ n
    rho = np.linalg.norm(d - np.outer(h, n), axis=1)
    return np.r_[h, rho - r]


def fit_circle(pts, start):
    c, n, r = start
    t, p = sph_angles(n)
    q = least_squares(circle_residuals, np.r_[c, t, p, r], args=(pts,), **TIGHT).x
    return q[:3], sph(q[3], q[4]), q[5]


def two_stage_circle(pts):
    """Least-squares plane, then a 2-D circle in it (a start for the 3-D fit)."""
    c = pts.mean(axis=0)
    w, v = np.linalg.eigh((pts - c).T @ (pts - c))
    n, e1, e2 = v[:, 0], v[:, 2], v[:, 1]
    xy = np.c_[(pts - c) @ e1, (pts - c) @ e2]
    A = np.c_[2 * xy, np.ones(len(xy))]
    sol = np.linalg.lstsq(A, (xy ** 2).sum(axis=1), rcond=None)[0]
    centre = c + sol[0] * e1 + sol[1] * e2
    return centre, n, np.sqrt(sol[2] + sol[0] ** 2 + sol[1] ** 2)


def write_ds(name, pts):
    with open(os.path.join(OUT, name + ".ds"), "w") as f:
        f.write("%d\n" % len(pts))
        for p in pts:
            f.write(" ".join("%.10f" % x for x in p) + "\n")


def write_fit(name, numbers):
    with open(os.path.join(OUT, name + ".fit"), "w") as f:
        for x in numbers:
            f.write("%.17g\n" % x)


def read_ds(path):
    with open(path) as f:
        n = int(f.readline())
        pts = np.array([[float(t) for t in f.readline().split()] for _ in range(n)])
    return pts


def orthonormal_pair(n):
    a = np.array([1.0, 0, 0]) if abs(n[0]) < 0.9 else np.array([0, 1.0, 0])
    e1 = unit(np.cross(n, a))
    return e1, np.cross(n, e1)


def main():
    os.makedirs(OUT, exist_ok=True)
    rng = np.random.default_rng(20261212)

    # Noisy 2-D lines.
    for k, (p, ang, n, sigma) in enumerate([((3.0, -2.0), 0.7, 25, 0.01),
                                            ((-120.5, 40.25), 2.3, 60, 0.05),
                                            ((0.5, 0.25), -1.2, 8, 0.002)], 1):
        d = np.array([np.cos(ang), np.sin(ang)])
        t = rng.uniform(-5, 5, n)
        pts = np.asarray(p) + np.outer(t, d) + rng.normal(0, sigma, (n, 2))
        name = "noisy_line2d_%d" % k
        write_ds(name, np.round(pts, 10))
        p0, dd = fit_line(np.round(pts, 10))
        write_fit(name, np.r_[p0, dd])

    # Noisy 3-D lines.
    for k, (p, d, n, sigma) in enumerate([((1.0, 2.0, 3.0), (0.3, -0.5, 0.8), 30, 0.01),
                                          ((-50.0, 20.0, 7.5), (-0.6, 0.2, 0.1), 80, 0.03),
                                          ((0.2, -0.1, 0.05), (0.1, 0.9, -0.3), 6, 0.001)], 1):
        d = unit(d)
        t = rng.uniform(-4, 4, n)
        pts = np.asarray(p) + np.outer(t, d) + rng.normal(0, sigma, (n, 3))
        name = "noisy_line3d_%d" % k
        pts = np.round(pts, 10)
        write_ds(name, pts)
        p0, dd = fit_line(pts)
        write_fit(name, np.r_[p0, dd])

    # Noisy 3-D circles: full circles and arcs.
    for k, (c, n_, r, npts, arc, sigma) in enumerate([
            ((1.0, -2.0, 0.5), (0.2, 0.4, 0.9), 2.5, 40, 2 * np.pi, 0.005),
            ((100.0, 250.0, -30.0), (-0.7, 0.1, 0.3), 12.0, 25, 2.0, 0.02),
            ((-3.0, 4.0, 10.0), (0.5, -0.5, -0.4), 0.8, 12, 4.0, 0.001)], 1):
        n_ = unit(n_)
        e1, e2 = orthonormal_pair(n_)
        u = rng.uniform(0, arc, npts)
        pts = np.asarray(c) + r * (np.outer(np.cos(u), e1) + np.outer(np.sin(u), e2))
        pts = np.round(pts + rng.normal(0, sigma, (npts, 3)), 10)
        name = "noisy_circle3d_%d" % k
        write_ds(name, pts)
        cc, nn, rr = fit_circle(pts, two_stage_circle(pts))
        write_fit(name, np.r_[cc, nn, rr])

    # 3-D optimum of the reference circle sets.
    if os.path.isdir(NIST):
        for f in sorted(os.listdir(NIST)):
            if not f.endswith(".ds"):
                continue
            pts = read_ds(os.path.join(NIST, f))
            ref = np.loadtxt(os.path.join(NIST, f[:-3] + ".fit"))
            start = (ref[:3], ref[3:6], ref[6] / 2)
            cc, nn, rr = fit_circle(pts, start)
            write_fit(f[:-3] + "_3d", np.r_[cc, nn, rr])


if __name__ == "__main__":
    main()

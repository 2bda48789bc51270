#!/usr/bin/python3
"""Point sets and independent orthogonal-distance fits of cylinders, cones,
elliptic cylinders and tori, made with NumPy/SciPy, for the tests of the
surfaces with an axis.

Run with Debian's interpreter from this folder:  /usr/bin/python3 scipy_surfaces.py
It writes into data/surfaces/:
  * <case>.ds   point set: first line the point count, then x y z per line
  * <case>.fit  one number per line: for noise-free sets the true figure, for
                noisy sets the SciPy fit (scipy.optimize.least_squares on the
                exact orthogonal distances, started away from the truth)
Fit files (geometry, independent of any parameterisation):
  cylinder:    point on the axis (3), unit axis direction (3), radius
  cone:        apex (3), unit direction in which the cone opens (3), full apex angle [rad]
  cylinder_e:  point on the axis (3), unit axis direction (3), semi-axis a,
               semi-axis b (a > b), unit direction of the a semi-axis (3)
  torus:       centre (3), unit axis direction (3), tube radius R1, ring radius R2
The sets are at most 100 points, so a fit of them never draws a random subset.

Benchmark mode:  /usr/bin/python3 scipy_surfaces.py cylinder <job file>
fits a cylinder to the points of a one-block job file (the keyword line, then
x y z per line) and prints "R X0 Y0 Z0 dx dy dz fit_seconds rms": the axis
point nearest the centroid, the axis direction, the time of least_squares
alone and the rms orthogonal distance.
"""
import sys
import time
import os
import numpy as np
from scipy.optimize import least_squares

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "data", "surfaces")
TIGHT = dict(xtol=1e-15, ftol=1e-15, gtol=1e-15, max_nfev=50000)


def unit(v):
    v = np.asarray(v, dtype=float)
    return v / np.linalg.norm(v)


def frame(d):
    """Two unit vectors completing the unit vector d to a right-handed frame."""
    d = unit(d)
    h = np.array([1.0, 0, 0]) if abs(d[0]) < 0.9 else np.array([0, 1.0, 0])
    e1 = unit(np.cross(d, h))
    e2 = np.cross(d, e1)
    return e1, e2


def dir_from(q):
    """Unit vector from two spherical angles (any direction is reachable)."""
    t, p = q
    return np.array([np.sin(t) * np.cos(p), np.sin(t) * np.sin(p), np.cos(t)])


def angles_of(d):
    d = unit(d)
    return np.array([np.arccos(np.clip(d[2], -1, 1)), np.arctan2(d[1], d[0])])


def write(name, pts, fit):
    with open(os.path.join(OUT, name + ".ds"), "w") as f:
        f.write("%d\n" % len(pts))
        for p in pts:
            f.write("%.17g %.17g %.17g\n" % tuple(p))
    with open(os.path.join(OUT, name + ".fit"), "w") as f:
        for v in fit:
            f.write("%.17g\n" % v)


# ---- distances -----------------------------------------------------------------------------

def cylinder_dist(q, pts):
    c, d, r = q[0:3], dir_from(q[3:5]), q[5]
    v = pts - c
    rho = np.linalg.norm(v - np.outer(v @ d, d), axis=1)
    return rho - r


def cone_dist(q, pts):
    """Signed distance to the cone with apex q[0:3], opening direction, half angle q[5]."""
    apex, d, h = q[0:3], dir_from(q[3:5]), q[5]
    v = pts - apex
    z = v @ d
    rho = np.linalg.norm(v - np.outer(z, d), axis=1)
    return rho * np.cos(h) - z * np.sin(h)


def torus_dist(q, pts):
    c, d, r1, r2 = q[0:3], dir_from(q[3:5]), q[5], q[6]
    v = pts - c
    z = v @ d
    rho = np.linalg.norm(v - np.outer(z, d), axis=1)
    return np.hypot(rho - r2, z) - r1


def ellipse_residuals(q, pts):
    """Joint residuals of the elliptic cylinder: every point has its own ellipse angle;
    minimising over them too gives the orthogonal distances."""
    n = len(pts)
    c, d, a, b, k = q[0:3], dir_from(q[3:5]), q[5], q[6], q[7]
    t = q[8:8 + n]
    e1, e2 = frame(d)
    u = np.cos(k) * e1 + np.sin(k) * e2
    w = np.cross(d, u)
    v = pts - c
    x, y = v @ u, v @ w
    return np.concatenate([x - a * np.cos(t), y - b * np.sin(t)])


def ellipse_sparsity(n):
    from scipy.sparse import lil_matrix
    s = lil_matrix((2 * n, 8 + n), dtype=int)
    s[:, 0:8] = 1
    for i in range(n):
        s[i, 8 + i] = 1
        s[n + i, 8 + i] = 1
    return s


# ---- point sets ----------------------------------------------------------------------------

def cylinder_points(c, d, r, length, n, rng, noise, arc=2 * np.pi):
    e1, e2 = frame(d)
    t = rng.uniform(0, arc, n)
    s = rng.uniform(-length / 2, length / 2, n)
    p = c + np.outer(s, d) + r * (np.outer(np.cos(t), e1) + np.outer(np.sin(t), e2))
    return p + noise * rng.standard_normal(p.shape)


def cone_points(apex, d, h, z0, z1, n, rng, noise):
    """Points between the distances z0 and z1 from the apex along the opening direction."""
    e1, e2 = frame(d)
    t = rng.uniform(0, 2 * np.pi, n)
    z = rng.uniform(z0, z1, n)
    rad = z * np.tan(h)
    p = apex + np.outer(z, d) + rad[:, None] * (np.outer(np.cos(t), e1) + np.outer(np.sin(t), e2))
    return p + noise * rng.standard_normal(p.shape)


def ellcyl_points(c, d, a, b, k, length, n, rng, noise):
    e1, e2 = frame(d)
    u = np.cos(k) * e1 + np.sin(k) * e2
    w = np.cross(d, u)
    t = rng.uniform(0, 2 * np.pi, n)
    s = rng.uniform(-length / 2, length / 2, n)
    p = c + np.outer(s, d) + np.outer(a * np.cos(t), u) + np.outer(b * np.sin(t), w)
    return p + noise * rng.standard_normal(p.shape), u


def torus_points(c, d, r1, r2, n, rng, noise, ring=2 * np.pi):
    e1, e2 = frame(d)
    u = rng.uniform(0, ring, n)
    v = rng.uniform(0, 2 * np.pi, n)
    radial = np.outer(np.cos(u), e1) + np.outer(np.sin(u), e2)
    p = c + (r2 + r1 * np.cos(v))[:, None] * radial + np.outer(r1 * np.sin(v), d)
    return p + noise * rng.standard_normal(p.shape)


# ---- fits ----------------------------------------------------------------------------------

def foot_on_axis(c, d, pts):
    """The point of the axis (c, d) nearest to the centroid of the points."""
    m = pts.mean(axis=0)
    return c + ((m - c) @ d) * d


def fit_cylinder(pts, c0, d0, r0):
    q0 = np.r_[c0 + 0.02, angles_of(d0) + 0.02, r0 * 1.02]
    q = least_squares(cylinder_dist, q0, args=(pts,), **TIGHT).x
    d = dir_from(q[3:5])
    return np.r_[foot_on_axis(q[0:3], d, pts), d, abs(q[5])]


def fit_cone(pts, apex0, d0, h0):
    q0 = np.r_[apex0 + 0.02, angles_of(d0) + 0.02, h0 * 1.02]
    q = least_squares(cone_dist, q0, args=(pts,), **TIGHT).x
    return np.r_[q[0:3], dir_from(q[3:5]), 2 * q[5]]


def fit_torus(pts, c0, d0, r10, r20):
    q0 = np.r_[c0 + 0.01 * r20, angles_of(d0) + 0.02, r10 * 1.02, r20 * 1.02]
    q = least_squares(torus_dist, q0, args=(pts,), **TIGHT).x
    return np.r_[q[0:3], dir_from(q[3:5]), abs(q[5]), abs(q[6])]


def fit_ellcyl(pts, c0, d0, a0, b0, u0):
    n = len(pts)
    d0 = unit(d0)
    e1, e2 = frame(d0)
    k0 = np.arctan2(u0 @ e2, u0 @ e1)
    q0 = np.r_[c0 + 0.02, angles_of(d0) + 0.01, a0 * 1.01, b0 * 0.99, k0 + 0.02]
    # Start angles of the points from the start figure.
    e1s, e2s = frame(dir_from(q0[3:5]))
    us = np.cos(q0[7]) * e1s + np.sin(q0[7]) * e2s
    ws = np.cross(dir_from(q0[3:5]), us)
    v = pts - q0[0:3]
    t0 = np.arctan2((v @ ws) / q0[6], (v @ us) / q0[5])
    q = least_squares(ellipse_residuals, np.r_[q0, t0], args=(pts,),
                      jac_sparsity=ellipse_sparsity(n), method="trf", **TIGHT).x
    d = dir_from(q[3:5])
    e1, e2 = frame(d)
    u = np.cos(q[7]) * e1 + np.sin(q[7]) * e2
    w = np.cross(d, u)
    a, b = abs(q[5]), abs(q[6])
    if a < b:
        a, b, u = b, a, w
    return np.r_[foot_on_axis(q[0:3], d, pts), d, a, b, unit(u)]


def main():
    os.makedirs(OUT, exist_ok=True)
    rng = np.random.default_rng(20261212)

    # Cylinders: axes not along x, length at least 3 R.
    cyl_cases = [
        ("cylinder_1", [1.0, -2.0, 0.5], unit([0.3, 0.4, 0.866]), 2.0, 8.0, 60, 2 * np.pi),
        ("cylinder_2", [10.0, 5.0, -3.0], unit([0.0, 1.0, 0.2]), 0.5, 3.0, 80, 2 * np.pi),
        ("cylinder_3", [-4.0, 2.0, 7.0], unit([-0.6, 0.5, -0.3]), 5.0, 20.0, 90, np.pi),
    ]
    for name, c, d, r, length, n, arc in cyl_cases:
        c = np.array(c)
        pts = cylinder_points(c, d, r, length, n, rng, 0.0, arc)
        write("exact_" + name, pts, np.r_[foot_on_axis(c, d, pts), d, r])
        noisy = cylinder_points(c, d, r, length, n, rng, 0.01 * r, arc)
        write("noisy_" + name, noisy, fit_cylinder(noisy, c, d, r))

    # Cones: apex, opening direction, half angle, distances from the apex.
    cone_cases = [
        ("cone_1", [1.0, 2.0, 3.0], unit([0.2, -0.3, 0.9]), np.radians(20), 2.0, 8.0, 70),
        ("cone_2", [-5.0, 0.0, 4.0], unit([0.7, 0.7, -0.1]), np.radians(40), 1.0, 4.0, 60),
        ("cone_3", [0.0, 3.0, -2.0], unit([-0.1, -0.9, -0.4]), np.radians(8), 5.0, 25.0, 80),
    ]
    for name, apex, d, h, z0, z1, n in cone_cases:
        apex = np.array(apex)
        pts = cone_points(apex, d, h, z0, z1, n, rng, 0.0)
        write("exact_" + name, pts, np.r_[apex, d, 2 * h])
        noisy = cone_points(apex, d, h, z0, z1, n, rng, 0.005 * z1 * np.tan(h))
        write("noisy_" + name, noisy, fit_cone(noisy, apex, d, h))

    # The fixed-angle cone that the free cone's start turns the wrong way round: apex
    # (0, 0, 50), opening along (0, 0.1, -1), half angle 15 degrees, 60 points, 1 mm noise
    # (coordinates in metres). Its free fit runs along -z, psi comes out negative.
    apex = np.array([0.0, 0.0, 50.0])
    d = unit([0.0, 0.1, -1.0])
    pts = cone_points(apex, d, np.radians(15), 10.0, 40.0, 60, rng, 0.001)
    write("mirror_cone", pts, fit_cone(pts, apex, d, np.radians(15)))

    # Elliptic cylinders, a clearly unlike b.
    ell_cases = [
        ("cylinder_e_1", [2.0, 1.0, -1.0], unit([0.2, 0.3, 0.93]), 3.0, 2.0, 0.4, 12.0, 90),
        ("cylinder_e_2", [-3.0, 4.0, 2.0], unit([0.8, -0.2, 0.5]), 1.5, 1.0, -0.9, 6.0, 80),
    ]
    for name, c, d, a, b, k, length, n in ell_cases:
        c = np.array(c)
        pts, u = ellcyl_points(c, d, a, b, k, length, n, rng, 0.0)
        write("exact_" + name, pts, np.r_[foot_on_axis(c, d, pts), d, a, b, u])
        noisy, u = ellcyl_points(c, d, a, b, k, length, n, rng, 0.005 * b)
        write("noisy_" + name, noisy, fit_ellcyl(noisy, c, d, a, b, u))

    # Tori: full rings and half rings.
    tor_cases = [
        ("torus_1", [1.0, 2.0, 3.0], unit([0.1, 0.2, 0.97]), 1.0, 5.0, 90, 2 * np.pi),
        ("torus_2", [-2.0, 0.5, 1.0], unit([0.5, -0.5, 0.7]), 0.5, 3.0, 80, np.pi),
        ("torus_3", [0.0, 0.0, 0.0], unit([0.9, 0.1, 0.4]), 2.0, 6.0, 90, 2 * np.pi),
    ]
    for name, c, d, r1, r2, n, ring in tor_cases:
        c = np.array(c)
        pts = torus_points(c, d, r1, r2, n, rng, 0.0, ring)
        write("exact_" + name, pts, np.r_[c, d, r1, r2])
        noisy = torus_points(c, d, r1, r2, n, rng, 0.01 * r1, ring)
        write("noisy_" + name, noisy, fit_torus(noisy, c, d, r1, r2))

    # A small torus in metres (tube 3 mm, ring 10 mm); the tests scale it by 100 and 1000.
    c = np.array([0.2, -0.1, 0.05])
    d = unit([0.3, -0.2, 0.93])
    pts = torus_points(c, d, 0.003, 0.010, 80, rng, 0.0)
    write("small_torus", pts, np.r_[c, d, 0.003, 0.010])


def bench_cylinder(path):
    """Reads a job file's points and fits a cylinder from the principal axis of the points,
    the same start as the line route of the fitting program."""
    with open(path) as f:
        f.readline()
        pts = np.fromstring(f.read(), sep=" ").reshape(-1, 3)
    start = time.perf_counter()
    c = pts.mean(axis=0)
    q = pts - c
    w, v = np.linalg.eigh(q.T @ q)
    d = v[:, -1]
    rho = np.linalg.norm(q - np.outer(q @ d, d), axis=1)
    q0 = np.r_[c, angles_of(d), rho.mean()]
    fit = least_squares(cylinder_dist, q0, args=(pts,), method="lm", xtol=1e-10, ftol=1e-10)
    seconds = time.perf_counter() - start
    d = dir_from(fit.x[3:5])
    p = foot_on_axis(fit.x[0:3], d, pts)
    rms = np.sqrt(np.mean(fit.fun ** 2))
    print(" ".join("%.12g" % v for v in [abs(fit.x[5]), *p, *d, seconds, rms]))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "cylinder":
        bench_cylinder(sys.argv[2])
    else:
        main()

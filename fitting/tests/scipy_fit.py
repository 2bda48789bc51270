#!/usr/bin/python3
"""Independent orthogonal-distance fits with SciPy's least_squares, for kelmo's tests.

  /usr/bin/python3 scipy_fit.py fixtures OUTDIR   writes the noisy synthetic cases
                                                   (data/implicit/scipy_*.txt)
  /usr/bin/python3 scipy_fit.py sphere JOBFILE     fits a sphere to the points of a one-block
                                                   kelmo job file, prints the parameters, the
                                                   fit's time in seconds and sig0apo

Fixture format (whitespace separated):
  keyword <kw>
  constants <k> <c1> ... <ck>
  points <n> <dim>, then n rows of coordinates
  params <u> <values in kelmo's parameter order>
  sig0apo <value>
sig0apo = sqrt(sum of squared orthogonal distances / (n + nc - u)), the true redundancy: nc
counts the independent constraint rows only (plane_normal_to_vector's fixed unit normal
implies its unit-length row, so 6 of its 7 rows count); a fixed radius and the free plane's
unit normal are residuals of weight 1e7, as kelmo's constraint rows; the conditions of the
vertical, horizontal and given-normal planes hold exactly, as in kelmo.
Other figure scripts may add cases to CASES below.
"""
import sys
import time

import numpy as np
from scipy.optimize import least_squares

TOL = dict(method="lm", xtol=1e-15, ftol=1e-15, gtol=1e-15, max_nfev=10000)


def sphere_residuals(x, p):
    return np.linalg.norm(p - x[1:], axis=1) - x[0]


def sphere_jacobian(x, p):
    d = p - x[1:]
    r = np.linalg.norm(d, axis=1)
    J = np.empty((len(p), len(x)))
    J[:, 0] = -1
    J[:, 1:] = -d / r[:, None]
    return J


# kelmo holds a fixed radius by a constraint row R - R0 = 0 of weight 1e7 (not exactly), so
# the comparison fits the same objective: the distances and sqrt(1e7) (R - R0).
CONSTRAINT_WEIGHT = 1e7


def fixed_radius_residuals(x, p, r0):
    return np.r_[np.linalg.norm(p - x[1:], axis=1) - x[0], np.sqrt(CONSTRAINT_WEIGHT) * (x[0] - r0)]


def unit(v):
    return v / np.linalg.norm(v)


def fit_sphere_like(p, fixed=None, tol=TOL):
    c = p.mean(axis=0)
    if fixed is None:
        x0 = np.r_[np.linalg.norm(p - c, axis=1).mean(), c]
        s = least_squares(sphere_residuals, x0, jac=sphere_jacobian, args=(p,), **tol)
        return s.x, s.fun
    s = least_squares(fixed_radius_residuals, np.r_[fixed, c + 0.1], args=(p, fixed), **TOL)
    return s.x, s.fun


def fit_plane(p, kind, given=None):
    """The plane as kelmo fits it: orthogonal distances; the free plane's unit normal as a
    residual of weight 1e7, as kelmo's constraint row; the conditions of the vertical,
    horizontal and given-normal planes (and their unit normal) held exactly, by fitting only
    the parameters they leave free. Fitted about the centroid (D moved back after), so that
    coordinates far from the origin do not spoil the conditioning."""
    c = p.mean(axis=0)
    q = p - c
    root = np.sqrt(CONSTRAINT_WEIGHT)
    w, v = np.linalg.eigh(q.T @ q)
    if kind == "plane":
        def residuals(x):
            nrm, d = x[:3], x[3]
            return np.concatenate([(q @ nrm + d) / np.linalg.norm(nrm), [root * (nrm @ nrm - 1)]])
        s = least_squares(residuals, np.r_[v[:, 0], 0.0], **TOL)
        nrm, d, fun = s.x[:3], s.x[3], s.fun
    elif kind == "plane_vertical":
        def normal(t):
            return np.array([np.cos(t), np.sin(t), 0.0])
        t0 = np.arctan2(v[1, 0], v[0, 0])
        s = least_squares(lambda x: q @ normal(x[0]) + x[1], [t0, 0.0], **TOL)
        nrm, d = normal(s.x[0]), s.x[1]
        fun = np.r_[s.fun, 0.0]
    else:
        nrm = np.array([0.0, 0.0, 1.0]) if kind == "plane_horizontal" else unit(np.asarray(given, dtype=float))
        d = -np.mean(q @ nrm)
        fun = np.r_[q @ nrm + d, 0.0]
    d = d - nrm @ c
    if d > 0:  # kelmo's sign rule: D <= 0
        nrm, d = -nrm, -d
    return np.r_[nrm, d, 0.0, 0.0, 0.0], fun


def sphere_points(rng, n, centre, r, noise, cap=np.pi):
    """Points on a spherical cap (polar angle <= cap) with Gaussian noise."""
    dim = len(centre)
    if dim == 3:
        z = rng.uniform(np.cos(cap), 1.0, n)
        phi = rng.uniform(0, 2 * np.pi, n)
        s = np.sqrt(1 - z * z)
        d = np.c_[s * np.cos(phi), s * np.sin(phi), z]
    else:
        t = rng.uniform(-cap, cap, n)
        d = np.c_[np.cos(t), np.sin(t)]
    return np.asarray(centre) + r * d + rng.normal(scale=noise, size=(n, dim))


def plane_points(rng, n, normal, point, spread, noise):
    nrm = unit(np.asarray(normal, dtype=float))
    a = unit(np.cross(nrm, [1.0, 0.3, 0.1]))
    b = np.cross(nrm, a)
    uv = rng.uniform(-spread, spread, size=(n, 2))
    return np.asarray(point) + uv[:, :1] * a + uv[:, 1:] * b + rng.normal(scale=noise, size=(n, 1)) * nrm


# name: (keyword, constants, nc, points generator)
CASES = {
    "sphere_cap": ("sphere", [], 0,
                   lambda rng: sphere_points(rng, 60, [10.0, -20.0, 5.0], 2.5, 0.01, cap=1.2)),
    "sphere_grid": ("sphere", [], 0,
                    lambda rng: sphere_points(rng, 80, [-743512.25, 1045331.5, 312.75], 0.4, 0.002)),
    "sphere_radius": ("sphere_radius", [1.5], 1,
                      lambda rng: sphere_points(rng, 40, [3.0, 4.0, -2.0], 1.49, 0.005, cap=1.8)),
    "circle_2d_arc": ("circle_2d", [], 0,
                      lambda rng: sphere_points(rng, 40, [100.0, -50.0], 7.0, 0.02, cap=1.3)),
    "circle_2d_radius": ("circle_2d_radius", [0.75], 1,
                         lambda rng: sphere_points(rng, 30, [0.5, 0.25], 0.76, 0.003)),
    "plane_tilted": ("plane", [], 4,
                     lambda rng: plane_points(rng, 50, [0.3, -0.2, 0.9], [5.0, 6.0, 7.0], 3.0, 0.01)),
    "plane_grid": ("plane", [], 4,
                   lambda rng: plane_points(rng, 50, [0.1, 0.7, -0.4], [-743512.25, 1045331.5, 312.75], 10.0, 0.003)),
    "plane_vertical": ("plane_vertical", [], 5,
                       lambda rng: plane_points(rng, 40, [0.6, 0.8, 0.05], [2.0, 3.0, 1.0], 2.0, 0.01)),
    "plane_horizontal": ("plane_horizontal", [], 6,
                         lambda rng: plane_points(rng, 30, [0.02, -0.01, 1.0], [0.0, 0.0, -3.0], 2.0, 0.01)),
    "plane_normal_to_vector": ("plane_normal_to_vector", [0.0, 1.0, 1.0], 6,
                               lambda rng: plane_points(rng, 30, [0.0, 1.0, 1.02], [1.0, 4.0, 2.0], 2.0, 0.01)),
}


def fit(keyword, constants, p):
    if keyword in ("sphere", "circle_2d"):
        return fit_sphere_like(p)
    if keyword in ("sphere_radius", "circle_2d_radius"):
        return fit_sphere_like(p, fixed=constants[0])
    return fit_plane(p, keyword, constants[:3] if constants else None)


def write_fixtures(outdir):
    for seed, (name, (keyword, constants, nc, make)) in enumerate(sorted(CASES.items())):
        rng = np.random.default_rng(1000 + seed)
        p = make(rng)
        x, r = fit(keyword, constants, p)
        n, dim = p.shape
        u = len(x)
        sig0 = np.sqrt(np.sum(r * r) / (n + nc - u))
        with open(f"{outdir}/scipy_{name}.txt", "w") as f:
            f.write(f"keyword {keyword}\n")
            f.write("constants %d %s\n" % (len(constants), " ".join("%.17g" % k for k in constants)))
            f.write(f"points {n} {dim}\n")
            for row in p:
                f.write(" ".join("%.17g" % v for v in row) + "\n")
            f.write("params %d %s\n" % (u, " ".join("%.17g" % v for v in x)))
            f.write("sig0apo %.17g\n" % sig0)


def fit_sphere_job(path):
    with open(path) as f:
        tokens = f.read().split()
    p = np.array(tokens[1:], dtype=float).reshape(-1, 3)
    t0 = time.perf_counter()
    # Default tolerances (about 1e-8 relative): as close as kelmo's stop rule gets.
    x, r = fit_sphere_like(p, tol=dict(method="lm"))
    elapsed = time.perf_counter() - t0
    print(" ".join("%.12g" % v for v in x), "%.6f" % elapsed, "%.12g" % np.sqrt(np.sum(r * r) / (len(p) - 4)))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "fixtures":
        write_fixtures(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "sphere":
        fit_sphere_job(sys.argv[2])
    else:
        sys.exit(__doc__)

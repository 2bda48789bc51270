"""The least-squares optimum of a kelmo job, found without kelmo, for the fixture scripts and
the rate benches.

kelmo minimises  S = sum_i w_i^T P_i w_i,  w_i = point i - its orthogonal foot point on the
figure, P the inverse of the covariance divided by the mean variance (the identity without a
covariance). Only diagonal covariances are handled here.

Constraints are held exactly: the constrained parameters are left out and only the free ones
fitted (plane_horizontal: normal (0, 0, 1); plane_vertical: normal (cos f, sin f, 0);
plane_normal_to_vector: the given normal; cone_angle: the given apex angle; the *_radius
keywords: the given radius). Every fit runs on coordinates reduced by the centroid and
divided by the figure's size, so that a 1-mm figure near 1e6 m is as well conditioned as a
1-m one at the origin; directions are turned about a fixed frame (no pole of spherical angles).

Geometry (a dict, in job coordinates unless said otherwise):
  plane*      n (unit normal), d:  n . p + d = 0
  circle_2d*, sphere*   R, c
  line_*      c (a point of the line), u (unit direction)
  cylinder*   R, c (a point of the axis), u
  cylinder_e  a, b (semi-axes), c, u, ea (unit direction of semi-axis a, across u)
  circle_3d   R, c, u (unit normal)
  cone*       alpha (half apex angle), apex, u (the direction in which the cone opens)
  torus       R1 (tube), R2 (ring), c, u

kelmo's parameters (kelmo_values) follow each keyword's printed order; kelmo's direction is
d(omega, fi) = (sin fi, -sin omega cos fi, cos omega cos fi), and the shift point of a cylinder,
cone or elliptic cylinder is the axis point nearest the centroid of the points.
"""
import math

import numpy as np
from scipy.optimize import least_squares

TIGHT = dict(method="trf", x_scale="jac", xtol=1e-15, ftol=1e-15, gtol=1e-15, max_nfev=1000)

DIM = {"circle_2d": 2, "circle_2d_radius": 2, "line_2d": 2}

KEYWORDS = ["plane", "plane_vertical", "plane_horizontal", "plane_normal_to_vector", "circle_2d",
            "circle_2d_radius", "sphere", "sphere_radius", "line_2d", "line_3d", "cylinder",
            "cylinder_radius", "cylinder_e", "circle_3d", "cone", "cone_angle", "torus"]

# The kind of each printed parameter: a length, a coordinate of a position (x, y, z), an angle
# in radians, or a pure number (the plane's normal).
PARAMETER_KINDS = {
    "plane": "nnnLxyz", "plane_vertical": "nnnLxyz", "plane_horizontal": "nnnLxyz",
    "plane_normal_to_vector": "nnnLxyz", "circle_2d": "Lxy", "circle_2d_radius": "Lxy",
    "sphere": "Lxyz", "sphere_radius": "Lxyz", "line_2d": "xya", "line_3d": "xyzaa",
    "cylinder": "Lxyzaa", "cylinder_radius": "Lxyzaa", "cylinder_e": "LLxyzaaa",
    "circle_3d": "Lxyzaa", "cone": "aLxyzaa", "cone_angle": "aLxyzaa", "torus": "LLxyzaa",
}


def dim_of(keyword):
    return DIM.get(keyword, 3)


def unit(v):
    v = np.asarray(v, float)
    return v / np.linalg.norm(v)


def frame(d):
    """Two unit vectors completing the unit vector d to a right-handed frame."""
    d = unit(d)
    a = np.array([1.0, 0, 0]) if abs(d[0]) < 0.9 else np.array([0, 1.0, 0])
    e1 = unit(np.cross(d, a))
    return e1, np.cross(d, e1)


def turned(u0, s, t):
    e1, e2 = frame(u0)
    return unit(u0 + s * e1 + t * e2)


def rows(v, n):
    return np.broadcast_to(v, (n, len(v)))


# ---- orthogonal foot points: misclosures w = p - foot --------------------------------------

def ellipse_foot(a, b, x, y):
    """The nearest points (fx, fy) of the ellipse x^2/a^2 + y^2/b^2 = 1 to the points (x, y):
    the root t of (a x / (t + a^2))^2 + (b y / (t + b^2))^2 = 1 by bisection (Eberly)."""
    swap = a < b
    if swap:
        a, b, x, y = b, a, y, x
    sx, sy = np.sign(x), np.sign(y)
    x, y = np.abs(x), np.abs(y)
    fx, fy = np.empty_like(x), np.empty_like(y)
    on_axis = y == 0
    inner = on_axis & (a * x < a * a - b * b)
    fx[inner] = a * a * x[inner] / (a * a - b * b)
    fy[inner] = b * np.sqrt(np.maximum(0.0, 1 - (fx[inner] / a) ** 2))
    outer = on_axis & ~inner
    fx[outer], fy[outer] = a, 0.0
    k = ~on_axis
    xk, yk = x[k], y[k]
    lo = -b * b + b * yk
    hi = -b * b + np.sqrt(a * a * xk * xk + b * b * yk * yk)
    for _ in range(40):
        mid = (lo + hi) / 2
        g = (a * xk / (mid + a * a)) ** 2 + (b * yk / (mid + b * b)) ** 2 - 1
        lo = np.where(g > 0, mid, lo)
        hi = np.where(g > 0, hi, mid)
    # Newton from the left end: the function is convex and falling, so the steps stay left
    # of the root and end on it.
    t = lo
    for _ in range(6):
        p, q = a * xk / (t + a * a), b * yk / (t + b * b)
        g = p * p + q * q - 1
        dg = -2 * (p * p / (t + a * a) + q * q / (t + b * b))
        t = np.minimum(t - g / dg, hi)
    fx[k] = a * a * xk / (t + a * a)
    fy[k] = b * b * yk / (t + b * b)
    fx, fy = fx * np.where(sx == 0, 1, sx), fy * np.where(sy == 0, 1, sy)
    return (fy, fx) if swap else (fx, fy)


def misclosures(keyword, g, p):
    """w = p - foot point, one row per point, for the figure g (same coordinates as p)."""
    n = len(p)
    if keyword.startswith("plane"):
        return np.outer(p @ g["n"] + g["d"], g["n"])
    if keyword.startswith(("circle_2d", "sphere")):
        v = p - g["c"]
        return v * (1 - g["R"] / np.linalg.norm(v, axis=1))[:, None]
    if keyword.startswith("line"):
        v = p - g["c"]
        return v - np.outer(v @ g["u"], g["u"])
    if keyword in ("cylinder", "cylinder_radius"):
        v = p - g["c"]
        rad = v - np.outer(v @ g["u"], g["u"])
        return rad * (1 - g["R"] / np.linalg.norm(rad, axis=1))[:, None]
    if keyword == "circle_3d":
        v = p - g["c"]
        rad = v - np.outer(v @ g["u"], g["u"])
        return v - g["R"] * rad / np.linalg.norm(rad, axis=1)[:, None]
    if keyword == "torus":
        v = p - g["c"]
        rad = v - np.outer(v @ g["u"], g["u"])
        q = v - g["R2"] * rad / np.linalg.norm(rad, axis=1)[:, None]
        return q * (1 - g["R1"] / np.linalg.norm(q, axis=1))[:, None]
    if keyword.startswith("cone"):
        # One nappe, as kelmo's foot point: the generator in the point's half-plane, or the
        # apex for a point beyond the line through the apex across that generator.
        v = p - g["apex"]
        h = v @ g["u"]
        rad = v - np.outer(h, g["u"])
        e = rad / np.linalg.norm(rad, axis=1)[:, None]
        m = math.cos(g["alpha"]) * rows(g["u"], n) + math.sin(g["alpha"]) * e
        t = np.maximum(np.sum(v * m, axis=1), 0.0)
        return v - t[:, None] * m
    if keyword == "cylinder_e":
        v = p - g["c"]
        eb = np.cross(g["u"], g["ea"])
        x, y = v @ g["ea"], v @ eb
        fx, fy = ellipse_foot(g["a"], g["b"], x, y)
        return np.outer(x - fx, g["ea"]) + np.outer(y - fy, eb)
    raise ValueError(keyword)


# ---- free parameters -----------------------------------------------------------------------

class Model:
    """The free parameters q of a keyword about a start figure (scaled coordinates): `fixed`
    holds what the keyword's constraint gives (R, alpha, n), `ref` the start's directions."""

    def __init__(self, keyword, start, fixed):
        self.keyword, self.fixed = keyword, fixed
        self.ref = {k: unit(v) for k, v in start.items() if k in ("u", "n", "ea")}

    def pack(self, g):
        k = self.keyword
        if k == "plane":
            return np.r_[0.0, 0.0, g["d"]]
        if k == "plane_vertical":
            return np.r_[math.atan2(g["n"][1], g["n"][0]), g["d"]]
        if k in ("plane_horizontal", "plane_normal_to_vector"):
            return np.r_[g["d"]]
        if k in ("circle_2d", "sphere"):
            return np.r_[g["R"], g["c"]]
        if k in ("circle_2d_radius", "sphere_radius"):
            return np.r_[g["c"]]
        if k == "line_2d":
            nrm = np.array([-g["u"][1], g["u"][0]])
            return np.r_[math.atan2(g["u"][1], g["u"][0]), g["c"] @ nrm]
        e1, e2 = frame(self.ref["u"])
        across = lambda c: [c @ e1, c @ e2]
        if k == "line_3d":
            return np.r_[0.0, 0.0, across(g["c"])]
        if k == "cylinder":
            return np.r_[g["R"], 0.0, 0.0, across(g["c"])]
        if k == "cylinder_radius":
            return np.r_[0.0, 0.0, across(g["c"])]
        if k == "cylinder_e":
            return np.r_[g["a"], g["b"], 0.0, 0.0, across(g["c"]), math.atan2(g["ea"] @ e2, g["ea"] @ e1)]
        if k == "circle_3d":
            return np.r_[g["R"], g["c"], 0.0, 0.0]
        if k == "cone":
            return np.r_[g["alpha"], g["apex"], 0.0, 0.0]
        if k == "cone_angle":
            return np.r_[g["apex"], 0.0, 0.0]
        if k == "torus":
            return np.r_[g["R1"], g["R2"], g["c"], 0.0, 0.0]
        raise ValueError(k)

    def unpack(self, q):
        k, f = self.keyword, self.fixed
        if k == "plane":
            return dict(n=turned(self.ref["n"], q[0], q[1]), d=q[2])
        if k == "plane_vertical":
            return dict(n=np.array([math.cos(q[0]), math.sin(q[0]), 0.0]), d=q[1])
        if k in ("plane_horizontal", "plane_normal_to_vector"):
            return dict(n=f["n"], d=q[0])
        if k in ("circle_2d", "sphere"):
            return dict(R=q[0], c=np.asarray(q[1:]))
        if k in ("circle_2d_radius", "sphere_radius"):
            return dict(R=f["R"], c=np.asarray(q))
        if k == "line_2d":
            u = np.array([math.cos(q[0]), math.sin(q[0])])
            return dict(u=u, c=q[1] * np.array([-u[1], u[0]]))
        u0 = self.ref["u"]
        e1, e2 = frame(u0)
        if k == "line_3d":
            return dict(u=turned(u0, q[0], q[1]), c=q[2] * e1 + q[3] * e2)
        if k == "cylinder":
            return dict(R=q[0], u=turned(u0, q[1], q[2]), c=q[3] * e1 + q[4] * e2)
        if k == "cylinder_radius":
            return dict(R=f["R"], u=turned(u0, q[0], q[1]), c=q[2] * e1 + q[3] * e2)
        if k == "cylinder_e":
            u = turned(u0, q[2], q[3])
            ea = math.cos(q[6]) * e1 + math.sin(q[6]) * e2
            return dict(a=q[0], b=q[1], u=u, c=q[4] * e1 + q[5] * e2, ea=unit(ea - (ea @ u) * u))
        if k == "circle_3d":
            return dict(R=q[0], c=np.asarray(q[1:4]), u=turned(u0, q[4], q[5]))
        if k == "cone":
            return dict(alpha=q[0], apex=np.asarray(q[1:4]), u=turned(u0, q[4], q[5]))
        if k == "cone_angle":
            return dict(alpha=f["alpha"], apex=np.asarray(q[0:3]), u=turned(u0, q[3], q[4]))
        if k == "torus":
            return dict(R1=q[0], R2=q[1], c=np.asarray(q[2:5]), u=turned(u0, q[5], q[6]))
        raise ValueError(k)


# ---- scaling between job and fit coordinates -----------------------------------------------

def to_fit(keyword, g, centre, size):
    """A figure in job coordinates in the reduced and scaled coordinates (p - centre) / size."""
    out = {}
    for key, v in g.items():
        if key in ("c", "apex"):
            out[key] = (np.asarray(v, float) - centre) / size
        elif key in ("R", "R1", "R2", "a", "b"):
            out[key] = v / size
        elif key == "d":
            out[key] = (v + g["n"] @ centre) / size
        else:
            out[key] = v
    return out


def to_job(keyword, g, centre, size):
    out = {}
    for key, v in g.items():
        if key in ("c", "apex"):
            out[key] = centre + size * np.asarray(v, float)
        elif key in ("R", "R1", "R2", "a", "b"):
            out[key] = v * size
        elif key == "d":
            out[key] = size * v - g["n"] @ centre
        else:
            out[key] = v
    return out


def fixed_of(keyword, constants, size):
    """What the keyword's constraint fixes, in fit coordinates."""
    if keyword.endswith("_radius"):
        return dict(R=constants[0] / size)
    if keyword == "cone_angle":
        return dict(alpha=abs(constants[0]) / 2)
    if keyword == "plane_horizontal":
        return dict(n=np.array([0.0, 0.0, 1.0]))
    if keyword == "plane_normal_to_vector":
        return dict(n=unit(constants[:3]))
    return {}


def constrained(keyword, g, fixed):
    """The start figure g with the keyword's constraint imposed."""
    g = dict(g)
    if keyword == "plane_vertical":
        n = np.r_[g["n"][:2], 0.0]
        g["n"] = unit(n if np.linalg.norm(n) > 1e-6 else [1.0, 0, 0])
    g.update(fixed)
    return g


# ---- the optimum ---------------------------------------------------------------------------

class Optimum:
    """Least-squares optimum of one job. S: the weighted sum in job units (kelmo's
    sig0apo^2 times the redundancy); geometry: the figure in job coordinates; redundancy:
    n minus the free parameters; jacobian and residuals at the optimum (fit coordinates)."""


def weights_of(variances, n, dim):
    """sqrt of the diagonal of P = (S / m)^-1 per point and coordinate."""
    if variances is None:
        return np.ones((n, dim))
    s = np.asarray(variances, float).reshape(n, dim)
    return np.sqrt(s.mean() / s)


def optimum(keyword, P, starts, constants=(), variances=None, size=None):
    """The best of the fits from the start figures (job coordinates). P: n x dim points;
    variances: the n*dim diagonal of the covariance, or None."""
    P = np.asarray(P, float)
    n, dim = P.shape
    centre = P.mean(axis=0)
    if size is None:
        size = float(np.sqrt(np.mean(np.sum((P - centre) ** 2, axis=1))))
        size = size if size > 0 else 1.0
    p = (P - centre) / size
    sw = weights_of(variances, n, dim)
    fixed = fixed_of(keyword, np.asarray(constants, float), size)

    def fit(start):
        model = Model(keyword, start, fixed)
        res = lambda q: (misclosures(keyword, model.unpack(q), p) * sw).ravel()
        r = least_squares(res, model.pack(start), **TIGHT)
        return model, r

    best = None
    for s in starts:
        start = constrained(keyword, to_fit(keyword, s, centre, size), fixed)
        try:
            model, r = fit(start)
            # Once more about the figure found: its directions become the frame.
            model, r = fit(model.unpack(r.x))
        except (ValueError, FloatingPointError, np.linalg.LinAlgError):
            continue
        S = float(np.sum(r.fun ** 2))
        if np.isfinite(S) and (best is None or S < best[0]):
            best = (S, model, r)
    if best is None:
        raise RuntimeError("no fit converged")
    S, model, r = best
    o = Optimum()
    o.keyword, o.centre, o.size, o.model, o.q = keyword, centre, size, model, r.x
    o.S = S * size * size
    o.redundancy = n - len(r.x)
    o.fit_geometry = model.unpack(r.x)
    o.geometry = to_job(keyword, o.fit_geometry, centre, size)
    o.jacobian, o.residuals = r.jac, r.fun
    o.covariance_known = variances is not None
    o.sig0apr = math.sqrt(np.mean(variances)) if variances is not None else None
    o.sig0apo = math.sqrt(o.S / o.redundancy) if o.redundancy > 0 else float("nan")
    return o


def unweighted_then_weighted(keyword, P, starts, constants=(), variances=None, size=None):
    """With a covariance, the unweighted optimum is one more start."""
    o = optimum(keyword, P, starts, constants, None, size)
    if variances is None:
        return o
    return optimum(keyword, P, list(starts) + [o.geometry], constants, variances, size)


# ---- kelmo's parameters --------------------------------------------------------------------

def angle_forms(d):
    """The four (omega, fi) of the directions d and -d: d(omega, fi) is d for the first two."""
    fi = math.asin(max(-1.0, min(1.0, d[0])))
    om = math.atan2(-d[1], d[2])
    return [(om, fi, 1), (om + math.pi, math.pi - fi, 1), (om + math.pi, -fi, -1), (om, fi + math.pi, -1)]


def rotation(om, fi, ka=0.0):
    co, so = math.cos(om), math.sin(om)
    cf, sf = math.cos(fi), math.sin(fi)
    ck, sk = math.cos(ka), math.sin(ka)
    Ro = np.array([[1, 0, 0], [0, co, so], [0, -so, co]])
    Rf = np.array([[cf, 0, -sf], [0, 1, 0], [sf, 0, cf]])
    Rk = np.array([[ck, sk, 0], [-sk, ck, 0], [0, 0, 1]])
    return Rk @ Rf @ Ro


def wrap(a):
    return (a + math.pi) % (2 * math.pi) - math.pi


def kelmo_candidates(keyword, g, ref_point):
    """Every way kelmo may print the figure g: its parameter vectors in kelmo's order.
    ref_point: the centroid of the points (the axis point of cylinders and cones), or, for
    lines, the point whose foot on the line is the printed point."""
    out = []
    if keyword.startswith("plane"):
        for s in (1, -1):
            out.append(np.r_[s * g["n"], s * g["d"], 0.0, 0.0, 0.0])
        return out
    if keyword.startswith(("circle_2d", "sphere")):
        return [np.r_[g["R"], g["c"]]]
    if keyword == "line_2d":
        foot = g["c"] + ((ref_point - g["c"]) @ g["u"]) * g["u"]
        k = math.atan2(g["u"][1], g["u"][0])
        return [np.r_[foot, k], np.r_[foot, k + math.pi]]
    u = g["u"]
    if keyword.startswith("cone"):
        apex, alpha = g["apex"], g["alpha"]
        axis_point = apex + ((ref_point - apex) @ u) * u
    elif keyword in ("circle_3d", "torus"):
        axis_point = g["c"]
    else:
        axis_point = g["c"] + ((ref_point - g["c"]) @ u) * u
    for om, fi, sign in angle_forms(u):
        if keyword == "line_3d":
            out.append(np.r_[axis_point, om, fi])
        elif keyword in ("cylinder", "cylinder_radius", "circle_3d"):
            out.append(np.r_[g["R"], axis_point, om, fi])
        elif keyword == "torus":
            out.append(np.r_[g["R1"], g["R2"], axis_point, om, fi])
        elif keyword.startswith("cone"):
            # d = sign u; psi > 0 puts the apex on the positive side of the local z axis.
            z_apex = (apex - axis_point) @ (sign * u)
            psi = 2 * alpha * (1 if z_apex > 0 else -1)
            out.append(np.r_[psi, abs(z_apex) * math.tan(alpha), axis_point, om, fi])
        elif keyword == "cylinder_e":
            R0 = rotation(om, fi)
            # A semi-axis of either sign is the same ellipse: the positive forms first.
            a, b = abs(g["a"]), abs(g["b"])
            for sa, sb in ((1, 1), (-1, 1), (1, -1), (-1, -1)):
                for A, B, e in ((sa * a, sb * b, g["ea"]), (sa * b, sb * a, np.cross(u, g["ea"]))):
                    ka = math.atan2(e @ R0[1], e @ R0[0])
                    for k in (ka, ka + math.pi):
                        out.append(np.r_[A, B, axis_point, om, fi, k])
    return out


def distance(keyword, a, b):
    """How far apart two forms of kelmo's parameters are: angles wrapped, lengths relative;
    positions are left out (the forms of one figure share them)."""
    kinds = PARAMETER_KINDS[keyword]
    total = 0.0
    for k, x, y in zip(kinds, a, b):
        if k == "a":
            total += abs(wrap(x - y))
        elif k == "n":
            total += abs(x - y)
        elif k == "L":
            total += abs(x - y) / max(abs(x), abs(y), 1e-300)
    return total


def kelmo_values(keyword, g, ref_point, like=None, choose=None):
    """kelmo's parameters of the figure g: the form nearest `like` (kelmo's printed values),
    else the first one `choose` accepts, else the first."""
    cands = kelmo_candidates(keyword, g, np.asarray(ref_point, float))
    if like is not None:
        best = min(cands, key=lambda c: distance(keyword, c, like))
        # The angles of kelmo's form, not another turn of them.
        return np.array([x if k != "a" else y + wrap(x - y)
                         for k, x, y in zip(PARAMETER_KINDS[keyword], best, like)])
    for c in cands:
        if choose is None or choose(c):
            return np.array([wrap(x) if k == "a" else x for k, x in zip(PARAMETER_KINDS[keyword], c)])
    raise ValueError("no form accepted")


def geometry_from_kelmo(keyword, x):
    """The figure of kelmo's printed parameters x (a start for the optimum)."""
    x = np.asarray(x, float)
    if keyword.startswith("plane"):
        s = np.linalg.norm(x[:3])
        return dict(n=x[:3] / s, d=x[3] / s)
    if keyword.startswith(("circle_2d", "sphere")):
        return dict(R=x[0], c=x[1:])
    if keyword == "line_2d":
        return dict(c=x[:2], u=np.array([math.cos(x[2]), math.sin(x[2])]))
    if keyword == "line_3d":
        return dict(c=x[:3], u=rotation(x[3], x[4])[2])
    if keyword in ("cylinder", "cylinder_radius", "circle_3d"):
        return dict(R=x[0], c=x[1:4], u=rotation(x[4], x[5])[2])
    if keyword == "torus":
        return dict(R1=x[0], R2=x[1], c=x[2:5], u=rotation(x[5], x[6])[2])
    if keyword == "cylinder_e":
        R = rotation(x[5], x[6], x[7])
        return dict(a=x[0], b=x[1], c=x[2:5], u=R[2], ea=R[0])
    if keyword.startswith("cone"):
        psi, r, p0, d = x[0], x[1], x[2:5], rotation(x[5], x[6])[2]
        # psi > 0: the apex at z = R / tan(psi / 2), the cone opening towards -z.
        return dict(alpha=abs(psi) / 2, apex=p0 + r / math.tan(psi / 2) * d, u=-np.sign(psi) * d)
    raise ValueError(keyword)


def translated(keyword, values, t):
    """kelmo's parameters of the figure moved by t: the positions move, a plane's D becomes
    D - (A, B, C) . t."""
    out = np.array(values, float)
    if keyword.startswith("plane"):
        out[3] -= out[:3] @ t
        return out
    positions = [j for j, k in enumerate(PARAMETER_KINDS[keyword]) if k in "xyz"]
    out[positions] += t
    return out


def kelmo_covariance(o, ref_point, values):
    """The covariance of kelmo's parameters at the optimum o for the constrained problem:
    sigma^2 G (J^T J)^-1 G^T, G the derivative of kelmo's parameters (the form `values`) by the
    free parameters, sigma sig0apr with a covariance, else sig0apo. G is taken about the
    centroid, where differences of coordinates near 1e6 lose no digits, and moved to the job's
    coordinates as kelmo moves its parameters."""
    # (J^T J)^-1 from the singular values of J: the normal matrix would square a condition
    # of 1e8 (a shallow cap) beyond what its inverse can hold.
    _, s, Vt = np.linalg.svd(o.jacobian, full_matrices=False)
    Q = (Vt.T / s ** 2) @ Vt
    local_like = translated(o.keyword, values, -o.centre)
    local_ref = np.asarray(ref_point, float) - o.centre

    def params(q):
        g = to_job(o.keyword, o.model.unpack(q), np.zeros_like(o.centre), o.size)
        return kelmo_values(o.keyword, g, local_ref, like=local_like)
    G = np.empty((len(values), len(o.q)))
    for j in range(len(o.q)):
        h = 1e-6 * max(1.0, abs(o.q[j]))
        qp, qm = o.q.copy(), o.q.copy()
        qp[j] += h
        qm[j] -= h
        G[:, j] = (params(qp) - params(qm)) / (2 * h)
    if o.keyword.startswith("plane"):
        G[3] -= o.centre @ G[:3]
    # J is of the fit coordinates, whose lengths are divided by the size.
    sigma2 = o.sig0apr ** 2 if o.covariance_known else o.S / o.redundancy
    return sigma2 / o.size ** 2 * G @ Q @ G.T

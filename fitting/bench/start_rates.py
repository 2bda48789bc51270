#!/usr/bin/python3
"""How often kelmo's choice of start leaves it on a local minimum, a diverged figure or an error.

  /usr/bin/python3 start_rates.py KELMO --family F[,F...] --cases N [--jobs J] [--seed S]
                                  [--show] [--dump DIR]

Families of seeded random one-block jobs (case k of a family is the same job on every run):
  min_plus_one    every keyword on the fewest points kelmo takes plus one (its own count:
                  plane 4, plane_vertical 3, plane_horizontal and plane_normal_to_vector 2,
                  circle_2d 4, circle_2d_radius 3, sphere 5, sphere_radius 4, line_2d 3,
                  line_3d 5, cylinder 6, cylinder_radius 5, cylinder_e 8, circle_3d 7, cone 7,
                  cone_angle 7, torus 8); figures of 1-10 m at random orientation and place,
                  noise 0.1 % of the size; N cases per keyword
  ordinary_cones  cones of half apex angle 39-52 degrees, 30-40 points on 180-360 degrees of a
                  band, noise 0.6-1 %
  big_arcs        circle_2d, sphere, circle_3d and cylinder on arcs and caps of 10-40 degrees,
                  101-300 points, noise 0.1-1 % of the radius; every other case near
                  (1e6, 1e6, 100)
  far_approx      cylinder, cylinder_radius, cone, cylinder_e, torus and sphere jobs with
                  approximate values of a figure moved 10-1000 times its size away, its radius
                  0.1-10 times the true one and its axis at random
  retries         cones and cylinders of 120-300 points on short strips (20-90 degrees, a
                  length of a third of the radius to one radius), noise 1 % of the radius
  shallow_arcs    circle_2d and circle_3d on arcs of 0.5-20 degrees, sphere on caps of 0.5-10
                  degrees half-angle; 12-200 points, radius 1 cm to 100 m and noise 1e-5 to
                  1e-3 of it (both log-uniform); every other case near (1e6, 1e6, 100)
  nearly_flat     cylinder, sphere, cone, cone_angle, torus, sphere_radius and circle_2d_radius
                  on points within 1e-5 to 1e-4 of their size (0.1-100 m) of a plane: plane
                  points with that noise, or a patch of a large figure of the keyword bent
                  that much (the radius keywords always, with its radius given)
  nearly_straight sphere_radius and cylinder_radius on points near a line: a straight segment,
                  or a curve of the figure that departs 1e-4 to 1e-2 of its length from its
                  chord; noise 1e-5 to 1e-3 of the length
  oval_duct       cylinder_e on one side of an oval duct: 10-30 % of the circumference of an
                  ellipse of 0.8-1.6 m by 0.45-0.7 of that, noise 0.1-1 % of A
  far_cap         sphere on caps 1 m across of a sphere of radius 100 km (every fourth 1-10 km),
                  noise 0.1 micrometre
  small_caps      sphere on caps of 0.3-2 degrees half-angle and circle_2d on arcs of 0.6-4
                  degrees, as shallow_arcs but with noise from 1e-7 of the radius: the sum's
                  valley along the radius is long and flat
Other families than min_plus_one share their N cases among their keywords in turn; the last
six place every other case near (1e6, 1e6, 100).

Each result is judged against the least-squares optimum of kelmo_optima.py (fitting/tests):
SciPy's least_squares on kelmo's sum from the truth, from a start moved off it, from the
family's further starts (a flatter, a rounder, a mirrored figure, an axis turned) and from
kelmo's own result, the best kept. Every job is one of:
  ok          at the optimum
  said        an error text that says the points lie on a plane or a line, where the optimum
              is only the limit of the figure: it runs beyond 1e6 times the points' extent,
              or a cone has opened to a plane or closed to a cylinder
  worse       sig0apo above the optimum's by more than 1e-6 of it plus the rounding of its six
              printed digits (also the sig0apo of the printed parameters, less what their
              rounding explains); or, sig0apo equal, a parameter farther than the optimum's
              deviation (or 1e-6 of the size, 1e-6 rad) plus its rounding from the optimum and
              from the fit that kelmo's own result leads to (a fit stopped short)
  diverged    a printed parameter not finite or, a length or a position's distance from the
              centroid, beyond 1e6 times the points' extent; or sig0apo above the points' rms
              spread about their centroid (a point at the centroid fits them better)
  error       an error text where the optimum is a proper figure within 1e6 times the
              points' extent
  undet.      an error text where the points do not determine the figure: the optimum's
              deviation along its worst-determined combination of parameters (sig0apo over
              the least singular value of its Jacobian) exceeds 1e6 sizes; or an error text
              that does not name the plane or line that is the optimum's limit
The table gives them per keyword, with the worst relative excess of sig0apo and the seconds
kelmo took. --show lists every job that is neither ok nor said; --dump DIR writes each as a
job folder DIR/<family>-<keyword>-<k>/ with input.txt and note.txt (what kelmo printed, the
optimum).
"""
import argparse
import math
import multiprocessing
import os
import re
import sys
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
sys.path.insert(0, HERE)

import kelmo_optima as ko  # noqa: E402
from arc_rates import parse, run_kelmo  # noqa: E402
from scale_rates import half_unit, job_text, make_figure, printed_sum  # noqa: E402

FAMILIES = {
    "min_plus_one": ko.KEYWORDS,
    "ordinary_cones": ["cone"],
    "big_arcs": ["circle_2d", "sphere", "circle_3d", "cylinder"],
    "far_approx": ["cylinder", "cylinder_radius", "cone", "cylinder_e", "torus", "sphere"],
    "retries": ["cone", "cylinder"],
    "shallow_arcs": ["circle_2d", "sphere", "circle_3d"],
    "nearly_flat": ["cylinder", "sphere", "cone", "cone_angle", "torus", "sphere_radius", "circle_2d_radius"],
    "nearly_straight": ["sphere_radius", "cylinder_radius"],
    "oval_duct": ["cylinder_e"],
    "far_cap": ["sphere"],
    "small_caps": ["sphere", "circle_2d"],
}
# The fewest points kelmo takes (a redundancy of 0), found by running it.
MINIMUM = {
    "plane": 3, "plane_vertical": 2, "plane_horizontal": 1, "plane_normal_to_vector": 1, "circle_2d": 3,
    "circle_2d_radius": 2, "sphere": 4, "sphere_radius": 3, "line_2d": 2, "line_3d": 4, "cylinder": 5,
    "cylinder_radius": 4, "cylinder_e": 7, "circle_3d": 6, "cone": 6, "cone_angle": 6, "torus": 7,
}
FAR = np.array([1e6, 1e6, 100.0])
SAME_SHARE = 1e-6  # sig0apo this much above the optimum's is the same optimum
SENSE_LIMIT = 1e6  # a printed length or position this many times the extent is a diverged fit


class Case:
    """One job: its text, the points as kelmo reads them, the truth, the size of the figure."""

    def __init__(self, keyword, P, truth, constants, L, approx=None, starts=()):
        self.keyword, self.truth, self.constants, self.size = keyword, truth, list(constants), L
        self.starts = list(starts)  # further starts of the optimum besides the truth
        self.text = job_text(keyword, P, self.constants, approx=approx)
        dim = ko.dim_of(keyword)
        rows = [l for l in self.text.splitlines()[1:] if l and not l[0].isalpha()]
        self.P = np.array([[float(x) for x in l.split()] for l in rows[:len(P)]]).reshape(-1, dim)
        centre = self.P.mean(axis=0)
        d = np.linalg.norm(self.P - centre, axis=1)
        self.centroid, self.extent, self.spread = centre, float(d.max()), float(np.sqrt(np.mean(d * d)))


def moved(truth, offset):
    out = {k: (v + offset if k in ("c", "apex") else v) for k, v in truth.items()}
    if "d" in out:
        out["d"] = truth["d"] - truth["n"] @ offset
    return out


def noisy(rng, P, truth, L, sigma, offset):
    return P + rng.normal(0, sigma, P.shape) + offset, moved(truth, offset)


def frame3(rng):
    u = ko.unit(rng.normal(size=3))
    e1, e2 = ko.frame(u)
    return u, e1, e2


# ---- the families --------------------------------------------------------------------------

def min_plus_one(keyword, rng):
    L = rng.uniform(1, 10)
    P, truth, constants = make_figure(keyword, L, rng)
    n = MINIMUM[keyword] + 1
    offset = rng.uniform(-100, 100, ko.dim_of(keyword))
    P, truth = noisy(rng, P[:n], truth, L, 1e-3 * L, offset)
    return Case(keyword, P, truth, constants, L)


def ordinary_cone(keyword, rng):
    L = rng.uniform(1, 10)
    alpha = math.radians(rng.uniform(39, 52))
    u, e1, e2 = frame3(rng)
    n = int(rng.integers(30, 41))
    z = rng.uniform(0.2, 1.0, n) * L
    t = rng.uniform(0, math.radians(rng.uniform(180, 360)), n)
    rho = z * math.tan(alpha)
    P = np.outer(z, u) + np.outer(rho * np.cos(t), e1) + np.outer(rho * np.sin(t), e2)
    P, truth = noisy(rng, P, dict(alpha=alpha, apex=np.zeros(3), u=u), L, rng.uniform(0.006, 0.01) * L,
                     rng.uniform(-100, 100, 3))
    return Case("cone", P, truth, [], L)


def big_arc(keyword, rng, k):
    R = rng.uniform(1, 10)
    arc = math.radians(rng.uniform(10, 40))
    n = int(rng.integers(101, 301))
    t = rng.uniform(-arc / 2, arc / 2, n) + rng.uniform(0, 2 * math.pi)
    if keyword == "circle_2d":
        P, truth = R * np.c_[np.cos(t), np.sin(t)], dict(R=R, c=np.zeros(2))
    else:
        u, e1, e2 = frame3(rng)
        if keyword == "sphere":
            z = rng.uniform(math.cos(arc / 2), 1, n)
            s = np.sqrt(1 - z * z)
            P = R * (np.outer(s * np.cos(t), e1) + np.outer(s * np.sin(t), e2) + np.outer(z, u))
            truth = dict(R=R, c=np.zeros(3))
        else:
            P = R * (np.outer(np.cos(t), e1) + np.outer(np.sin(t), e2))
            if keyword == "cylinder":
                P = P + np.outer(rng.uniform(-0.5, 0.5, n) * rng.uniform(1, 3) * R, u)
            truth = dict(R=R, c=np.zeros(3), u=u)
    dim = P.shape[1]
    offset = FAR[:dim] + np.r_[rng.uniform(-500, 500, 2), 0.0][:dim] if k % 2 else rng.uniform(-100, 100, dim)
    P, truth = noisy(rng, P, truth, R, rng.uniform(1e-3, 1e-2) * R, offset)
    return Case(keyword, P, truth, [], R)


def wrong_figure(keyword, truth, L, rng):
    """A figure of the keyword 10-1000 times its size away, its radius 0.1-10 times the true
    one, its axis at random."""
    away = ko.unit(rng.normal(size=3)) * L * math.exp(rng.uniform(math.log(10), math.log(1000)))
    scale = lambda: math.exp(rng.uniform(math.log(0.1), math.log(10)))
    g = {}
    for key, v in truth.items():
        if key in ("c", "apex"):
            g[key] = v + away
        elif key in ("R", "R1", "R2", "a", "b"):
            g[key] = v * scale()
        elif key == "u":
            g[key] = ko.unit(rng.normal(size=3))
        elif key == "alpha":
            g[key] = math.radians(rng.uniform(10, 60))
    if "ea" in truth:
        e1, e2 = ko.frame(g["u"])
        t = rng.uniform(0, 2 * math.pi)
        g["ea"] = math.cos(t) * e1 + math.sin(t) * e2
    return g


def far_approx(keyword, rng):
    L = rng.uniform(1, 10)
    P, truth, constants = make_figure(keyword, L, rng)
    P = P[:int(rng.integers(30, 101))]
    P, truth = noisy(rng, P, truth, L, rng.uniform(1e-3, 1e-2) * L, rng.uniform(-100, 100, 3))
    g = wrong_figure(keyword, truth, L, rng)
    # A cone's shift point a size down its axis: at the apex its radius would be 0.
    ref = g["apex"] + L * g["u"] if "apex" in g else g["c"]
    approx = ko.kelmo_values(keyword, g, ref)
    return Case(keyword, P, truth, constants, L, approx)


def retry_strip(keyword, rng):
    R = rng.uniform(1, 10)
    u, e1, e2 = frame3(rng)
    n = int(rng.integers(120, 301))
    t = rng.uniform(0, math.radians(rng.uniform(20, 90)), n) + rng.uniform(0, 2 * math.pi)
    h = rng.uniform(0, rng.uniform(1 / 3, 1) * R, n)
    if keyword == "cylinder":
        rho, truth = np.full(n, R), dict(R=R, c=np.zeros(3), u=u)
    else:
        alpha = math.radians(rng.uniform(10, 50))
        z0 = R / math.tan(alpha)  # the radius R at the band's foot
        rho = (z0 + h) * math.tan(alpha)
        truth = dict(alpha=alpha, apex=-z0 * u, u=u)
    P = np.outer(rho * np.cos(t), e1) + np.outer(rho * np.sin(t), e2) + np.outer(h, u)
    P, truth = noisy(rng, P, truth, R, 1e-2 * R, rng.uniform(-100, 100, 3))
    return Case(keyword, P, truth, [], R)


# ---- shallow, flat, straight and one-sided data ---------------------------------------------

def log_uniform(rng, lo, hi):
    return math.exp(rng.uniform(math.log(lo), math.log(hi)))


def placed(rng, k, dim):
    """Every other case near (1e6, 1e6, 100), the others within 100 of the origin."""
    if k % 2:
        return FAR[:dim] + np.r_[rng.uniform(-500, 500, 2), 0.0][:dim]
    return rng.uniform(-100, 100, dim)


def rotation3(rng):
    """A random rotation of space."""
    q, r = np.linalg.qr(rng.normal(size=(3, 3)))
    q = q * np.sign(np.diag(r))
    return q if np.linalg.det(q) > 0 else -q


def turned_figure(truth, Q):
    """The figure (about the origin) turned by the rotation Q."""
    return {key: (Q @ np.asarray(v) if key in ("c", "apex", "u", "n", "ea") else v) for key, v in truth.items()}


def cap(rng, n, R, half, u, e1, e2, even_in_angle=False):
    """n points of the cap of half-angle `half` of the sphere of radius R, spread evenly over
    its area or over the polar angle (denser towards the pole, as a probe's rows from the
    middle outwards), the cap's pole at the origin (the centre at -R u). The height below the
    pole R w is formed without cancellation, so a cap 1 m across of a 100 km sphere keeps its
    bow."""
    if even_in_angle:
        theta = rng.uniform(0, half, n)
        s, w = np.sin(theta), 2 * np.sin(theta / 2) ** 2
    else:
        w = rng.uniform(0, 2 * math.sin(half / 2) ** 2, n)
        s = np.sqrt(w * (2 - w))
    a = rng.uniform(0, 2 * math.pi, n)
    return R * (np.outer(s * np.cos(a), e1) + np.outer(s * np.sin(a), e2)) - np.outer(R * w, u)


def shallow_arc(keyword, rng, k, small=False):
    """An arc of 0.5-20 degrees or a cap of 0.5-10 degrees half-angle (its points even in the
    polar angle); radius 1 cm to 100 m, noise 1e-5 to 1e-3 of it; the size of the case is the
    chord. Small: caps of 0.3-2 degrees half-angle, arcs of 0.6-4 degrees, noise from 1e-7 of
    the radius, where the sum's valley along the radius is long and flat."""
    R = log_uniform(rng, 0.01, 100)
    n = int(rng.integers(12, 201))
    sigma = R * log_uniform(rng, 1e-7 if small else 1e-5, 1e-3)
    if keyword == "sphere":
        half = math.radians(rng.uniform(0.3, 2) if small else rng.uniform(0.5, 10))
        u, e1, e2 = frame3(rng)
        P, truth = cap(rng, n, R, half, u, e1, e2, even_in_angle=True), dict(R=R, c=-R * u)
        chord = 2 * R * math.sin(half)
    else:
        arc = math.radians(rng.uniform(0.6, 4) if small else rng.uniform(0.5, 20))
        t = rng.uniform(-arc / 2, arc / 2, n) + rng.uniform(0, 2 * math.pi)
        if keyword == "circle_2d":
            P, truth = R * np.c_[np.cos(t), np.sin(t)], dict(R=R, c=np.zeros(2))
        else:
            u, e1, e2 = frame3(rng)
            P, truth = R * (np.outer(np.cos(t), e1) + np.outer(np.sin(t), e2)), dict(R=R, c=np.zeros(3), u=u)
        chord = 2 * R * math.sin(arc / 2)
    P, truth = noisy(rng, P, truth, R, sigma, placed(rng, k, P.shape[1]))
    return Case(keyword, P, truth, [], chord)


def sag(r, x):
    """r - sqrt(r^2 - x^2) without cancellation: the height of an arc of radius r at x."""
    return x * x / (r + np.sqrt(r * r - x * x))


def bowed_patch(keyword, Rc, x, y, rng):
    """Points (x, y) of a patch about the origin bent onto a large figure of the keyword whose
    smallest radius of curvature there is Rc, the figure on the side of +z; and the figure."""
    z_axis = np.array([0.0, 0, 1])
    if keyword.startswith("sphere"):
        return np.c_[x, y, sag(Rc, np.hypot(x, y))], dict(R=Rc, c=Rc * z_axis)
    if keyword == "cylinder":
        return np.c_[x, y, sag(Rc, y)], dict(R=Rc, c=Rc * z_axis, u=np.array([1.0, 0, 0]))
    if keyword.startswith("cone"):
        # The generator through the origin runs along x; across it the cone bends with the
        # radius rho / cos(alpha), rho its distance from the axis there.
        alpha = math.radians(rng.uniform(10, 70))
        rho = Rc * math.cos(alpha)
        h = rho / math.tan(alpha) + x * math.cos(alpha)  # height above the apex
        r, phi = h * math.tan(alpha), y / rho
        axis = np.array([math.cos(alpha), 0, math.sin(alpha)])  # towards the wide end
        out = np.array([math.sin(alpha), 0, -math.cos(alpha)])  # from the axis to the origin
        apex = -(rho / math.tan(alpha)) * axis - rho * out
        across = np.array([0.0, 1, 0])
        P = apex + np.outer(h, axis) + np.outer(r * np.cos(phi), out) + np.outer(r * np.sin(phi), across)
        return P, dict(alpha=alpha, apex=apex, u=axis)
    if keyword == "torus":
        # The outer equator of a torus of tube radius Rc, the ring along x.
        R1, R2 = Rc, Rc * rng.uniform(1.5, 4)
        u, v = x / (R1 + R2), y / R1
        c = np.array([0.0, 0, R1 + R2])
        ring = (R2 + R1 * np.cos(v))
        P = c + np.c_[ring * np.sin(u), R1 * np.sin(v), -ring * np.cos(u)]
        return P, dict(R1=R1, R2=R2, c=c, u=np.array([0.0, 1, 0]))
    raise ValueError(keyword)


def nearly_flat(keyword, rng, k):
    """Points within 1e-5 to 1e-4 of their size L (0.1-100 m) of a plane: half of them plane
    points with that noise, half a patch of a large figure of the keyword bent that much, with
    a twentieth to a third of it as noise. The radius keywords get the figure's radius; the
    circle a nearly straight arc. Further starts for the optimum: the figure mirrored through
    the plane and ten times flatter and rounder, and the axis turned in the plane."""
    L = log_uniform(rng, 0.1, 100)
    n = int(rng.integers(12, 201))
    bow = log_uniform(rng, 1e-5, 1e-4)
    on_plane = not keyword.endswith("_radius") and rng.uniform() < 0.5
    Rc = L / (8 * bow)  # its arc over L departs bow L from the chord
    sigma = L * bow * (1.0 if on_plane else rng.uniform(0.05, 0.3))
    if keyword == "circle_2d_radius":
        x = rng.uniform(-L / 2, L / 2, n)
        t = rng.uniform(0, 2 * math.pi)
        Q = np.array([[math.cos(t), -math.sin(t)], [math.sin(t), math.cos(t)]])
        truth = dict(R=Rc, c=Q @ np.array([0.0, Rc]))
        P = np.c_[x, sag(Rc, x)] @ Q.T
        P, truth = noisy(rng, P, truth, L, sigma, placed(rng, k, 2))
        return Case(keyword, P, truth, [Rc], L)
    x = rng.uniform(-L / 2, L / 2, n)
    y = rng.uniform(-L / 2, L / 2, n) * rng.uniform(0.3, 1)
    P, truth = bowed_patch(keyword, Rc, x, y, rng)
    starts = []
    for scale, side in ((1, -1), (10, 1), (0.1, 1), (10, -1)):
        # A cone's further starts take an angle of their own.
        starts.append(bowed_patch(keyword, Rc * scale, x, y, np.random.default_rng(k))[1])
        if side < 0:
            starts[-1] = turned_figure(starts[-1], np.diag([1.0, -1, -1]))
    if keyword in ("cylinder", "cone", "cone_angle", "torus"):
        for t in (math.pi / 3, 2 * math.pi / 3):
            turn = np.array([[math.cos(t), -math.sin(t), 0], [math.sin(t), math.cos(t), 0], [0, 0, 1]])
            starts.append(turned_figure(truth, turn))
    if on_plane:
        P = np.c_[x, y, np.zeros(n)]
    Q = rotation3(rng)
    P, truth = P @ Q.T, turned_figure(truth, Q)
    starts = [turned_figure(s, Q) for s in starts]
    offset = placed(rng, k, 3)
    P, truth = noisy(rng, P, truth, L, sigma, offset)
    constants = []
    if keyword == "sphere_radius":
        constants = [Rc]
    elif keyword == "cone_angle":
        constants = [2 * truth["alpha"] * rng.choice([-1, 1])]
    return Case(keyword, P, truth, constants, L, starts=[moved(s, offset) for s in starts])


def nearly_straight(keyword, rng, k):
    """Points near a line of length L (0.1-100 m) with noise 1e-5 to 1e-3 of L. Half of them lie
    on a straight segment, the figure's radius 0.6-5 L; half on a curve of the figure that
    departs 1e-4 to 1e-2 of L from its chord: a small circle of a sphere, a helix of a
    cylinder of radius 0.3-3 L. Further starts: centres or axes at the radius from the line
    and on it, turned about it."""
    L = log_uniform(rng, 0.1, 100)
    n = int(rng.integers(12, 201))
    sigma = L * log_uniform(rng, 1e-5, 1e-3)
    s = rng.uniform(-L / 2, L / 2, n)
    straight = rng.uniform() < 0.5
    x_axis, y_axis, z_axis = np.eye(3)
    if straight:
        R = L * log_uniform(rng, 0.6, 5)
        P = np.outer(s, x_axis)
        d = math.sqrt(max(R * R - L * L / 12, 0.0))
    elif keyword == "sphere_radius":
        # A small circle of radius r on a sphere of radius R: its arc over L bends bow L.
        r = L / (8 * log_uniform(rng, 1e-4, 1e-2))
        R = r / math.sin(math.radians(rng.uniform(30, 90)))
        d = math.sqrt(R * R - r * r)
        t = s / r
        # The circle in the plane z = 0 about (0, r, 0), through the origin along x; the
        # sphere's centre d below the circle's centre.
        P = np.c_[r * np.sin(t), 2 * r * np.sin(t / 2) ** 2, np.zeros(n)]
        truth = dict(R=R, c=np.array([0.0, r, -d]))
    else:
        # A helix on a cylinder of radius R whose axis leans beta off the line: it bends
        # sin^2(beta) / R, bow L over L.
        bow = log_uniform(rng, 1e-4, 1e-2)
        R = L * log_uniform(rng, 0.3, 3)
        beta = math.asin(min(1.0, math.sqrt(8 * bow * R / L)))
        u = np.array([math.cos(beta), math.sin(beta), 0.0])
        across = np.array([-math.sin(beta), math.cos(beta), 0.0])
        phi = s * math.sin(beta) / R
        P = np.outer(s * math.cos(beta), u) + np.outer(R * np.sin(phi), across) \
            + np.outer(2 * R * np.sin(phi / 2) ** 2, z_axis)
        truth = dict(R=R, c=R * z_axis, u=u)
    starts = []
    for t in np.linspace(0, 2 * math.pi, 4, endpoint=False):
        side = math.cos(t) * z_axis + math.sin(t) * y_axis
        if keyword == "sphere_radius":
            starts += [dict(R=R, c=d * side), dict(R=R, c=np.zeros(3))]
        else:
            starts.append(dict(R=R, c=R * side, u=x_axis))
    if straight:
        truth = starts[0]
    Q = rotation3(rng)
    P, truth = P @ Q.T, turned_figure(truth, Q)
    starts = [turned_figure(g, Q) for g in starts]
    offset = placed(rng, k, 3)
    P, truth = noisy(rng, P, truth, L, sigma, offset)
    return Case(keyword, P, truth, [R], L, starts=[moved(g, offset) for g in starts])


def oval_duct(keyword, rng, k):
    """One side of an oval duct: 10-30 % of the circumference of an ellipse of semi-axes
    0.8-1.6 m and 0.45-0.7 of that, 0.5-2 times A long, 40-200 points, noise 0.1-1 % of A."""
    a = rng.uniform(0.8, 1.6)
    b = a * rng.uniform(0.45, 0.7)
    n = int(rng.integers(40, 201))
    # Even by arc length: the ellipse's length up to each of a fine grid of parameters.
    grid = np.linspace(0, 2 * math.pi, 4097)
    step = np.hypot(a * np.sin(grid), b * np.cos(grid))
    length = np.r_[0.0, np.cumsum((step[1:] + step[:-1]) / 2 * np.diff(grid))]
    share = rng.uniform(0.1, 0.3)
    arc = (rng.uniform(0, length[-1]) + rng.uniform(0, share * length[-1], n)) % length[-1]
    t = np.interp(arc, length, grid)
    u, e1, e2 = frame3(rng)
    along = rng.uniform(-0.5, 0.5, n) * a * rng.uniform(0.5, 2)
    P = np.outer(a * np.cos(t), e1) + np.outer(b * np.sin(t), e2) + np.outer(along, u)
    truth = dict(a=a, b=b, c=np.zeros(3), u=u, ea=e1)
    P, truth = noisy(rng, P, truth, a, a * log_uniform(rng, 1e-3, 1e-2), placed(rng, k, 3))
    return Case(keyword, P, truth, [], a)


def far_cap(keyword, rng, k):
    """A cap 1 m across of a sphere of radius 100 km (every fourth 1-10 km), 50-200 points,
    noise 0.1 micrometre; the size of the case is the cap's 1 m."""
    R = log_uniform(rng, 1e3, 1e4) if k % 4 == 3 else 1e5
    n = int(rng.integers(50, 201))
    u, e1, e2 = frame3(rng)
    P, truth = cap(rng, n, R, math.asin(0.5 / R), u, e1, e2), dict(R=R, c=-R * u)
    P, truth = noisy(rng, P, truth, R, 1e-7, placed(rng, k, 3))
    return Case(keyword, P, truth, [], 1.0)


def make_case(family, keyword, k, seed):
    """Case k of the family: the same job for the same seed on every run."""
    rng = np.random.default_rng([seed, list(FAMILIES).index(family), ko.KEYWORDS.index(keyword), k])
    if family == "min_plus_one":
        return min_plus_one(keyword, rng)
    if family == "ordinary_cones":
        return ordinary_cone(keyword, rng)
    if family == "big_arcs":
        return big_arc(keyword, rng, k)
    if family == "far_approx":
        return far_approx(keyword, rng)
    if family == "retries":
        return retry_strip(keyword, rng)
    if family == "small_caps":
        return shallow_arc(keyword, rng, k, small=True)
    return {"shallow_arcs": shallow_arc, "nearly_flat": nearly_flat, "nearly_straight": nearly_straight,
            "oval_duct": oval_duct, "far_cap": far_cap}[family](keyword, rng, k)


def tasks(family, cases):
    """(keyword, k) of the family's jobs."""
    keywords = FAMILIES[family]
    if family == "min_plus_one":
        return [(kw, k) for kw in keywords for k in range(cases)]
    return [(keywords[k % len(keywords)], k) for k in range(cases)]


# ---- the judge -----------------------------------------------------------------------------

def started_off(truth):
    """The truth moved a little: a second start near it."""
    s = dict(truth)
    for key in ("R", "R1", "R2", "a", "b", "alpha"):
        if key in s:
            s[key] = s[key] * 1.05
    for key in ("u", "n"):
        if key in s and len(s[key]) == 2:
            c, t = math.cos(0.05), math.sin(0.05)
            s[key] = np.array([c * s[key][0] - t * s[key][1], t * s[key][0] + c * s[key][1]])
        elif key in s:
            s[key] = ko.turned(s[key], 0.05, -0.03)
    if "ea" in s:
        s["ea"] = ko.unit(s["ea"] - (s["ea"] @ s["u"]) * s["u"])
    return s


def fit_from(case, start):
    try:
        return ko.optimum(case.keyword, case.P, [start], case.constants, None, case.size)
    except (RuntimeError, ValueError, ZeroDivisionError, FloatingPointError, np.linalg.LinAlgError):
        return None


def beyond_sense(case, g):
    """The figure g runs beyond SENSE_LIMIT times the points' extent (a radius, or a centre,
    axis point or apex that far from the points), or a cone has opened to a plane or closed
    to a cylinder: the points hold no figure of the keyword, only its limit."""
    for key, v in g.items():
        if key in ("R", "R1", "R2", "a", "b") and not abs(v) < SENSE_LIMIT * case.extent:
            return True
        if key in ("c", "apex") and not np.linalg.norm(np.asarray(v) - case.centroid) < SENSE_LIMIT * case.extent:
            return True
    return "alpha" in g and not math.radians(0.05) < g["alpha"] < math.radians(89.95)


def misclosure_function(case, opt):
    p = (case.P - opt.centre) / opt.size
    return lambda q: ko.misclosures(case.keyword, opt.model.unpack(q), p)


def jacobian_at(case, opt, f=None):
    """The Jacobian of the misclosures at the optimum (one row per point and coordinate) by
    fourth-order central differences: its error, about 1e-13 of its largest singular value,
    lies well below the near-singularity of a shallow cap (a cap 1 m across of a 100-km
    sphere leaves 1e-11), which the forward differences of least_squares (1e-8) hide."""
    f = f or (lambda q: misclosure_function(case, opt)(q).ravel())
    q0 = np.asarray(opt.q, float)
    J = np.empty((len(f(q0)), len(q0)))
    for j in range(len(q0)):
        e = np.zeros_like(q0)
        e[j] = h = 1e-3 * max(1.0, abs(q0[j]))
        J[:, j] = (8 * (f(q0 + e) - f(q0 - e)) - (f(q0 + 2 * e) - f(q0 - 2 * e))) / (12 * h)
    return J


def weakest_deviation(case, opt):
    """The optimum's deviation along its worst-determined combination of parameters, in fit
    units (the case's size, radians): sig0apo over the least singular value of the Jacobian of
    the distances along the misclosures at the optimum. (The misclosure vectors also turn
    where the sum stays: about the line of collinear points a ring of spheres of one radius
    fits alike, yet each sphere's misclosures point elsewhere.) A cap 1 m across of a 100-km
    sphere is determined; the ring is not."""
    w = misclosure_function(case, opt)
    w0 = w(opt.q)
    length = np.linalg.norm(w0, axis=1)
    normal = w0 / np.where(length > 0, length, 1.0)[:, None]
    J = jacobian_at(case, opt, lambda q: np.sum(w(q) * normal, axis=1))
    s = np.linalg.svd(J, compute_uv=False)
    sigma = math.sqrt(float(np.sum(w0 ** 2)) / max(opt.redundancy, 1))
    return sigma / s[-1] if np.all(np.isfinite(s)) and s[-1] > 0 else float("inf")


def says_plane_or_line(out):
    return re.search(r"\b(plane|line)s?\b", error_text(out), re.I) is not None


def error_class(case, opt, out):
    """The class of an error text: said where the optimum is only the limit of the figure (a
    plane or a line) and the text says so, undet. where the points leave the optimum free
    (a deviation beyond SENSE_LIMIT sizes) or the limit goes unnamed, else error."""
    if opt is None:
        return "undet."
    if beyond_sense(case, opt.geometry):
        return "said" if says_plane_or_line(out) else "undet."
    return "undet." if weakest_deviation(case, opt) > SENSE_LIMIT else "error"


def printed_beyond_sense(case, values):
    if not all(math.isfinite(v) for v in values):
        return True
    kinds = ko.PARAMETER_KINDS[case.keyword]
    lengths = [abs(v) for k, v in zip(kinds, values) if k == "L"]
    position = np.array([v for k, v in zip(kinds, values) if k in "xyz"])
    far = len(position) and np.linalg.norm(position - case.centroid[:len(position)]) > SENSE_LIMIT * case.extent
    return bool(far) or any(v > SENSE_LIMIT * case.extent for v in lengths)


def deviations(opt, case, values):
    """The optimum's deviations of kelmo's parameters; not known (infinite) where the points
    leave a variance that rounding has made negative."""
    try:
        variances = np.diag(ko.kelmo_covariance(opt, case.centroid, values))
        return np.where(variances >= 0, np.sqrt(np.abs(variances)), np.inf)
    except (np.linalg.LinAlgError, ValueError, ZeroDivisionError):
        return np.full(len(values), np.inf)


def far_off(case, res, opt):
    """kelmo's parameters farther from the optimum opt than its deviation (or 1e-6 of the
    size, 1e-6 rad) plus their rounding."""
    values = ko.kelmo_values(case.keyword, opt.geometry, case.centroid, like=res["values"])
    sds = deviations(opt, case, values)
    off = []
    for j, (kind, v, o, sd) in enumerate(zip(ko.PARAMETER_KINDS[case.keyword], res["values"], values, sds)):
        tol = max(sd if math.isfinite(sd) else 0.0, 1e-6 * (1.0 if kind in "an" else case.size)) + half_unit(v)
        diff = abs(ko.wrap(v - o)) if kind == "a" else abs(v - o)
        if not diff <= tol:
            off.append("p%d %.6g (optimum %.9g, sd %.3g)" % (j + 1, v, o, sd))
    return off


def error_text(out):
    if "desctription of exception:" in out:
        return out.split("desctription of exception:", 1)[1].split("\n")[0].strip()
    return " ".join(out.split("\n")[1:4]).strip()[:200]


def judge(task):
    """The verdict on one job: its class, kelmo's printed result and the optimum."""
    kelmo, family, keyword, k, seed = task
    case = make_case(family, keyword, k, seed)
    t0 = time.perf_counter()
    try:
        out = run_kelmo(kelmo, case.text)
    except Exception as e:  # a timeout
        out = "kelmo did not finish: %s" % e
    seconds = time.perf_counter() - t0
    try:
        res = parse(out)
    except (ValueError, IndexError):  # a printed value that is no number
        res = dict(values=[float("nan")], sds=[], sig0apo=float("nan"))
    v = dict(family=family, keyword=keyword, k=k, seconds=seconds, excess=0.0, detail="", text=case.text,
             printed=out)
    fits = [fit_from(case, case.truth), fit_from(case, started_off(case.truth))]
    fits += [fit_from(case, start) for start in case.starts]
    own = None
    if res is not None and len(res["values"]) == len(ko.PARAMETER_KINDS[keyword]) \
            and not printed_beyond_sense(case, res["values"]):
        try:
            own = fit_from(case, ko.geometry_from_kelmo(keyword, res["values"]))
        except (ValueError, ZeroDivisionError, FloatingPointError):
            own = None
        fits.append(own)
    fits = [f for f in fits if f is not None]
    opt = min(fits, key=lambda f: f.S) if fits else None
    if opt is not None:
        opt.jacobian = jacobian_at(case, opt)
    v["optimum"] = opt
    if res is None:
        v["class"] = error_class(case, opt, out)
        v["detail"] = error_text(out)
        return v
    sig = res["sig0apo"]
    if printed_beyond_sense(case, res["values"]) or not math.isfinite(sig) or sig > case.spread:
        v["class"] = "diverged"
        v["detail"] = "sig0apo %g, spread %.6g, printed %s" % (sig, case.spread,
                                                               " ".join("%g" % x for x in res["values"]))
        return v
    if opt is None:
        v["class"], v["detail"] = "ok", "no optimum found to judge it by"
        return v
    # The sig0apo of the printed parameters, less what six printed digits can explain.
    S_print, rounding = printed_sum(keyword, case.P, None, res["values"], opt)
    red = max(opt.redundancy, 1)
    sig_print = math.sqrt(max(S_print - rounding, 0.0) / red) if math.isfinite(S_print) else 0.0
    sig_kelmo = max(sig - half_unit(sig), sig_print)
    floor = 1e-9 * case.size
    opt_sig = math.sqrt(opt.S / red)
    v["excess"] = (sig_kelmo - opt_sig) / max(opt_sig, floor)
    if sig_kelmo > opt_sig * (1 + SAME_SHARE) + floor:
        v["class"] = "worse"
        v["detail"] = "sig0apo %g, optimum %.9g" % (sig, opt_sig)
        return v
    # Equal sig0apo: the parameters must be those of the optimum, or of the fit kelmo's own
    # result leads to when that one is as good (two optima of one sum).
    off = far_off(case, res, opt)
    if off and own is not None and own.S <= opt.S * (1 + 2 * SAME_SHARE) + red * floor ** 2:
        off = far_off(case, res, own) and off
    v["class"] = "worse" if off else "ok"
    v["detail"] = "sig0apo %g equal, parameters off: %s" % (sig, "; ".join(off)) if off else ""
    return v


# ---- the report ----------------------------------------------------------------------------

CLASSES = ["ok", "said", "worse", "diverged", "error", "undet."]


def note(v):
    lines = ["%s, %s, case %d: %s" % (v["family"], v["keyword"], v["k"], v["class"]), v["detail"]]
    opt = v["optimum"]
    if opt is not None:
        values = ko.kelmo_values(v["keyword"], opt.geometry, opt.centre)
        lines.append("optimum sig0apo %.9g, parameters %s" % (opt.sig0apo, " ".join("%.12g" % x for x in values)))
    lines.append("kelmo printed:")
    return "\n".join(lines) + "\n" + v["printed"] + "\n"


def dump(directory, v):
    folder = os.path.join(directory, "%s-%s-%d" % (v["family"], v["keyword"], v["k"]))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "input.txt"), "w") as f:
        f.write(v["text"])
    with open(os.path.join(folder, "note.txt"), "w") as f:
        f.write(note(v))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("kelmo")
    ap.add_argument("--family", default=",".join(FAMILIES))
    ap.add_argument("--cases", type=int, default=20)
    ap.add_argument("--jobs", type=int, default=1)
    ap.add_argument("--seed", type=int, default=2026)
    ap.add_argument("--show", "--verbose", action="store_true")
    ap.add_argument("--dump")
    args = ap.parse_args()
    kelmo = os.path.abspath(args.kelmo)
    print("kelmo %s, seed %d" % (kelmo, args.seed))
    for family in args.family.split(","):
        todo = [(kelmo, family, kw, k, args.seed) for kw, k in tasks(family, args.cases)]
        with multiprocessing.Pool(max(1, args.jobs)) as pool:
            verdicts = pool.map(judge, todo, chunksize=1)
        print("\n%s (%d jobs)" % (family, len(verdicts)))
        print("%-22s %5s %5s %5s %5s %8s %5s %6s %9s %8s" % ("keyword", "cases", "ok", "said", "worse", "diverged",
                                                             "error", "undet.", "excess", "kelmo[s]"))
        totals = np.zeros(len(CLASSES) + 1, int)
        for keyword in FAMILIES[family]:
            mine = [v for v in verdicts if v["keyword"] == keyword]
            if not mine:
                continue
            row = [len(mine)] + [sum(v["class"] == c for v in mine) for c in CLASSES]
            totals += row
            print("%-22s %5d %5d %5d %5d %8d %5d %6d %9.3g %8.1f" % (
                keyword, *row, max(v["excess"] for v in mine), sum(v["seconds"] for v in mine)))
        print("%-22s %5d %5d %5d %5d %8d %5d %6d" % ("all", *totals), flush=True)
        for v in verdicts:
            if v["class"] in ("ok", "said"):
                continue
            if args.show:
                print("  %s %-16s %4d %-8s %s" % (family, v["keyword"], v["k"], v["class"], v["detail"][:300]))
            if args.dump:
                dump(args.dump, v)


if __name__ == "__main__":
    main()

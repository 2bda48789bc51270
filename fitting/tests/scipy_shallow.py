#!/usr/bin/python3
"""Jobs on shallow arcs and caps, nearly flat and nearly straight points and one side of an
oval duct, where kelmo printed a figure worse than the least-squares optimum, stopped short of
it or ended in an error where it exists; and their optima.

  /usr/bin/python3 scipy_shallow.py               writes data/shallow/<case>.txt
  /usr/bin/python3 scipy_shallow.py --check KELMO runs a built kelmo on every case and prints
                                                  its figures beside the optimum

Most cases are jobs of the rate bench fitting/bench/start_rates.py (its family, keyword, case
number and seed), so a case file and the bench's row describe one job; the others are made
here. One table of cases per fault (the file names begin with it):
  arc_      a circle on 30 points of an arc 2 cm long of a 1-m circle, 10 micrometres noise,
            in metres (a small circle about the points was printed) and the same job in
            centimetres (the right circle was printed); a 3-D circle on a shallow arc that
            ended in an error
  valley_   a shallow cap whose fit stopped in the flat valley of the sum along the radius,
            its sig0apo a little above the optimum's and its radius many deviations off
  far_      a cap 1 m across of a sphere of radius 100 km, noise 0.1 micrometre: the start
            that leads to the optimum ended "did not converge"
  flat_     a cylinder on nearly flat points, whose optimum is a large cylinder within a
            millionfold of the points' extent: a small one was printed
  straight_ a sphere of given radius on points near a line: an error where an optimum exists;
            a cylinder of given radius there, turned about the points' line off the optimum, of
            few points and of more than a subset's
  oval_     an elliptic cylinder on one side of an oval duct: an error where a minimum exists
  cycle_    a sphere of given radius on four points, at whose optimum every Gauss-Newton step
            overshoots: shortened anew each time, the steps crawled until the iteration limit
  plane_    a cylinder on the points of a plane: the best cylinder lies beyond a millionfold
            of the points' extent, so the answer is an error text that names the plane

A case file is laid out as those of data/starts (scipy_starts.py's docstring): the job, a
line "--- optimum", comments ("# baseline 6df5808:" gives what kelmo printed then), "p NAME
VALUE SD" in kelmo's printed order, "g axis" or "g normal", "sig0apo" and "size". A case
whose points hold only the limit of the figure has instead the line "expect error" and a
comment that sets the best figures found beside that limit. The optimum is computed
by kelmo_optima.py from the true figure, from a start moved off it and from the bench's
further starts of the case.
"""
import math
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "bench"))

import kelmo_optima as ko  # noqa: E402
import scipy_starts as ss  # noqa: E402
import start_rates as sr  # noqa: E402

OUT = os.path.join(HERE, "data", "shallow")
SEPARATOR = ss.SEPARATOR
SEED = 2026
PARAMETER_NAMES = ss.PARAMETER_NAMES
NO_CONVERGENCE = ss.NO_CONVERGENCE


# ---- the jobs made here --------------------------------------------------------------------

def arc_of_circle(scale):
    """30 points of an arc 2 cm long of a circle of radius 1 m about a centre within 100 m of
    the origin, noise 10 micrometres; in metres (scale 1) or centimetres (100)."""
    rng = np.random.default_rng([2029, 0])
    t = rng.uniform(-0.01, 0.01, 30) + rng.uniform(0, 2 * math.pi)
    P = np.c_[np.cos(t), np.sin(t)] + rng.normal(0, 1e-5, (30, 2))
    centre = rng.uniform(-100, 100, 2)
    return sr.Case("circle_2d", (P + centre) * scale, dict(R=scale, c=centre * scale), [], 0.02 * scale)


def plane_points():
    """60 points of a wall 2 m by 1 m, written in full: no cylinder fits them better than
    their plane. Further starts: cylinders of radius 1e3 to 1e12 m on either side, the axis
    along and across the wall."""
    rng = np.random.default_rng([2029, 1])
    nrm, e1, e2 = sr.frame3(rng)
    uv = rng.uniform(-0.5, 0.5, (60, 2)) * [2.0, 1.0]
    offset = rng.uniform(-100, 100, 3)
    P = np.outer(uv[:, 0], e1) + np.outer(uv[:, 1], e2) + offset
    starts = [dict(R=R, c=P.mean(axis=0) + side * R * nrm, u=u)
              for R in (1e3, 1e6, 1e9, 1e12) for side in (1, -1) for u in (e1, e2)]
    return sr.Case("cylinder", P, starts[0], [], 2.0, starts=starts[1:])


# name: (the job: a start_rates.py job (family, keyword, case, seed) or a maker; what kelmo
# 6df5808 printed)
CASES = {
    "arc_2cm_of_1m_circle": (lambda: arc_of_circle(1),
                             "R 0.00495484 +- 0.000583129 (a small circle about the points), sig0apo 0.00319219"),
    "arc_2cm_of_1m_circle_in_cm": (lambda: arc_of_circle(100), "the optimum, R 99.146 +- 14.27, sig0apo 0.00119481"),
    "arc_circle_3d": (("shallow_arcs", "circle_3d", 272, 6), NO_CONVERGENCE),
    "valley_sphere": (("small_caps", "sphere", 1040, 4),
                      "R 2949.75 without deviations (nan; the optimum's 24.7 +- 73.8), sig0apo 0.00561858 "
                      "(3.2e-4 above the optimum's)"),
    "far_cap_100km": (("far_cap", "sphere", 0, SEED),
                      "R 2436.61 without deviations (nan), sig0apo 1.38703e-05 (155 times the optimum's); "
                      "the start from the algebraic fit \"did not converge\""),
    "flat_cylinder": (("nearly_flat", "cylinder", 0, SEED),
                      "R 0.0750046 +- 0.0030664, sig0apo 0.0277563 (6000 times the optimum's)"),
    "straight_sphere_radius": (("nearly_straight", "sphere_radius", 2, SEED), NO_CONVERGENCE),
    "straight_cylinder_radius": (("nearly_straight", "cylinder_radius", 51, SEED),
                                 "sig0apo 0.000121417 (0.6 % above the optimum's): a cylinder turned about the "
                                 "points' line"),
    "straight_cylinder_radius_176": (("nearly_straight", "cylinder_radius", 15, SEED),
                                     "sig0apo 0.00087615 (2.4e-4 above the optimum's), omega 0.086 rad off: the "
                                     "subset's fit turned about the points' line"),
    "oval_cylinder_e": (("oval_duct", "cylinder_e", 17, SEED), NO_CONVERGENCE),
    "cycle_sphere_radius": (("min_plus_one", "sphere_radius", 8, SEED),
                            "the optimum; a step control that shortens each overshooting "
                            "step anew crawls about it until every start ends \"did not converge\""),
    "plane_cylinder": (plane_points, "R 0.226999 +- 0.0179857, sig0apo 0.138988 (a small cylinder through the wall)"),
}
# Cases whose sum is not known closer than this share of it: the foot points of a 100-km sphere,
# rounded to doubles about its centre, carry a share of some 3e-5 of noise into the sum.
SIG0APO_SHARE = {"far_cap_100km": 1e-4}
# Cases whose points hold only the limit of the figure: the answer is an error text.
EXPECT_ERROR = {"plane_cylinder"}


def make(name):
    job = CASES[name][0]
    return job() if callable(job) else sr.make_case(*job)


def turned(v, axis, angle):
    """v turned by angle about the unit axis (Rodrigues)."""
    return (v * math.cos(angle) + np.cross(axis, v) * math.sin(angle)
            + axis * np.dot(axis, v) * (1 - math.cos(angle)))


def solve(case):
    """The optimum, its Jacobian taken as the rate bench takes it (fourth-order differences):
    the deviations of a shallow cap need it."""
    opt = ko.optimum(case.keyword, case.P, [case.truth, sr.started_off(case.truth)] + case.starts,
                     case.constants, None, case.size)
    # Along the flat valley of a far cap the fit stops where its tests no longer see the sum
    # fall: fits from figures of other radii about the same points follow while they gain.
    if "R" in opt.geometry and "c" in opt.geometry:
        mid = case.P.mean(axis=0)
        for _ in range(100):
            g = opt.geometry
            out = (g["c"] - mid) / np.linalg.norm(g["c"] - mid)
            factors = (0.9, 0.97, 0.99, 0.997, 0.999, 1.001, 1.003, 1.01, 1.03, 1.1)
            probes = [dict(g, R=g["R"] * f, c=mid + out * g["R"] * f) for f in factors]
            again = ko.optimum(case.keyword, case.P, probes, case.constants, None, case.size)
            if not again.S < opt.S * (1 - 1e-9):
                break
            opt = again
    # Points near a line leave a fixed radius's centre a valley about that line: fits from
    # centres turned about it follow while they gain.
    if case.keyword == "sphere_radius":
        mid = case.P.mean(axis=0)
        line = np.linalg.svd(case.P - mid)[2][0]
        for _ in range(100):
            g = opt.geometry
            probes = [dict(g, c=mid + turned(g["c"] - mid, line, math.radians(a)))
                      for a in (-30, -10, -3, -1, 1, 3, 10, 30)]
            again = ko.optimum(case.keyword, case.P, probes, case.constants, None, case.size)
            if not again.S < opt.S * (1 - 1e-9):
                break
            opt = again
    opt.jacobian = sr.jacobian_at(case, opt)
    return opt


def source(name):
    job = CASES[name][0]
    if callable(job):
        return "# made by scipy_shallow.py (%s)" % name
    family, keyword, k, seed = job
    return "# job %d of start_rates.py --family %s (%s, seed %d)" % (k, family, keyword, seed)


def plane_sig0apo(P):
    """sig0apo of the plane through the points (3 unknowns of a plane, n - 3 redundancy)."""
    s = np.linalg.svd(P - P.mean(axis=0), compute_uv=False)
    return s[-1] / math.sqrt(len(P) - 3)


NOTES = {
    "arc_": "a shallow arc: the optimum, not a small circle about the points nor an error",
    "valley_": "a shallow cap: the optimum, not a fit stopped in the flat valley along the radius",
    "far_": "a cap of a 100-km sphere: the optimum, converged",
    "flat_": "nearly flat points: the large cylinder of the optimum, not a small one",
    "straight_": "points near a line: the optimum of the given radius, not an error nor a figure turned off it",
    "oval_": "one side of an oval duct: the optimum, not an error",
    "plane_": "points of a plane: an error text that says they lie on a plane",
    "cycle_": "four points, a fixed radius: the optimum, where the Gauss-Newton step overshoots again and again",
}


def write_case(name, case, opt):
    baseline = CASES[name][1]
    note = next(v for p, v in NOTES.items() if name.startswith(p))
    head = ["# " + note, source(name), "# baseline 6df5808: " + baseline]
    if name in EXPECT_ERROR:
        lines = ["# no %s fits better than the plane through the points (sig0apo %.2g): fitted from radii of "
                 "1e3 to 1e12 m the best ends at R %.3g with sig0apo %.2g" % (
                     case.keyword, plane_sig0apo(case.P), opt.geometry["R"], opt.sig0apo),
                 "expect error"]
    else:
        lines = ss.optimum_lines(case, opt, {keyword: "0" for keyword in ss.FIXED_FIRST})[0]
        if name in SIG0APO_SHARE:
            lines.append("sig0apo_share %g" % SIG0APO_SHARE[name])
    with open(os.path.join(OUT, name + ".txt"), "w") as f:
        f.write(case.text + SEPARATOR + "\n" + "\n".join(head + lines) + "\n")


def main():
    ss.fixture_main(sys.argv[1:], CASES, make, solve, write_case, OUT, EXPECT_ERROR)


if __name__ == "__main__":
    main()

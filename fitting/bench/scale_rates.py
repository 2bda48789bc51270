#!/usr/bin/python3
"""How often kelmo ends away from the least-squares optimum on figures of every size.

  /usr/bin/python3 scale_rates.py KELMO [--family F,F,...] [--cases N] [--seed S] [--verbose]

Seeded random one-block jobs of every keyword; case k of a family takes the k-th of 24
settings (cycling): size 1 mm, 1 m, 200 m or 10 km; at the origin or near (1e6, 1e6, 100);
without a covariance, with a diagonal one of unequal variances (every coordinate its own,
0.3-3 times the noise, the noise drawn with them) or with equal variances. Noise 0.1-1 % of
the size; half of the 1-mm figures are noise-free. 20-200 points. Coordinates and variances
are written in full (shortest text that reads back as the same double).

Each job is judged against the optimum of kelmo_optima.py (fitting/tests): SciPy's
least_squares on kelmo's weighted sum with the constraints held exactly, from the truth and
from kelmo's own result. Per family it prints:
  errors      jobs that end in an error text instead of a result
  worse       the weighted sum above the optimum's by more than 1e-4 of it (sig0apo has six
              digits) plus the redundancy times (1e-9 size)^2; the sum is kelmo's
              (sig0apo^2 times the redundancy) or, if larger, the sum at its printed
              parameters less a bound of what their rounding adds
  below       kelmo's sum below the optimum's by as much: a constraint given way, or a fit
              stopped short (sig0apo is that of the last linearisation, w - A dx)
  broken      a constraint off by more than 1e-9 relative (plus half the last printed digit):
              plane_horizontal A = B = 0 and |C| = 1, plane_vertical C = 0,
              plane_normal_to_vector (A, B, C) = +-the given unit normal, cone_angle
              |psi| = |psi0|, the *_radius keywords R = R0, every plane A^2 + B^2 + C^2 = 1
  1mm, off    1-mm figures judged, and of those the ones with a parameter farther from the
              optimum than max(a tenth of its printed deviation, 1e-9 of the size; 1e-9 for
              angles and the normal) plus half the last of its six printed digits (so the
              centre of a 1-mm figure near 1e6 is judged only to 0.5 m). The optimum's shift
              point is kelmo's: a cylinder's or cone's axis point nearest the centroid, a
              line's centroid, but with a covariance the foot of the printed point
  lines       line_2d and line_3d jobs that end in an error text (refused)
  sd          noisy jobs with a printed deviation more than 10 % (plus 1e-9 of the size and
              half the last printed digit) from that of the constrained problem,
              sigma^2 G (J^T J)^-1 G^T (kelmo_optima.kelmo_covariance); parameters the
              constraint fixes, and the point of a line with unequal variances, not judged
  excess      the worst relative excess of the sum over the optimum's
  kelmo[s]    the seconds the family's kelmo runs took
With --verbose every job that fails a test is listed.
"""
import argparse
import math
import os
import sys
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))

import kelmo_optima as ko  # noqa: E402
from arc_rates import parse, run_kelmo  # noqa: E402

SIZES = [1e-3, 1.0, 200.0, 1e4]
SIZE_NAMES = {1e-3: "1mm", 1.0: "1m", 200.0: "200m", 1e4: "10km"}
COVARIANCES = ["none", "unequal", "equal"]
SETTINGS = [(L, far, cov) for L in SIZES for far in (False, True) for cov in COVARIANCES]
FAR = np.array([1e6, 1e6, 100.0])
# Unit normals whose components have few decimals, so that six printed digits show them exactly.
GIVEN_NORMALS = [(0.36, 0.48, 0.8), (0.6, 0.0, 0.8), (0.0, 0.28, 0.96), (0.48, 0.64, 0.6), (0.8, 0.6, 0.0)]


def random_unit(rng, dim=3):
    return ko.unit(rng.normal(size=dim))


def disc(rng, n, R, arc, e1, e2):
    t = rng.uniform(0, arc, n) + rng.uniform(0, 2 * math.pi)
    return R * (np.outer(np.cos(t), e1) + np.outer(np.sin(t), e2))


def make_figure(keyword, L, rng):
    """Noise-free points about the origin, the true figure and the job's constants."""
    n = int(rng.integers(20, 201))
    if keyword.startswith("plane"):
        uv = rng.uniform(-L / 2, L / 2, (n, 2))
        constants = []
        if keyword == "plane":
            nrm = random_unit(rng)
        elif keyword == "plane_vertical":
            # A wall leaning 0.1-1 degree, its height a third of its length.
            h = np.r_[random_unit(rng, 2), 0.0]
            lean = math.radians(rng.uniform(0.1, 1.0))
            nrm = math.cos(lean) * h + math.sin(lean) * np.array([0, 0, 1.0])
            uv[:, 1] /= 3
        elif keyword == "plane_horizontal":
            slope = rng.uniform(0.002, 0.02) * random_unit(rng, 2)
            nrm = ko.unit(np.r_[-slope, 1.0])
        else:
            given = np.array(GIVEN_NORMALS[int(rng.integers(len(GIVEN_NORMALS)))])
            given = given * rng.choice([-1, 1], 3) * rng.choice([1.0, 2.5])
            e1, _ = ko.frame(given)
            nrm = ko.unit(ko.unit(given) + math.tan(math.radians(rng.uniform(0.05, 1.0))) * e1)
            constants = list(given)
        e1, e2 = ko.frame(nrm)
        return uv[:, :1] * e1 + uv[:, 1:] * e2, dict(n=nrm, d=0.0), constants
    if keyword.startswith("circle_2d"):
        R = L * rng.uniform(0.5, 1)
        P = disc(rng, n, R, math.radians(rng.uniform(120, 360)), [1.0, 0], [0, 1.0])
        return P, dict(R=R, c=np.zeros(2)), radius_constant(keyword, R, rng)
    if keyword.startswith("sphere"):
        R = L * rng.uniform(0.5, 1)
        axis = random_unit(rng)
        e1, e2 = ko.frame(axis)
        z = rng.uniform(math.cos(math.radians(rng.uniform(60, 180))), 1, n)
        s = np.sqrt(1 - z * z)
        a = rng.uniform(0, 2 * math.pi, n)
        P = R * (np.outer(s * np.cos(a), e1) + np.outer(s * np.sin(a), e2) + np.outer(z, axis))
        return P, dict(R=R, c=np.zeros(3)), radius_constant(keyword, R, rng)
    if keyword.startswith("line"):
        dim = ko.dim_of(keyword)
        u = random_unit(rng, dim)
        return np.outer(rng.uniform(-L / 2, L / 2, n), u), dict(c=np.zeros(dim), u=u), []
    axis = random_unit(rng)
    e1, e2 = ko.frame(axis)
    along = np.outer(rng.uniform(-L / 2, L / 2, n), axis)
    if keyword.startswith("cylinder") and keyword != "cylinder_e":
        R = L * rng.uniform(0.3, 0.6)
        P = disc(rng, n, R, math.radians(rng.uniform(180, 360)), e1, e2) + along
        return P, dict(R=R, c=np.zeros(3), u=axis), radius_constant(keyword, R, rng)
    if keyword == "cylinder_e":
        a = L * rng.uniform(0.4, 0.6)
        b = a * rng.uniform(0.5, 0.8)
        t = rng.uniform(0, 2 * math.pi, n)
        P = np.outer(a * np.cos(t), e1) + np.outer(b * np.sin(t), e2) + along
        return P, dict(a=a, b=b, c=np.zeros(3), u=axis, ea=e1), []
    if keyword == "circle_3d":
        R = L * rng.uniform(0.5, 1)
        return disc(rng, n, R, math.radians(rng.uniform(120, 360)), e1, e2), dict(R=R, c=np.zeros(3), u=axis), []
    if keyword.startswith("cone"):
        alpha = math.radians(rng.uniform(10, 35))
        z = rng.uniform(0, L, n) + L * rng.uniform(0.3, 1)
        t = rng.uniform(0, 2 * math.pi, n)
        rho = z * math.tan(alpha)
        P = np.outer(z, axis) + np.outer(rho * np.cos(t), e1) + np.outer(rho * np.sin(t), e2)
        constants = []
        if keyword == "cone_angle":
            # A design angle a little off the built one, of either sign.
            psi0 = (2 * alpha + rng.uniform(-0.005, 0.005)) * rng.choice([-1, 1])
            constants = [float("%.5f" % psi0)]
        return P, dict(alpha=alpha, apex=np.zeros(3), u=axis), constants
    if keyword == "torus":
        R2 = L * rng.uniform(0.6, 1)
        R1 = R2 * rng.uniform(0.2, 0.4)
        u = rng.uniform(0, 2 * math.pi, n)
        v = rng.uniform(0, 2 * math.pi, n)
        radial = np.outer(np.cos(u), e1) + np.outer(np.sin(u), e2)
        P = (R2 + R1 * np.cos(v))[:, None] * radial + np.outer(R1 * np.sin(v), axis)
        return P, dict(R1=R1, R2=R2, c=np.zeros(3), u=axis), []
    raise ValueError(keyword)


def radius_constant(keyword, R, rng):
    # A nominal radius up to 1 % off the built one, with six digits.
    return [float("%.6g" % (R * (1 + rng.uniform(-0.01, 0.01))))] if keyword.endswith("_radius") else []


def make_case(keyword, setting, rng):
    L, far, cov = setting
    P, truth, constants = make_figure(keyword, L, rng)
    n, dim = P.shape
    noise_free = L == 1e-3 and rng.uniform() < 0.5
    sigma = L * (1e-3 if noise_free else rng.uniform(1e-3, 1e-2))
    spread = np.exp(rng.uniform(math.log(0.3), math.log(3), (n, dim))) if cov == "unequal" else np.ones((n, dim))
    if not noise_free:
        P = P + rng.normal(size=(n, dim)) * sigma * spread
    offset = (FAR[:dim] + np.r_[rng.uniform(-500, 500, 2), 0.0][:dim]) if far else np.zeros(dim)
    P = P + offset
    truth = {k: (v + offset if k in ("c", "apex") else v) for k, v in truth.items()}
    if "d" in truth:
        truth["d"] = -truth["n"] @ offset
    variances = None if cov == "none" else ((sigma * spread) ** 2).ravel()
    return P, truth, constants, variances, noise_free


def job_text(keyword, P, constants, variances=None, approx=None):
    """A one-block job: the points, the constants, approximate values and a diagonal covariance
    where given."""
    lines = [keyword] + (["approx"] if approx is not None else []) + (["cm"] if variances is not None else [])
    lines += [" ".join(repr(float(x)) for x in row) for row in P]
    if constants:
        lines.append("constants " + " ".join(repr(float(c)) for c in constants))
    if approx is not None:
        lines.append("approx " + " ".join(repr(float(v)) for v in approx))
    if variances is not None:
        lines.append("cm %d 0" % len(variances))
        lines += [repr(float(v)) for v in variances]
    return "\n".join(lines) + "\n"


def half_unit(v):
    """Half the last of six significant digits of v as printed."""
    return 0.0 if v == 0 or not math.isfinite(v) else 0.5 * 10.0 ** (math.floor(math.log10(abs(v))) - 5)


def close(v, target, rel=1e-9):
    return abs(v - target) <= rel * max(1.0, abs(target)) + half_unit(v)


def broken_constraints(keyword, x, constants):
    """The constraints of the keyword that kelmo's printed parameters x do not hold."""
    broken = []
    if keyword.startswith("plane"):
        norm2 = x[0] ** 2 + x[1] ** 2 + x[2] ** 2
        if abs(norm2 - 1) > 1e-9 + 2 * sum(abs(v) * half_unit(v) for v in x[:3]):
            broken.append("|n| %.9g" % math.sqrt(norm2))
    if keyword == "plane_horizontal" and not (close(x[0], 0) and close(x[1], 0) and close(abs(x[2]), 1)):
        broken.append("A %g B %g C %g" % tuple(x[:3]))
    if keyword == "plane_vertical" and not close(x[2], 0):
        broken.append("C %g" % x[2])
    if keyword == "plane_normal_to_vector":
        g = ko.unit(constants[:3])
        if not any(all(close(x[k], s * g[k]) for k in range(3)) for s in (1, -1)):
            broken.append("normal %g %g %g, given %g %g %g" % (tuple(x[:3]) + tuple(g)))
    if keyword == "cone_angle" and not close(abs(x[0]), abs(constants[0]), 1e-9 * abs(constants[0])):
        broken.append("psi %g, psi0 %g" % (x[0], constants[0]))
    if keyword.endswith("_radius") and not close(x[0], constants[0], 1e-9 * constants[0]):
        broken.append("R %g, R0 %g" % (x[0], constants[0]))
    return broken


def printed_sum(keyword, P, variances, values, opt):
    """The weighted sum at kelmo's printed parameters, and a bound of what the rounding of
    their six digits adds to it: every misclosure moved by sum_k (half unit k) times its
    leverage (1 for a length, the points' largest distance from the origin for a normal
    component, from the printed position for an angle)."""
    n, dim = P.shape
    sw = ko.weights_of(variances, n, dim)
    try:
        g = ko.to_fit(keyword, ko.geometry_from_kelmo(keyword, values), opt.centre, opt.size)
        w = ko.misclosures(keyword, g, (P - opt.centre) / opt.size) * sw
        S = float(np.sum(w * w)) * opt.size ** 2
    except (ValueError, ZeroDivisionError, FloatingPointError):
        return float("inf"), float("inf")
    kinds = ko.PARAMETER_KINDS[keyword]
    position = np.array([v for k, v in zip(kinds, values) if k in "xyz"] or [0.0] * dim)
    lever = {"n": np.max(np.linalg.norm(P, axis=1)),
             "a": np.max(np.linalg.norm(P - position[:dim], axis=1))}
    shift = sum(half_unit(v) * lever.get(k, 1.0) for k, v in zip(kinds, values))
    if not math.isfinite(S):
        return float("inf"), float("inf")
    return S, n * (shift * float(np.max(sw))) ** 2 + 2 * shift * float(np.max(sw)) * math.sqrt(n * S)


def off_optimum(keyword, res, opt_values, L, position_rounding=0.0):
    """The parameters of a 1-mm figure farther from the optimum than the test allows;
    position_rounding widens the test of positions taken from printed ones."""
    off = []
    for k, (kind, v, o, sd) in enumerate(zip(ko.PARAMETER_KINDS[keyword], res["values"], opt_values, res["sds"])):
        scale = 1.0 if kind in "an" else L
        tol = max(0.1 * sd if sd > 0 else 0.0, 1e-9 * scale) + half_unit(v)
        if kind in "xyz":
            tol += position_rounding
        diff = abs(ko.wrap(v - o)) if kind == "a" else abs(v - o)
        if not diff <= tol:
            off.append("p%d %.9g (optimum %.9g, sd %.3g)" % (k + 1, v, o, sd))
    return off


def wrong_deviations(keyword, res, expected, L, free_point):
    """The printed deviations more than 10 % (plus 1e-9 of the size, plus half the last
    printed digit) from those of the constrained problem. Parameters the constraint fixes
    (expected 0) are not judged, nor the point of a line with unequal variances."""
    wrong = []
    for k, (kind, sd, e) in enumerate(zip(ko.PARAMETER_KINDS[keyword], res["sds"], expected)):
        scale = 1.0 if kind in "an" else L
        if e <= 1e-12 * scale or (free_point and kind in "xyz"):
            continue
        if not abs(sd - e) <= 0.1 * e + 1e-9 * scale + half_unit(sd):
            wrong.append("sd%d %.6g (expected %.6g)" % (k + 1, sd, e))
    return wrong


def assess(keyword, P, constants, variances, noise_free, res, opt, L, closeness):
    """kelmo's printed result `res` against the optimum `opt` of a figure of size L: the
    constraints it breaks, the parameters off the optimum (when `closeness` asks for them),
    the deviations off those of the constrained problem."""
    out = dict(broken=broken_constraints(keyword, res["values"], constants), judged=closeness, off=[],
               deviations=[])
    # The shift point of a cylinder or cone is the axis point nearest the centroid, that of a
    # line the centroid; with unequal variances a line's point is any of its points (the foot
    # of the printed one, whose rounding widens the test).
    ref, rounding = P.mean(axis=0), 0.0
    free_point = keyword.startswith("line") and variances is not None and np.ptp(variances) > 0
    if free_point:
        ref = np.array(res["values"][:ko.dim_of(keyword)])
        rounding = math.hypot(*[half_unit(v) for v in ref])
    values = ko.kelmo_values(keyword, opt.geometry, ref, like=res["values"])
    if out["judged"]:
        out["off"] = off_optimum(keyword, res, values, L, rounding)
    if not noise_free:
        expected = np.sqrt(np.maximum(np.diag(ko.kelmo_covariance(opt, ref, values)), 0.0))
        out["deviations"] = wrong_deviations(keyword, res, expected, L, free_point)
    return out


def judge(keyword, setting, rng, verbose):
    L, far, cov = setting
    P, truth, constants, variances, noise_free = make_case(keyword, setting, rng)
    text = job_text(keyword, P, constants, variances)
    t0 = time.perf_counter()
    try:
        out = run_kelmo(KELMO, text)
    except Exception as e:  # a timeout
        out = "kelmo did not finish: %s" % e
    seconds = time.perf_counter() - t0
    res = parse(out)
    verdict = dict(seconds=seconds, error=res is None, worse=False, below=False, broken=[], judged=False,
                   off=[], deviations=[], excess=0.0)
    label = "%-22s %-4s %-5s %-7s %s" % (keyword, SIZE_NAMES[L], "far" if far else "orig", cov,
                                         "noise-free" if noise_free else "")
    if res is None:
        if verbose:
            print("  %s: error: %s" % (label, " ".join(out.split("\n")[1:4]).strip()[:160]))
        return verdict
    starts = [truth]
    # kelmo's result is a start too, unless six digits leave its position coarse.
    kinds = ko.PARAMETER_KINDS[keyword]
    if max([half_unit(v) for k, v in zip(kinds, res["values"]) if k in "xyzL"] or [0.0]) < 0.01 * L:
        try:
            starts.append(ko.geometry_from_kelmo(keyword, res["values"]))
        except (ValueError, ZeroDivisionError):
            pass
    opt = ko.unweighted_then_weighted(keyword, P, starts, constants, variances, size=L)
    # kelmo's sig0apo is of its last linearisation (w - A dx): below the sum at its
    # parameters when it stopped short. The sum at the printed parameters is judged too,
    # less what six printed digits can explain.
    S_sig0 = res["sig0apo"] ** 2 * opt.redundancy
    S_print, rounding = printed_sum(keyword, P, variances, res["values"], opt)
    floor = opt.redundancy * (1e-9 * L) ** 2
    S = max(S_sig0, S_print - rounding)
    limit = opt.S * (1 + 1e-4) + floor
    verdict["excess"] = (S - opt.S) / max(opt.S, floor)
    verdict["worse"] = S > limit
    verdict["below"] = S_sig0 < opt.S * (1 - 1e-4) - floor
    verdict.update(assess(keyword, P, constants, variances, noise_free, res, opt, L, L == 1e-3))
    if verbose and (verdict["worse"] or verdict["below"] or verdict["broken"] or verdict["off"]
                    or verdict["deviations"]):
        print("  %s: sig0apo %g optimum %.6g%s%s%s%s" % (
            label, res["sig0apo"], opt.sig0apo,
            " worse" if verdict["worse"] else " below" if verdict["below"] else "",
            "; broken: " + "; ".join(verdict["broken"]) if verdict["broken"] else "",
            "; off: " + "; ".join(verdict["off"]) if verdict["off"] else "",
            "; deviations: " + "; ".join(verdict["deviations"]) if verdict["deviations"] else ""))
    return verdict


def main():
    global KELMO
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("kelmo")
    ap.add_argument("--family", default=",".join(ko.KEYWORDS))
    ap.add_argument("--cases", type=int, default=len(SETTINGS))
    ap.add_argument("--seed", type=int, default=2025)
    ap.add_argument("--verbose", action="store_true")
    args = ap.parse_args()
    KELMO = os.path.abspath(args.kelmo)
    header = "%-22s %5s %6s %5s %5s %6s %4s %4s %6s %4s %9s %8s" % (
        "family", "cases", "errors", "worse", "below", "broken", "1mm", "off", "lines", "sd", "excess", "kelmo[s]")
    print(header)
    totals = np.zeros(9)
    for keyword in args.family.split(","):
        rng = np.random.default_rng([args.seed, ko.KEYWORDS.index(keyword)])
        v = [judge(keyword, SETTINGS[k % len(SETTINGS)], rng, args.verbose) for k in range(args.cases)]
        row = [len(v), sum(x["error"] for x in v), sum(x["worse"] for x in v), sum(x["below"] for x in v),
               sum(bool(x["broken"]) for x in v), sum(x["judged"] for x in v), sum(bool(x["off"]) for x in v),
               sum(x["error"] for x in v) if keyword.startswith("line") else 0,
               sum(bool(x["deviations"]) for x in v)]
        totals += row
        print("%-22s %5d %6d %5d %5d %6d %4d %4d %6d %4d %9.3g %8.1f" % (
            keyword, *row, max(x["excess"] for x in v), sum(x["seconds"] for x in v)), flush=True)
    print("%-22s %5d %6d %5d %5d %6d %4d %4d %6d %4d" % ("all", *totals))


if __name__ == "__main__":
    main()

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
Other families than min_plus_one share their N cases among their keywords in turn.

Each result is judged against the least-squares optimum of kelmo_optima.py (fitting/tests):
SciPy's least_squares on kelmo's sum from the truth, from a start moved off it and from kelmo's
own result, the best kept. Every job is one of:
  ok          at the optimum
  worse       sig0apo above the optimum's by more than 1e-6 of it plus the rounding of its six
              printed digits (also the sig0apo of the printed parameters, less what their
              rounding explains); or, sig0apo equal, a parameter farther than the optimum's
              deviation (or 1e-6 of the size, 1e-6 rad) plus its rounding from the optimum and
              from the fit that kelmo's own result leads to (a fit stopped short)
  diverged    a printed parameter not finite or, a length or a position's distance from the
              centroid, beyond 1e6 times the points' extent; or sig0apo above the points' rms
              spread about their centroid (a point at the centroid fits them better)
  error       an error text where the optimum is a proper figure
  undet.      an error text where the points do not determine the figure: the optimum's
              Jacobian is singular (smallest singular value below 1e-8 of the largest), or the
              optimum runs beyond 1e3 times the points' extent (a plane or line as its limit)
The table gives them per keyword, with the worst relative excess of sig0apo and the seconds
kelmo took. --show lists every job that is not ok; --dump DIR writes each as a job folder
DIR/<family>-<keyword>-<k>/ with input.txt and note.txt (what kelmo printed, the optimum).
"""
import argparse
import math
import multiprocessing
import os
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
LIMIT_FIGURE = 1e3  # an optimum this far out is a plane or line, no figure of the keyword


class Case:
    """One job: its text, the points as kelmo reads them, the truth, the size of the figure."""

    def __init__(self, keyword, P, truth, constants, L, approx=None):
        self.keyword, self.truth, self.constants, self.size = keyword, truth, list(constants), L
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
    return retry_strip(keyword, rng)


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


def degenerate(case, opt):
    """The points do not determine the figure: a singular Jacobian at the optimum, or an
    optimum far beyond the points (its limit is a plane or a line)."""
    s = np.linalg.svd(opt.jacobian, compute_uv=False)
    if not (np.all(np.isfinite(s)) and s[-1] > 1e-8 * s[0]):
        return True
    g = opt.geometry
    for key, v in g.items():
        if key in ("R", "R1", "R2", "a", "b") and not abs(v) < LIMIT_FIGURE * case.extent:
            return True
        if key in ("c", "apex") and not np.linalg.norm(np.asarray(v) - case.centroid) < LIMIT_FIGURE * case.extent:
            return True
    if "alpha" in g and not math.radians(0.05) < g["alpha"] < math.radians(89.95):
        return True
    return False


def printed_beyond_sense(case, values):
    if not all(math.isfinite(v) for v in values):
        return True
    kinds = ko.PARAMETER_KINDS[case.keyword]
    lengths = [abs(v) for k, v in zip(kinds, values) if k == "L"]
    position = np.array([v for k, v in zip(kinds, values) if k in "xyz"])
    far = len(position) and np.linalg.norm(position - case.centroid[:len(position)]) > SENSE_LIMIT * case.extent
    return bool(far) or any(v > SENSE_LIMIT * case.extent for v in lengths)


def deviations(opt, case, values):
    try:
        return np.sqrt(np.maximum(np.diag(ko.kelmo_covariance(opt, case.centroid, values)), 0.0))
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
    v["optimum"] = opt
    if res is None:
        undetermined = opt is None or degenerate(case, opt)
        v["class"] = "undet." if undetermined else "error"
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

CLASSES = ["ok", "worse", "diverged", "error", "undet."]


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
        print("%-22s %5s %5s %5s %8s %5s %6s %9s %8s" % ("keyword", "cases", "ok", "worse", "diverged", "error",
                                                        "undet.", "excess", "kelmo[s]"))
        totals = np.zeros(len(CLASSES) + 1, int)
        for keyword in FAMILIES[family]:
            mine = [v for v in verdicts if v["keyword"] == keyword]
            if not mine:
                continue
            row = [len(mine)] + [sum(v["class"] == c for v in mine) for c in CLASSES]
            totals += row
            print("%-22s %5d %5d %5d %8d %5d %6d %9.3g %8.1f" % (
                keyword, *row, max(v["excess"] for v in mine), sum(v["seconds"] for v in mine)))
        print("%-22s %5d %5d %5d %8d %5d %6d" % ("all", *totals), flush=True)
        for v in verdicts:
            if v["class"] == "ok":
                continue
            if args.show:
                print("  %s %-16s %4d %-8s %s" % (family, v["keyword"], v["k"], v["class"], v["detail"][:300]))
            if args.dump:
                dump(args.dump, v)


if __name__ == "__main__":
    main()

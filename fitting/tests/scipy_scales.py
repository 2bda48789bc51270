#!/usr/bin/python3
"""Jobs at the scales where kelmo's answers give way, and their least-squares optima.

  /usr/bin/python3 scipy_scales.py               writes data/scales/<case>.txt
  /usr/bin/python3 scipy_scales.py --check KELMO runs a built kelmo on every case and prints
                                                 its figures beside the optimum

One table of cases per fault (the file names begin with it):
  site_   constraints on whole sites: plane_horizontal, plane_vertical and
          plane_normal_to_vector over hundreds of metres in national-grid coordinates, and
          one site of 10 km, also as a free plane (the constraint must hold to rounding, the
          deviations be those of the constrained problem)
  cone_   cone_angle on 1,500 points of a 30 m cone (psi must equal psi0)
  mm_     spheres and circles of about 1 mm, noise-free (every parameter within 1e-9 of the
          figure's size of the optimum) and noisy (within a tenth of each deviation)
  wline_  line_2d and line_3d with a diagonal covariance of unequal variances (they must
          converge) and line_2d with equal ones (the deviations of X0, Y0 must be right)

A case file holds the one-block job exactly as kelmo reads it, a line "--- optimum", then:
  # ...                     comments; "# baseline 0bfe6a8:" gives what kelmo printed before
  p NAME VALUE SD           kelmo's parameters in its printed order. SD is the deviation of
                            the constrained (and weighted) problem, sigma^2 G (J^T J)^-1 G^T
                            (kelmo_optima.kelmo_covariance), 0 for a parameter the
                            constraint fixes, "-" where it is not to be checked (noise-free
                            figures: their deviations are rounding). A value "-" means the
                            parameter is not unique (the point of a weighted line).
  g NAME V1 V2 ...          geometry where kelmo's parameters are not unique: "axis" or
                            "normal" (a unit vector, its sign free), "point" (a point of the
                            line, the foot of the centroid)
  sig0apo VALUE             sqrt(weighted sum / redundancy) at the optimum
  size VALUE                the figure's size, for tolerances relative to it
Angles are in the form kelmo's direction_to_angles gives (fi = asin(d_x)); a test compares
the direction d(omega, fi) = (sin fi, -sin omega cos fi, cos omega cos fi), up to sign where
"g" says so (kappa of line_2d modulo pi). A plane has D <= 0. The optimum is computed by kelmo_optima.py (SciPy least_squares on kelmo's
weighted sum of the orthogonal misclosures, the constraint held by leaving the constrained
parameters out) from the true figure and from a start moved off it.
"""
import math
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import kelmo_optima as ko  # noqa: E402

OUT = os.path.join(HERE, "data", "scales")
SEPARATOR = "--- optimum"
PARAMETER_NAMES = {
    "plane": "A B C D X0 Y0 Z0", "plane_horizontal": "A B C D X0 Y0 Z0", "plane_vertical": "A B C D X0 Y0 Z0",
    "plane_normal_to_vector": "A B C D X0 Y0 Z0", "sphere": "R X0 Y0 Z0", "sphere_radius": "R X0 Y0 Z0",
    "circle_2d": "R X0 Y0", "circle_2d_radius": "R X0 Y0", "circle_3d": "R X0 Y0 Z0 omega fi",
    "cone_angle": "psi R X0 Y0 Z0 omega fi", "line_2d": "X0 Y0 kappa", "line_3d": "X0 Y0 Z0 omega fi",
}
# National-grid coordinates of the sites: easting, northing.
GRID = np.array([2_600_000.0, 1_200_000.0])


class Case:
    """A job: keyword, points (as the job text gives them), constants, variances (the diagonal
    of the covariance or None), the true figure, the text format of the coordinates."""

    def __init__(self, keyword, P, truth, constants=(), variances=None, fmt="%r", noise_free=False,
                 size=None):
        self.keyword, self.truth, self.constants = keyword, truth, list(constants)
        self.variances, self.noise_free = variances, noise_free
        self.text = job_text(keyword, P, self.constants, variances, fmt)
        dim = ko.dim_of(keyword)
        body = self.text.split("\n", 2 if variances is not None else 1)[-1]
        self.P = np.array([[float(x) for x in line.split()] for line in body.splitlines()[:len(P)]]).reshape(-1, dim)
        self.size = size


def job_text(keyword, P, constants, variances, fmt):
    coordinate = (lambda x: repr(float(x))) if fmt == "%r" else (lambda x: fmt % x)
    lines = [keyword] + (["cm"] if variances is not None else [])
    lines += [" ".join(coordinate(x) for x in row) for row in P]
    if constants:
        lines.append("constants " + " ".join("%g" % c for c in constants))
    if variances is not None:
        lines.append("cm %d 0" % len(variances))
        lines += ["%.6g" % v for v in variances]
    return "\n".join(lines) + "\n"


def plane_points(rng, n, normal, origin, along, across, extent, noise):
    """n points of the plane through `origin` with normal `normal`, spread over extent[0] along
    `along` and extent[1] along `across`, with normal noise."""
    s = rng.uniform(0, extent[0], n)
    t = rng.uniform(0, extent[1], n)
    return origin + np.outer(s, along) + np.outer(t, across) + np.outer(rng.normal(0, noise, n), normal)


# ---- site planes and walls -----------------------------------------------------------------

def site_horizontal():
    """100 points of a 400 m site with a 1 % slope, the heights about 311 m."""
    rng = np.random.default_rng(25001)
    slope = 0.01 * ko.unit([0.8, -0.6])
    normal = ko.unit(np.r_[-slope, 1.0])
    along = ko.unit(np.cross(normal, [0.0, 1.0, 0.0]))
    P = plane_points(rng, 100, normal, np.r_[GRID + 1000, 310.0], along, np.cross(normal, along),
                     (400, 400), 0.02)
    return Case("plane_horizontal", P, dict(n=normal, d=-normal @ P.mean(axis=0)), fmt="%.3f", size=400.0)


def site_wall():
    """A wall of 300 x 100 m leaning 0.5 degrees, 2,000 points, 5 mm noise."""
    rng = np.random.default_rng(25002)
    h = ko.unit([0.6, 0.8, 0.0])
    lean = math.radians(0.5)
    normal = math.cos(lean) * h + math.sin(lean) * np.array([0, 0, 1.0])
    along = ko.unit(np.cross([0, 0, 1.0], h))
    up = np.cross(normal, along)
    P = plane_points(rng, 2000, normal, np.r_[GRID + 2500, 380.0], along, up, (300, 100), 0.005)
    return Case("plane_vertical", P, dict(n=normal, d=-normal @ P.mean(axis=0)), fmt="%.3f", size=300.0)


def site_ramp():
    """A 250 x 120 m ramp of design normal (0, 7, 24) / 25, built 0.3 degrees off it."""
    rng = np.random.default_rng(25003)
    design = ko.unit([0.0, 7.0, 24.0])
    e1, _ = ko.frame(design)
    normal = ko.unit(design + math.tan(math.radians(0.3)) * e1)
    along = ko.unit(np.cross(normal, [0.0, 1.0, 0.0]))
    P = plane_points(rng, 300, normal, np.r_[GRID + 3800, 420.0], along, np.cross(normal, along),
                     (250, 120), 0.01)
    return Case("plane_normal_to_vector", P, dict(n=normal, d=-normal @ P.mean(axis=0)), [0, 7, 24],
                fmt="%.3f", size=250.0)


def site_plain_10km():
    """60 points of a plain of 10 x 10 km falling 0.3 %, 5 cm noise."""
    rng = np.random.default_rng(25004)
    normal = ko.unit([0.003 * 0.6, 0.003 * 0.8, 1.0])
    along = ko.unit(np.cross(normal, [0.0, 1.0, 0.0]))
    P = plane_points(rng, 60, normal, np.r_[GRID - 5000, 450.0], along, np.cross(normal, along),
                     (10000, 10000), 0.05)
    return Case("plane_horizontal", P, dict(n=normal, d=-normal @ P.mean(axis=0)), fmt="%.3f", size=1e4)


def site_free_plane_10km():
    """The same plain as a free plane: its unit normal must hold, its deviations be right."""
    case = site_plain_10km()
    return Case("plane", case.P, case.truth, fmt="%.3f", size=1e4)


# ---- the fixed-angle cone ------------------------------------------------------------------

def cone_heap():
    """A heap 30 m high: 1,500 points 2-30 m below the apex, half angle 30.1 degrees, axis
    0.2 degrees off the vertical, 5 mm noise; the design apex angle psi0 = 1.04 rad, 0.0107
    rad below the built one."""
    rng = np.random.default_rng(25005)
    apex = np.r_[GRID + 700, 455.0]
    u = ko.unit([math.tan(math.radians(0.2)), 0.0, -1.0])  # opening downwards
    alpha = math.radians(30.1)
    e1, e2 = ko.frame(u)
    n = 1500
    z = rng.uniform(2, 30, n)
    t = rng.uniform(0, 2 * math.pi, n)
    rho = z * math.tan(alpha)
    P = apex + np.outer(z, u) + np.outer(rho * np.cos(t), e1) + np.outer(rho * np.sin(t), e2)
    normals = np.outer(math.cos(alpha) * np.cos(t), e1) + np.outer(math.cos(alpha) * np.sin(t), e2) \
        - math.sin(alpha) * u
    P = P + normals * rng.normal(0, 0.005, n)[:, None]
    return Case("cone_angle", P, dict(alpha=alpha, apex=apex, u=u), [1.04], fmt="%.4f", size=30.0)


# ---- spheres and circles of about 1 mm -----------------------------------------------------

def round_points(rng, n, R, centre, normal=None, arc=2 * math.pi, cap=math.pi):
    if len(centre) == 2:
        t = rng.uniform(0, arc, n)
        return centre + R * np.c_[np.cos(t), np.sin(t)]
    if normal is not None:  # a circle in space
        e1, e2 = ko.frame(normal)
        t = rng.uniform(0, arc, n)
        return centre + R * (np.outer(np.cos(t), e1) + np.outer(np.sin(t), e2))
    z = rng.uniform(math.cos(cap), 1, n)
    a = rng.uniform(0, 2 * math.pi, n)
    s = np.sqrt(1 - z * z)
    return centre + R * np.c_[s * np.cos(a), s * np.sin(a), z]


def mm_case(keyword, seed, R, noise, constants=(), arc=2 * math.pi, cap=math.pi, n=30):
    rng = np.random.default_rng(seed)
    dim = ko.dim_of(keyword)
    centre = rng.uniform(-0.002, 0.002, dim)
    normal = ko.unit(rng.normal(size=3)) if keyword == "circle_3d" else None
    P = round_points(rng, n, R, centre, normal, arc, cap)
    P = P + rng.normal(0, noise, P.shape)
    truth = dict(R=R, c=centre) if normal is None else dict(R=R, c=centre, u=normal)
    return Case(keyword, P, truth, constants, noise_free=noise == 0, size=R)


# ---- lines with a covariance ---------------------------------------------------------------

def line_case(keyword, seed, n, length, sigma, unequal):
    """n points along a line of the given length in national-grid coordinates; the noise of
    every coordinate sigma (equal), or 0.2-2 times sigma (unequal), as the covariance says."""
    rng = np.random.default_rng(seed)
    dim = ko.dim_of(keyword)
    u = ko.unit([0.6, 0.8]) if dim == 2 else ko.unit([0.5, 0.8, 0.33])
    origin = np.r_[GRID + 150, 310.0][:dim]
    spread = rng.uniform(0.2, 2.0, (n, dim)) if unequal else np.ones((n, dim))
    P = origin + np.outer(rng.uniform(0, length, n), u) + rng.normal(size=(n, dim)) * sigma * spread
    return Case(keyword, P, dict(c=origin, u=u), variances=((sigma * spread) ** 2).ravel(), fmt="%.4f",
                size=length)


# name: (maker, what kelmo 0bfe6a8 printed)
NO_CONVERGENCE = ('"Bad approximate solution, The solution couldn\'t be found, the maximum number of '
                  'iteration was exceeded"')
CASES = {
    "site_horizontal_400m": (site_horizontal, "A -0.000971005, B 0.000767094, C 0.999999, D 1294.39 +- 961.131 "
                                              "(a tilt of 0.25 m at 200 m), sig0apo 1.11921"),
    "site_wall_300x100m": (site_wall, "C 0.00124118 (0.124 m over the wall's height), D -2523540 +- 123.901, "
                                      "sig0apo 0.232897"),
    "site_ramp_normal_to_vector": (site_ramp, "A -4.68933e-06, B 0.280178, C 0.959948, D -337669 +- 152.496, "
                                              "sig0apo 0.180698"),
    "site_plain_10km": (site_plain_10km, "A 0.00175054, B 0.00235147, C 0.999994, D -7803.1 +- 173.697, "
                                         "sig0apo 1.2224"),
    "site_free_plane_10km": (site_free_plane_10km, "mC 8.23618e-06 (a thousand times its 7.64e-09), mX0, mY0, "
                                                   "mZ0 1.64724e-05: the unit-normal row gives way"),
    "cone_heap_30m": (cone_heap, "psi 1.04004 +- 1.59343e-05, sig0apo 0.0504717"),
    "mm_sphere_noise_free": (lambda: mm_case("sphere", 25101, 1.289e-3, 0.0),
                             "R 0.00128874 +- 1.35988e-09, X0 0.000182984, Y0 -0.00112631, Z0 0.00145232, "
                             "sig0apo 6.95664e-09"),
    "mm_sphere_radius_noise_free": (lambda: mm_case("sphere_radius", 25102, 1.2e-3, 0.0, [0.0012], cap=2.0),
                                    "X0 -0.00189516 +- 1.48482e-09, Y0 0.000230704, Z0 -0.000424455, "
                                    "sig0apo 5.22099e-09"),
    "mm_circle_2d_noise_free": (lambda: mm_case("circle_2d", 25103, 1.05e-3, 0.0, arc=4.7),
                                "R 0.00104993 +- 8.80898e-11, X0 0.00141336, Y0 0.000195849, sig0apo 3.99977e-10"),
    "mm_circle_2d_radius_noise_free": (lambda: mm_case("circle_2d_radius", 25104, 1e-3, 0.0, [0.001], arc=4.7),
                                       "X0 -0.000712797 +- 4.3425e-09, Y0 -0.00165276, sig0apo 1.78908e-08"),
    "mm_circle_3d_noise_free": (lambda: mm_case("circle_3d", 25105, 0.95e-3, 0.0),
                                "R 0.000949794 +- 6.32451e-09, X0 -0.0019011, Y0 0.000449265, "
                                "Z0 -0.00155905, sig0apo 3.44355e-08"),
    "mm_sphere_noisy": (lambda: mm_case("sphere", 25106, 1.1e-3, 2e-6, n=40),
                        "R 0.0011 +- 3.30124e-07 (1.1 deviations off), Z0 4.53456e-05 +- 5.15841e-07"),
    "mm_circle_2d_noisy": (lambda: mm_case("circle_2d", 25107, 0.9e-3, 2e-6, arc=4.0),
                           "R 0.000899957 +- 6.09049e-07 (0.34 deviations off), Y0 -0.00178839 +- 8.31235e-07"),
    "mm_circle_3d_noisy": (lambda: mm_case("circle_3d", 25108, 1.2e-3, 2e-6, n=40),
                           "R 0.00119974 +- 4.50124e-07, Y0 0.00136494 +- 5.89958e-07 (0.2 and 0.3 "
                           "deviations off)"),
    "wline_2d_unequal": (lambda: line_case("line_2d", 25201, 40, 50.0, 0.01, True), NO_CONVERGENCE),
    "wline_3d_unequal": (lambda: line_case("line_3d", 25202, 40, 30.0, 0.01, True), NO_CONVERGENCE),
    "wline_2d_equal": (lambda: line_case("line_2d", 25371, 100, 50.0, 0.05, False),
                       "X0 2600160 +- 1.0641, Y0 1200170 +- 1.4279"),
}


# ---- the optimum in kelmo's terms ----------------------------------------------------------

def canonical(keyword, constants):
    """The form of kelmo's parameters a case file gives, where several describe one figure."""
    def choose(x):
        if keyword.startswith("plane"):
            return x[3] <= 0  # D <= 0: the normal away from the origin
        if keyword == "cone_angle":
            return x[0] * constants[0] > 0 and -math.pi / 2 <= x[6] <= math.pi / 2
        if keyword == "line_2d":
            return 0 <= ko.wrap(x[2]) or ko.wrap(x[2]) == -math.pi  # direction with d_y >= 0
        if keyword in ("line_3d", "circle_3d"):
            return -math.pi / 2 <= x[-1] <= math.pi / 2
        return True
    return choose


def solve(case):
    starts = [case.truth]
    moved = dict(case.truth)
    for key in ("R", "alpha"):
        if key in moved:
            moved[key] = moved[key] * 1.02
    if "u" in moved:
        u = moved["u"]
        across = np.array([-u[1], u[0]]) if len(u) == 2 else ko.frame(u)[0]
        moved["u"] = ko.unit(u + 0.02 * across)
    if "n" in moved:
        e1, _ = ko.frame(moved["n"])
        moved["n"] = ko.unit(moved["n"] + 0.02 * e1)
    starts.append(moved)
    return ko.unweighted_then_weighted(case.keyword, case.P, starts, case.constants, case.variances,
                                       size=case.size)


def optimum_lines(case, opt):
    """The lines after the separator, and kelmo's parameters of the optimum."""
    k = case.keyword
    centroid = case.P.mean(axis=0)
    values = ko.kelmo_values(k, opt.geometry, centroid, choose=canonical(k, case.constants))
    sds = np.sqrt(np.maximum(np.diag(ko.kelmo_covariance(opt, centroid, values)), 0.0))
    kinds = ko.PARAMETER_KINDS[k]
    fixed = set()
    if k.startswith("plane"):
        fixed |= {4, 5, 6}
    fixed |= {"plane_horizontal": {0, 1, 2}, "plane_vertical": {2}, "plane_normal_to_vector": {0, 1, 2},
              "sphere_radius": {0}, "circle_2d_radius": {0}, "cone_angle": {0}}.get(k, set())
    free_point = k.startswith("line") and np.ptp(case.variances) > 0
    out = []
    for j, (name, kind) in enumerate(zip(PARAMETER_NAMES[k].split(), kinds)):
        value = "-" if free_point and kind in "xyz" else "%.15g" % values[j]
        if j in fixed:
            sd = "0"
        elif case.noise_free or (free_point and kind in "xyz"):
            sd = "-"
        else:
            sd = "%.6g" % sds[j]
        out.append("p %s %s %s" % (name, value, sd))
    g = opt.geometry
    if k.startswith("line"):
        foot = g["c"] + ((centroid - g["c"]) @ g["u"]) * g["u"]
        out.append("g point " + " ".join("%.12g" % v for v in foot))
        out.append("g axis " + " ".join("%.12g" % v for v in g["u"]))
    if k in ("circle_3d", "cone_angle"):
        out.append("g %s " % ("normal" if k == "circle_3d" else "axis") + " ".join("%.12g" % v for v in g["u"]))
    out.append("sig0apo %.9g" % opt.sig0apo)
    out.append("size %.9g" % case.size)
    return out, values, sds


NOTES = {
    "site_": "the constraint holds to rounding; the deviations are those of the constrained problem",
    "cone_": "psi = psi0 to rounding; the deviations are those of the fixed-angle problem",
    "mm_": "every parameter within a tenth of its deviation of the optimum, or within 1e-9 of the "
           "size when the points are noise-free",
    "wline_": "the fit converges; kappa, omega, fi and their deviations as given; with equal "
              "variances the point is the centroid and its deviation is across the line only",
}


def write_case(name, case, opt, baseline):
    lines, _, _ = optimum_lines(case, opt)
    note = next(v for k, v in NOTES.items() if name.startswith(k))
    head = ["# " + note]
    if baseline:
        head.append("# baseline 0bfe6a8: " + baseline)
    with open(os.path.join(OUT, name + ".txt"), "w") as f:
        f.write(case.text + SEPARATOR + "\n" + "\n".join(head + lines) + "\n")


def check(kelmo):
    """Runs kelmo on every case, prints its figures beside the optimum and what fails: an
    error, a constraint broken, a parameter off the optimum (more than a tenth of its printed
    deviation or 1e-9 of the size, plus half the last printed digit), a deviation more than
    10 % off (the tests of scale_rates.py)."""
    sys.path.insert(0, os.path.join(HERE, "..", "bench"))
    from arc_rates import parse, run_kelmo
    import scale_rates
    for name, (make, _) in CASES.items():
        case = make()
        opt = solve(case)
        _, values, sds = optimum_lines(case, opt)
        out = run_kelmo(kelmo, case.text)
        res = parse(out)
        print("%s (%s, %d points)" % (name, case.keyword, len(case.P)))
        if res is None:
            print("  FAILS: " + " ".join(out.split("\n")[1:4]).strip()[:200])
            continue
        like = ko.kelmo_values(case.keyword, opt.geometry, case.P.mean(axis=0), like=res["values"])
        for pname, v, sd, o, e in zip(PARAMETER_NAMES[case.keyword].split(), res["values"], res["sds"], like, sds):
            print("  %-6s kelmo %-14.9g +- %-12.6g optimum %-18.12g +- %.6g" % (pname, v, sd, o, e))
        print("  sig0apo kelmo %.6g optimum %.9g" % (res["sig0apo"], opt.sig0apo))
        v = scale_rates.assess(case.keyword, case.P, case.constants, case.variances, case.noise_free, res,
                               opt, case.size, True)
        faults = ["broken: " + "; ".join(v["broken"])] if v["broken"] else []
        faults += ["off: " + "; ".join(v["off"])] if v["off"] else []
        faults += ["deviations: " + "; ".join(v["deviations"])] if v["deviations"] else []
        print("  " + ("FAILS: " + " | ".join(faults) if faults else "meets the optimum"))


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        check(os.path.abspath(sys.argv[2]))
        return
    os.makedirs(OUT, exist_ok=True)
    for name, (make, baseline) in CASES.items():
        case = make()
        opt = solve(case)
        write_case(name, case, opt, baseline)
        print("%-32s %-22s sig0apo %.9g" % (name, case.keyword, opt.sig0apo))


if __name__ == "__main__":
    main()

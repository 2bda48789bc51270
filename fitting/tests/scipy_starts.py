#!/usr/bin/python3
"""Jobs where kelmo's starts once led it to a local minimum, a diverged figure or an error, and
their least-squares optima.

  /usr/bin/python3 scipy_starts.py               writes data/starts/<case>.txt
  /usr/bin/python3 scipy_starts.py --check KELMO runs a built kelmo on every case and prints
                                                 its figures beside the optimum

Every case is a job of the rate bench fitting/bench/start_rates.py (its family, keyword, case
number and seed), so a case file and the bench's row describe one job. One table of cases per
fault (the file names begin with it):
  few_     the fewest points kelmo takes plus one: cylinder, cylinder_radius, cone,
           cone_angle, torus and cylinder_e ended on a local minimum
  cone_    an ordinary cone (32 points, half apex angle 39-52 degrees) whose axis ended 77
           degrees off the optimum's
  arc_     arcs and caps of 10-40 degrees of more than 100 points that ended on a straight
           circle (a radius of 1e6 m) or did not converge
  far_     approximate values 10-1000 times the figure's size away, of a wrong radius and axis:
           the fit diverged or stayed on a local minimum
  strip_   a cone on a short strip of 285 points that ended on a local minimum

A case file is laid out as those of data/scales (scipy_scales.py's docstring): the job as kelmo
reads it, a line "--- optimum", comments ("# baseline 0bfe6a8:" gives what kelmo printed
before), "p NAME VALUE SD" in kelmo's printed order (SD of the problem; 0 for the angle of
cone_angle, which the constraint fixes; "-" for the fixed radius of cylinder_radius, whose
printed deviation --check only notes), "g axis" (a unit vector, its sign free) for every figure
with an axis, "g normal" for circle_3d, "sig0apo" and "size". The form of the parameters: fi in
[-pi/2, pi/2] (so psi of a cone takes its sign from that direction) and, for cylinder_e,
A >= B. The optimum is computed by kelmo_optima.py (SciPy least_squares on the orthogonal
misclosures) from the true figure and from a start moved off it.
"""
import math
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "bench"))

import kelmo_optima as ko  # noqa: E402
import start_rates as sr  # noqa: E402

OUT = os.path.join(HERE, "data", "starts")
SEPARATOR = "--- optimum"
SEED = 2026
PARAMETER_NAMES = {
    "circle_2d": "R X0 Y0", "sphere": "R X0 Y0 Z0", "sphere_radius": "R X0 Y0 Z0", "circle_3d": "R X0 Y0 Z0 omega fi", "cylinder": "R X0 Y0 Z0 omega fi",
    "cylinder_radius": "R X0 Y0 Z0 omega fi", "cylinder_e": "A B X0 Y0 Z0 omega fi kapa",
    "cone": "psi R X0 Y0 Z0 omega fi", "cone_angle": "psi R X0 Y0 Z0 omega fi",
    "torus": "R1 R2 X0 Y0 Z0 omega fi",
}
NO_CONVERGENCE = "error \"The solution couldn't be found, the maximum number of iteration was exceeded\""

# name: (family, keyword, case and seed of start_rates.py, what kelmo 0bfe6a8 printed)
CASES = {
    "few_cylinder": ("min_plus_one", "cylinder", 11, SEED,
                     "sig0apo 0.274534 (a local minimum), R 2.86726, omega 1.24982, fi 0.664512"),
    "few_cylinder_radius": ("min_plus_one", "cylinder_radius", 35, SEED,
                            "sig0apo 0.709225 (a local minimum), omega -0.267079, fi -0.359686"),
    "few_cone": ("min_plus_one", "cone", 20, SEED,
                 "sig0apo 0.136204 (a local minimum), psi 0.09938, R 4.39479, omega 1.16721, fi 0.520313"),
    "few_cone_angle": ("min_plus_one", "cone_angle", 15, SEED,
                       "sig0apo 1.23617 (a local minimum), R 2.83476, omega 0.289154, fi 0.474664"),
    "few_torus": ("min_plus_one", "torus", 0, SEED,
                  "sig0apo 0.0347282 (a local minimum), R1 1.02971, R2 2.38707, omega 2.87926, fi -0.0626204"),
    "few_cylinder_e": ("min_plus_one", "cylinder_e", 27, SEED,
                       "sig0apo 0.150282 (a local minimum), A 1.30932, B 0.889739, omega -1.30752, fi 0.461799, kapa 0.0231722"),
    "cone_ordinary": ("ordinary_cones", "cone", 10, 7,
                      "sig0apo 0.209301 (a local minimum, the axis 77 degrees off), psi -0.598436, R 1.18248, omega -1.87241, fi -0.123159"),
    "arc_circle_3d_straight": ("big_arcs", "circle_3d", 194, SEED,
                               "sig0apo 0.0152549, R 1379220 and X0 -879109 (a straight circle), no deviations (nan)"),
    "arc_sphere_cap": ("big_arcs", "sphere", 1, SEED, NO_CONVERGENCE),
    "far_cylinder_e": ("far_approx", "cylinder_e", 3, SEED,
                       "sig0apo 1.09902e+06, A -1.99994e+34, B -1.59836e+12, Z0 -1.35494e+22 (diverged), no deviations (nan)"),
    "far_cylinder": ("far_approx", "cylinder", 60, SEED,
                     "sig0apo 0.718194 (a local minimum), R 1.992, omega -0.84695, fi -2.13284"),
    "strip_cone": ("retries", "cone", 60, SEED,
                   "sig0apo 0.0171312 (a local minimum), psi -2.67404, R 0.573879, omega 0.46515, fi -0.227744"),
}


def make(name):
    family, keyword, k, seed, _ = CASES[name]
    return sr.make_case(family, keyword, k, seed)


def solve(case):
    return ko.optimum(case.keyword, case.P, [case.truth, sr.started_off(case.truth)], case.constants, None,
                      case.size)


def canonical(keyword):
    def choose(x):
        if keyword == "cylinder_e" and x[0] < x[1]:
            return False
        names = PARAMETER_NAMES[keyword].split()
        return "fi" not in names or -math.pi / 2 <= ko.wrap(x[names.index("fi")]) <= math.pi / 2
    return choose


# What a case file says as the deviation of a parameter a constraint holds (the first): "0",
# or "-" to leave it unchecked. The radius of cylinder_radius is held exactly too, but kelmo
# prints a deviation of about 1e-6 of it: "-" keeps that out of the start cases.
HELD_MARKS = {"cylinder_radius": "-", "cone_angle": "0"}


def optimum_lines(case, opt, held_marks=None):
    """The lines after the separator, kelmo's parameters of the optimum and their deviations."""
    k = case.keyword
    values = ko.kelmo_values(k, opt.geometry, case.centroid, choose=canonical(k))
    sds = np.sqrt(np.maximum(np.diag(ko.kelmo_covariance(opt, case.centroid, values)), 0.0))
    held = (HELD_MARKS if held_marks is None else held_marks).get(k)
    out = []
    for j, name in enumerate(PARAMETER_NAMES[k].split()):
        sd = held if (held is not None and j == 0) else "%.6g" % sds[j]
        out.append("p %s %.15g %s" % (name, values[j], sd))
    if "u" in opt.geometry:
        out.append("g %s " % ("normal" if k == "circle_3d" else "axis")
                   + " ".join("%.12g" % v for v in opt.geometry["u"]))
    out.append("sig0apo %.9g" % opt.sig0apo)
    out.append("size %.9g" % case.size)
    return out, values, sds


NOTES = {
    "few_": "one point more than kelmo's fewest: the optimum, not a local minimum",
    "arc_": "a long arc of many points: the proper circle or sphere, converged",
    "cone_": "an ordinary cone: the optimum's axis, not a local minimum's",
    "far_": "approximate values far off: kelmo's own starts find the optimum",
    "strip_": "a cone on a short strip: the optimum, converged",
}


def write_case(name, case, opt):
    family, keyword, k, seed, baseline = CASES[name]
    lines, _, _ = optimum_lines(case, opt)
    note = next(v for p, v in NOTES.items() if name.startswith(p))
    head = ["# " + note, "# job %d of start_rates.py --family %s (%s, seed %d)" % (k, family, keyword, seed),
            "# baseline 0bfe6a8: " + baseline]
    with open(os.path.join(OUT, name + ".txt"), "w") as f:
        f.write(case.text + SEPARATOR + "\n" + "\n".join(head + lines) + "\n")


def meets(case, res, opt, values, sds):
    """What keeps kelmo's printed result from the optimum: sig0apo more than 1e-6 of it (plus
    half its last printed digit) off, a parameter farther than a tenth of the optimum's
    deviation or 1e-9 of the size (1e-9 rad) plus half its last printed digit, a deviation
    more than 10 % off."""
    import scale_rates
    faults = []
    sig = res["sig0apo"]
    if not abs(sig - opt.sig0apo) <= 1e-6 * opt.sig0apo + scale_rates.half_unit(sig):
        faults.append("sig0apo %g, optimum %.9g" % (sig, opt.sig0apo))
    for name, kind, v, o, sd in zip(PARAMETER_NAMES[case.keyword].split(), ko.PARAMETER_KINDS[case.keyword],
                                    res["values"], values, sds):
        tol = max(0.1 * sd, 1e-9 * (1.0 if kind == "a" else case.size)) + scale_rates.half_unit(v)
        diff = abs(ko.wrap(v - o)) if kind == "a" else abs(v - o)
        if not diff <= tol:
            faults.append("%s %.9g (optimum %.9g, sd %.3g)" % (name, v, o, sd))
    wrong = scale_rates.wrong_deviations(case.keyword, res, sds, case.size, False)
    if wrong:
        faults.append("deviations: " + "; ".join(wrong))
    return faults


# Keywords whose first parameter a constraint fixes: its deviation is 0.
FIXED_FIRST = ("sphere_radius", "circle_2d_radius", "cylinder_radius", "cone_angle")


def compare_printed(case, opt, res):
    """Prints kelmo's parameters beside the optimum's and returns what keeps them apart
    (meets())."""
    values = ko.kelmo_values(case.keyword, opt.geometry, case.centroid, like=res["values"])
    sds = np.sqrt(np.maximum(np.diag(ko.kelmo_covariance(opt, case.centroid, values)), 0.0))
    if case.keyword in FIXED_FIRST:
        sds[0] = 0.0
    for pname, v, sd, o, e in zip(PARAMETER_NAMES[case.keyword].split(), res["values"], res["sds"], values, sds):
        print("  %-6s kelmo %-14.9g +- %-12.6g optimum %-18.12g +- %.6g" % (pname, v, sd, o, e))
    print("  sig0apo kelmo %.6g optimum %.9g" % (res["sig0apo"], opt.sig0apo))
    return meets(case, res, opt, values, sds)


def check_cases(kelmo, names, make_case, solve_case, expect_error=()):
    """Runs a built kelmo on the named cases and prints its figures beside the optimum; a case
    in `expect_error` must end in an error text that names the plane or the line."""
    from arc_rates import parse, run_kelmo
    failed = 0
    for name in names:
        case = make_case(name)
        opt = solve_case(case)
        out = run_kelmo(kelmo, case.text)
        res = parse(out)
        print("%s (%s, %d points)" % (name, case.keyword, len(case.P)))
        if name in expect_error:
            said = res is None and sr.says_plane_or_line(out)
            failed += not said
            what = sr.error_text(out) if res is None else "printed R %g, sig0apo %g" % (res["values"][0],
                                                                                         res["sig0apo"])
            print("  " + ("meets it: " if said else "FAILS: ") + what)
            continue
        if res is None:
            failed += 1
            print("  FAILS: " + sr.error_text(out))
            continue
        faults = compare_printed(case, opt, res)
        failed += bool(faults)
        print("  " + ("FAILS: " + " | ".join(faults) if faults else "meets the optimum"))
        if case.keyword in FIXED_FIRST and res["sds"][0] > 1e-9 * max(1.0, abs(res["values"][0])):
            print("  note: the constraint fixes %s, but its deviation is %g" % (PARAMETER_NAMES[case.keyword].split()[0],
                                                                              res["sds"][0]))
    print("%d of %d cases fail" % (failed, len(names)))


def fixture_main(argv, cases, make_case, solve_case, write, out, expect_error=()):
    """`--check KELMO`: the cases through a built kelmo; else the named cases (all without
    names) written to `out`."""
    if len(argv) == 2 and argv[0] == "--check":
        check_cases(os.path.abspath(argv[1]), list(cases), make_case, solve_case, expect_error)
        return
    os.makedirs(out, exist_ok=True)
    for name in argv or cases:
        case = make_case(name)
        opt = solve_case(case)
        write(name, case, opt)
        print("%-32s %-16s %4d points  sig0apo %.9g" % (name, case.keyword, len(case.P), opt.sig0apo))


def main():
    fixture_main(sys.argv[1:], CASES, make, solve, write_case, OUT)


if __name__ == "__main__":
    main()

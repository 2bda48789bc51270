#!/usr/bin/python3
"""Rates of a kelmo build on random elliptic cylinders, judged by an independent fit.

    /usr/bin/python3 cylinder_e_rates.py KELMO [KELMO ...] [--jobs=N] [--seed=S] [--short|--onesided]

Each job: A/B 1.05-5 (in equal numbers per band), whole or one-sided (arc 180-360 deg),
length 1-6 A (--short: 1.1-1.4 A and A/B 1.8-2.1; --onesided: A/B 1.2-3, arc 180-270 deg), noise 0.1-1 % of B, 30-100 points
(a quarter of the jobs 101-400), at the origin or near (1e6, 1e6, 100) m. Every kelmo runs
each job; its result is judged by the sum of squared orthogonal distances against the best
of scipy.optimize.least_squares fits started from the truth, from each kelmo result and
from a perturbed truth. Prints per A/B band: jobs, error texts, results worse than the
optimum (by more than 0.1 % in sig0), and the mean time per job.
"""
import sys

import numpy as np
from scipy.optimize import least_squares

from one_block_job import run_one_block

BANDS = [(1.05, 1.5), (1.5, 2.0), (2.0, 2.5), (2.5, 3.0), (3.0, 4.0), (4.0, 5.0)]


def ellipse_distance(a, b, p, q):
    """Distances of the points (p, q) from the ellipse of semi-axes a, b (bisection on the
    shifted multiplier, like the program's own search but written independently)."""
    a, b = abs(a), abs(b)
    if a < b:
        a, b, p, q = b, a, q, p
    u, v = np.abs(p), np.abs(q)
    gap = a * a - b * b
    lo = b * v
    hi = np.maximum(np.hypot(a * u, b * v), lo)
    for _ in range(80):
        mid = 0.5 * (lo + hi)
        with np.errstate(divide="ignore", invalid="ignore"):
            F = (a * u / (mid + gap)) ** 2 + (b * v / mid) ** 2 - 1
        pos = F > 0
        lo = np.where(pos, mid, lo)
        hi = np.where(pos, hi, mid)
    s = 0.5 * (lo + hi)
    with np.errstate(divide="ignore", invalid="ignore"):
        fx = a * a * u / (s + gap)
        fy = np.where(v > 0, b * b * v / s, 0.0)
    inside = (v == 0) & (u < gap / a)
    fx = np.where(inside, a * a * u / np.where(gap > 0, gap, 1), np.where(v == 0, a, fx))
    r = np.clip(fx / a, -1, 1)
    fy = np.where(inside, b * np.sqrt(1 - r * r), fy)
    return np.hypot(u - fx, v - fy)


def frame_of(omega, fi, kappa):
    """Rows: local x, y, z axes of R_kappa R_fi R_omega."""
    so, co, sf, cf, sk, ck = (np.sin(omega), np.cos(omega), np.sin(fi), np.cos(fi),
                              np.sin(kappa), np.cos(kappa))
    x = np.array([ck * cf, ck * sf * so + sk * co, -ck * sf * co + sk * so])
    z = np.array([sf, -so * cf, co * cf])
    return x, np.cross(z, x), z


def residuals(par, pts):
    A, B, x0, y0, z0, om, fi, ka = par
    ex, ey, _ = frame_of(om, fi, ka)
    d = pts - np.array([x0, y0, z0])
    return ellipse_distance(A, B, d @ ex, d @ ey)


def ssr(par, pts):
    r = residuals(par, pts)
    return float(r @ r) if np.all(np.isfinite(r)) else np.inf


def angles_of(d):
    d = d / np.linalg.norm(d)
    return np.arctan2(-d[1], d[2]), np.arcsin(np.clip(d[0], -1, 1))


def make_job(rng, short, onesided=False):
    band = BANDS[rng.integers(len(BANDS))]
    ratio = rng.uniform(1.8, 2.1) if short else rng.uniform(1.2, 3.0) if onesided else rng.uniform(*band)
    B = rng.uniform(0.5, 5.0)
    A = ratio * B
    length = A * (rng.uniform(1.1, 1.4) if short else rng.uniform(1.0, 6.0))
    arc = 2 * np.pi if rng.random() < 0.4 else np.radians(rng.uniform(180, 360))
    if onesided:
        arc = np.radians(rng.uniform(180, 270))
    n = int(rng.integers(101, 401)) if rng.random() < 0.25 else int(rng.integers(30, 101))
    noise = rng.uniform(0.001, 0.01) * B
    far = rng.random() < 0.5
    centre = rng.uniform(-10, 10, 3) + (np.array([1e6, 1e6, 100.0]) if far else 0)
    om, fi, ka = rng.uniform(-np.pi, np.pi), rng.uniform(-1.4, 1.4), rng.uniform(-np.pi, np.pi)
    ex, ey, ez = frame_of(om, fi, ka)
    t = rng.uniform(0, arc, n) + rng.uniform(0, 2 * np.pi)
    z = rng.uniform(-length / 2, length / 2, n)
    pts = (centre + np.outer(A * np.cos(t), ex) + np.outer(B * np.sin(t), ey) + np.outer(z, ez)
           + rng.normal(0, noise, (n, 3)))
    truth = np.array([A, B, *centre, om, fi, ka])
    return dict(ratio=ratio, arc=np.degrees(arc), length=length / A, n=n, far=far, pts=pts, truth=truth)


def run_kelmo(kelmo, pts):
    text, seconds = run_one_block(kelmo, "cylinder_e", pts)
    lines = text.splitlines()
    for k, line in enumerate(lines):
        if line.startswith("(Numbers smaller"):
            vals = [float(lines[k + 2 + j].split()[0]) for j in range(8)]
            sig0 = next(float(l.split(":")[1]) for l in lines if "sig0apo:" in l)
            return (np.array(vals), sig0), None, seconds
    tail = [l for l in lines if l.strip() and not l.startswith("---")]
    return None, " | ".join(tail[-2:])[:160], seconds


def judge(pts, truth, results):
    c = pts.mean(axis=0)
    shifted = lambda par: np.concatenate([par[:2], par[2:5] - c, par[5:]])
    q = pts - c
    starts = [shifted(truth)] + [shifted(r) for r in results if r is not None]
    rng = np.random.default_rng(1)
    starts.append(shifted(truth) * (1 + 0.05 * rng.standard_normal(8)))
    best = np.inf
    for s in starts:
        try:
            fit = least_squares(residuals, s, args=(q,), method="lm", xtol=1e-12, ftol=1e-12)
            best = min(best, ssr(fit.x, q))
        except Exception:
            pass
    return best


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    opts = dict(a[2:].split("=") if "=" in a else (a[2:], "1") for a in sys.argv[1:] if a.startswith("--"))
    jobs, seed, short = int(opts.get("jobs", 240)), int(opts.get("seed", 7)), "short" in opts
    onesided = "onesided" in opts
    kelmos = args
    rng = np.random.default_rng(seed)
    stats = {k: {b: [0, 0, 0, 0.0, 0] for b in BANDS} for k in range(len(kelmos))}
    examples = []
    for j in range(jobs):
        job = make_job(rng, short, onesided)
        out = [run_kelmo(k, job["pts"]) for k in kelmos]
        # The report prints 6 digits: far from the origin the parameters only start a fit,
        # and each result is judged by its sig0apo (the rms orthogonal distance).
        best = judge(job["pts"], job["truth"], [o[0][0] if o[0] else None for o in out])
        best_sig0 = np.sqrt(best / (job["n"] - 7))
        band = next(b for b in BANDS if b[0] <= job["ratio"] < b[1] or b == BANDS[-1])
        for k, (res, err, sec) in enumerate(out):
            s = stats[k][band]
            s[0] += 1
            s[3] += sec
            if err is not None:
                s[1] += 1
                examples.append((j, k, "error", err))
            elif res[1] > best_sig0 * 1.001:  # sig0 more than 0.1 % above the optimum
                s[2] += 1
                examples.append((j, k, "worse", "sig0apo %.4g vs %.4g" % (res[1], best_sig0)))
            if job["n"] > 100:
                s[4] += 1
        tag = " ".join("ok" if o[1] is None else "ERR" for o in out)
        print("job %3d A/B %.2f arc %3.0f len %.1fA n %3d %s: %s" % (j, job["ratio"], job["arc"], job["length"],
              job["n"], "far" if job["far"] else "org", tag), file=sys.stderr)
    for k, kelmo in enumerate(kelmos):
        print("\n%s" % kelmo)
        print("  A/B band   jobs (>100 pts)  error texts  worse than optimum  mean s/job")
        tot = [0, 0, 0, 0.0, 0]
        for b in BANDS:
            s = stats[k][b]
            tot = [x + y for x, y in zip(tot, s)]
            if s[0]:
                print("  %.2f-%.1f  %5d (%3d)  %11d  %18d  %10.3f" % (b[0], b[1], s[0], s[4], s[1], s[2], s[3] / s[0]))
        print("  all        %5d (%3d)  %11d  %18d  %10.3f" % (tot[0], tot[4], tot[1], tot[2], tot[3] / max(tot[0], 1)))
    print("\nfirst faults (job, kelmo, kind, text):")
    for e in examples[:40]:
        print("  ", e)


if __name__ == "__main__":
    main()

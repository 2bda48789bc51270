// A small Levenberg-Marquardt walk for the geometric start fits: a handful of parameters, a
// few hundred residuals, the Jacobian by central differences. It walks in the parameters a
// start chooses so that the sum's valley is a bowl there, not in the figure's own.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "linalg.h"

namespace least_squares_walk {

using linalg::Float;

constexpr int max_iterations = 200;
// A step whose relative fall of the sum is below this ends the walk.
constexpr Float settled_share = 1e-15;

// (M + lambda diag(M)) s = -g for the m x m symmetric M (row-major); false when singular.
bool damped_solve(const std::vector<Float>& M, const std::vector<Float>& g, Float lambda, int m, std::vector<Float>& s);

Float sum_of(const std::vector<Float>& r);

// Levenberg-Marquardt on the parameters p of `problem`, whose residuals(p, r) fills r and says
// whether p is in its domain; false when the start is not.
template <class Problem>
bool minimize(const Problem& problem, std::vector<Float>& p) {
    const int m = static_cast<int>(p.size());
    std::vector<Float> r, rp, rm, M(static_cast<std::size_t>(m * m)), grad(static_cast<std::size_t>(m)), step;
    if (!problem.residuals(p, r)) return false;
    Float sum = sum_of(r);
    const std::size_t rows = r.size();
    std::vector<Float> J(rows * static_cast<std::size_t>(m));
    Float lambda = 1e-3;
    for (int iteration = 0; iteration < max_iterations; ++iteration) {
        for (int k = 0; k < m; ++k) {
            const Float h = 1e-7 * std::max(Float(1), std::fabs(p[static_cast<std::size_t>(k)]));
            std::vector<Float> up = p, down = p;
            up[static_cast<std::size_t>(k)] += h;
            down[static_cast<std::size_t>(k)] -= h;
            if (!problem.residuals(up, rp) || !problem.residuals(down, rm)) return false;
            for (std::size_t i = 0; i < rows; ++i) J[i * static_cast<std::size_t>(m) + static_cast<std::size_t>(k)] = (rp[i] - rm[i]) / (2 * h);
        }
        std::fill(M.begin(), M.end(), 0);
        std::fill(grad.begin(), grad.end(), 0);
        for (std::size_t i = 0; i < rows; ++i) {
            const Float* row = &J[i * static_cast<std::size_t>(m)];
            for (int a = 0; a < m; ++a) {
                grad[static_cast<std::size_t>(a)] += row[a] * r[i];
                for (int b = 0; b < m; ++b) M[static_cast<std::size_t>(a * m + b)] += row[a] * row[b];
            }
        }
        bool accepted = false;
        while (!accepted && lambda < 1e16) {
            if (damped_solve(M, grad, lambda, m, step)) {
                std::vector<Float> trial = p;
                for (int k = 0; k < m; ++k) trial[static_cast<std::size_t>(k)] += step[static_cast<std::size_t>(k)];
                std::vector<Float> rt;
                if (problem.residuals(trial, rt)) {
                    const Float trial_sum = sum_of(rt);
                    if (trial_sum < sum) {
                        const bool settled = sum - trial_sum <= settled_share * sum;
                        p = trial;
                        r = rt;
                        sum = trial_sum;
                        lambda = std::max(lambda / 3, Float(1e-12));
                        accepted = true;
                        if (settled) return true;
                        continue;
                    }
                }
            }
            lambda *= 4;
        }
        if (!accepted) return true;  // no step lowers the sum
    }
    return true;
}

// The points about their centroid in units of their spread (3 coordinates a point), and the
// principal directions of their scatter: e of the largest spread (their line), then f1, f2.
struct line_frame {
    Float centroid[3] = {0, 0, 0};
    Float spread = 0;
    Float e[3], f1[3], f2[3];
    std::vector<Float> q;
};
// False for fewer than `least` points, points not in 3 columns, or points without spread.
bool line_frame_of(const linalg::Mat& points, int least, line_frame& frame);

// The walk from each start; the parameters of the lowest sum go to `best`, for which
// `finite(p)` must hold. False when no walk ends there.
template <class Problem, class Finite>
bool best_walk(const Problem& problem, const std::vector<std::vector<Float>>& starts, Finite finite,
               std::vector<Float>& best) {
    bool found = false;
    Float least = 0;
    std::vector<Float> r;
    for (std::vector<Float> p : starts) {
        if (!minimize(problem, p) || !problem.residuals(p, r) || !finite(p)) continue;
        const Float sum = sum_of(r);
        if (!std::isfinite(sum) || (found && !(sum < least))) continue;
        found = true;
        least = sum;
        best = p;
    }
    return found;
}

}  // namespace least_squares_walk

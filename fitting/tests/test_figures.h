// Small figures of our own that drive the solver before (and apart from) the real figures.
#pragma once

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "kelmo_base.h"
#include "point_spread.h"
#include "open_figure.h"

// The foot point of every point is the shift itself: the fit is the centroid, reached by
// steps of 0.9 dx. Optional extras: a shape parameter that nothing depends on (a zero
// column of A, so the normal matrix is singular), a constraint row X0 = constants(1).
// Like every test figure it is open: the tests drive and read its state directly.
class shift_figure : public open_base {
public:
    shift_figure(const Mat& p, const Vec& k, const Vec& ap, int shape_count = 0, int dimension = 3)
        : open_base(p, k, ap, shape_count, dimension, 0) {
        init();
    }
    shift_figure(const Mat& p, const BandMat& cov, const Vec& k, const Vec& ap, int shape_count = 0, int dimension = 3)
        : open_base(p, cov, k, ap, shape_count, dimension, 0) {
        init();
    }

    void resize_work_matrices() override {}
    void write_heading(std::ostream& out) override {
        out << "\n" << name << " (test figure)";
        out << "\nThe foot point of every point is the shift";
        out << "\nComputed parameters are (in order X0,Y0,Z0)";
        if (solved) out << "\nSolved.";
    }
    // `start_count` starts, each the figure's own start; those after `principal_starts` are
    // further ones.
    start_list starts() override {
        start_list list;
        for (int k = 1; k <= start_count; ++k)
            list.push_back({"test start " + std::to_string(k), [this] { ApproxSolution(); }, k > principal_starts});
        return list;
    }
    void ApproxSolution() override {
        ++approx_calls;
        if (throw_on_attempt == attempts_made)
            throw ke_exception("shift_figure::ApproxSolution", "no start on this attempt");
        // A shape parameter nothing depends on keeps its start: a size that runs away.
        for (int k = 1; k <= a; ++k) shape(k) = far_on_attempt == attempts_made ? far_size : 0;
        for (int k = 1; k <= dim; ++k)
            shift(k) = (nan_on_attempt == attempts_made) ? std::numeric_limits<Float>::quiet_NaN()
                                                        : start;
        // At the centroid the fit has converged in its first iteration.
        if (far_on_attempt == attempts_made && far_at_centroid) {
            Float c[3];
            centroid_of(points, c);
            for (int k = 1; k <= dim; ++k) shift(k) = c[k - 1];
        }
    }
    void linearize(int i) override {
        if (i == 1 && nc > 0) {
            A(n * dim + 1, a + 1) = 1;
            w(n * dim + 1) = constants(1) - shift(1);
        }
    }
    void outer_iteration() override {
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= dim; ++j) A((i - 1) * dim + j, a + j) = 1;
        linearize(1);
    }
    void inner_iteration_no_cfs() override {
        ++general_foot_calls;
        place_feet();
    }
    void inner_iteration_cfs() override {
        ++closed_foot_calls;
        place_feet();
    }
    void finish() override { ++finish_calls; }

    void use_constraint() {
        nc = 1;
        equations = n + nc;
    }

    int start_count = 1;
    int principal_starts = 1 << 30;
    Float start = 0;            // every start coordinate of the figure's own approximation
    int nan_on_attempt = -1;    // this attempt starts from NaN
    Float wobble = 0;           // foot points jump by +-wobble every iteration
    int throw_on_attempt = -1;  // the start of this attempt throws
    int far_on_attempt = -1;    // this attempt's shape parameters start (and stay) at far_size
    Float far_size = 1e9;
    bool far_at_centroid = false;  // and its shift at the points' centroid
    // Attempt k puts the foot points at spread[k-1] * (point - centroid) from the shift: the
    // fit converges to the centroid with residuals (1 - spread) * (point - centroid).
    std::vector<Float> spread;
    int approx_calls = 0, general_foot_calls = 0, closed_foot_calls = 0, finish_calls = 0;

private:
    void init() {
        n = static_cast<int>(points.rows());
        nc = 0;
        equations = n + nc;
        name = "test_shift";
    }
    void place_feet() {
        const Float jump = (iterations % 2 == 0 ? wobble : -wobble);
        const Float s = attempts_made >= 1 && attempts_made <= static_cast<int>(spread.size())
                            ? spread[static_cast<std::size_t>(attempts_made - 1)]
                            : 0;
        const Mat& pts = points;
        for (int j = 1; j <= dim; ++j) {
            Float centroid = 0;
            for (int i = 1; i <= n; ++i) centroid += pts(i, j) / n;
            for (int i = 1; i <= n; ++i) foot_local(i, j) = jump + s * (pts(i, j) - centroid);
        }
    }
};

// A figure in the plane with one angle: the foot point of point i is the local point (i, 0),
// in input coordinates R2^T (i, 0) + shift. Points placed so for some kappa fit it exactly.
class turn_figure : public open_base {
public:
    turn_figure(const Mat& p, const Vec& k, const Vec& ap) : open_base(p, k, ap, 0, 2, 1) {
        n = static_cast<int>(points.rows());
        nc = 0;
        equations = n + nc;
        name = "test_turn";
    }
    void resize_work_matrices() override {}
    void write_heading(std::ostream& out) override { out << "\n" << name; }
    void ApproxSolution() override {}
    void linearize(int) override {}
    void outer_iteration() override {
        // d(R2^T q)/d kappa = dR2^T q with q = (i, 0).
        for (int i = 1; i <= n; ++i) {
            A((i - 1) * 2 + 1, 1) = 1;
            A((i - 1) * 2 + 2, 2) = 1;
            A((i - 1) * 2 + 1, 3) = i * dR2(1, 1);
            A((i - 1) * 2 + 2, 3) = i * dR2(1, 2);
        }
    }
    void inner_iteration_no_cfs() override { inner_iteration_cfs(); }
    void inner_iteration_cfs() override {
        for (int i = 1; i <= n; ++i) {
            foot_local(i, 1) = i;
            foot_local(i, 2) = 0;
        }
    }
};

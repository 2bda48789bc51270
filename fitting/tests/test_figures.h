// Small figures of our own that drive the solver before (and apart from) the real figures.
#pragma once

#include <cmath>
#include <limits>
#include <ostream>

#include "kelmo_base.h"

// The foot point of every point is the shift itself: the fit is the centroid, reached by
// steps of 0.9 dx. Optional extras: a shape parameter that nothing depends on (a zero
// column of A, so the normal matrix is singular), a constraint row X0 = constants(1).
class shift_figure : public kelmo_base {
public:
    shift_figure(Mat& p, Vec& k, Vec& ap, int shape_count = 0, int dimension = 3)
        : kelmo_base(p, k, ap, shape_count, dimension, 0) {
        init();
    }
    shift_figure(Mat& p, BandMat& cov, Vec& k, Vec& ap, int shape_count = 0, int dimension = 3)
        : kelmo_base(p, cov, k, ap, shape_count, dimension, 0) {
        init();
    }

    void resize_work_matrices() override {}
    void write_heading(std::ostream& out) override {
        out << "\n" << name << " (test figure)";
        out << "\nThe foot point of every point is the shift";
        out << "\nComputed parameters are (in order X0,Y0,Z0)";
        if (solved) out << "\nSolved.";
    }
    void ApproxSolution() override {
        ++approx_calls;
        for (int k = 1; k <= dim; ++k)
            shift(k) = (nan_on_attempt == attempts_made) ? std::numeric_limits<Float>::quiet_NaN()
                                                        : start;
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

    Float start = 0;            // every start coordinate of the figure's own approximation
    int nan_on_attempt = -1;    // this attempt starts from NaN
    Float wobble = 0;           // foot points jump by +-wobble every iteration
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
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= dim; ++j) foot_local(i, j) = jump;
    }
};

// A figure in the plane with one angle: the foot point of point i is the local point (i, 0),
// in input coordinates R2^T (i, 0) + shift. Points placed so for some kappa fit it exactly.
class turn_figure : public kelmo_base {
public:
    turn_figure(Mat& p, Vec& k, Vec& ap) : kelmo_base(p, k, ap, 0, 2, 1) {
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

// The state of one fit: what its iterations write and its report reads.
//
// kelmo_base holds it as a base, so the solver, the report and the figures work on these
// members by their names. The start policy saves a finished start's fit as one value and
// makes it the figure's state again as one value: two fits never mix, also when a member is
// added here. Everything an iteration writes about its fit belongs here; what is only scratch
// within one iteration (a family's work matrices) does not.
#pragma once

#include <cstdint>

#include "linalg.h"

struct fit_state {
    using Float = linalg::Float;

    linalg::Vec shape;        // a
    linalg::Vec shift;        // dim
    linalg::Vec angles;       // c
    linalg::Vec x;            // u, [shape; shift; angles]
    linalg::Vec dx;           // u, last correction
    linalg::Vec w;            // n*dim + nc misclosures
    linalg::Vec v;            // n*dim + nc residuals
    linalg::Mat A;            // (n*dim + nc) x u design matrix
    linalg::BandMat P;        // weight matrix, order n*dim + nc
    linalg::Mat Cxx;          // u x u covariance of the parameters
    linalg::Mat local_points; // n x dim, points in the local frame of this iteration
    linalg::Mat foot_local;   // n x dim, foot points in the local frame
    linalg::Mat foot_global;  // n x dim, foot points in input coordinates
    linalg::Mat R_omega, R_fi, R_kappa, R;
    linalg::Mat dR_domega, dR_dfi, dR_dkappa;
    linalg::Mat R2, dR2;
    Float sig0apo = 0;
    Float sig0cont = 0;       // of the last adjustment (printed in the log)
    std::int32_t iterations = 0;
    // The normal matrix of the last step is numerically singular (pseudo-inverse, a variance
    // that is not positive, or a condition beyond the limit): the report then says that the
    // standard deviations cannot be computed.
    bool deviations_unknown = false;

    // The fit as a value to keep: its matrices share storage with the live ones until either
    // is written. The design matrix and the weights are left out: every iteration builds them
    // again from the parameters and nothing reads them once a fit has ended, and a kept copy of
    // the design matrix of a large job would be its largest allocation.
    fit_state kept() const {
        fit_state copy = *this;
        copy.A = linalg::Mat();
        copy.P = linalg::BandMat();
        return copy;
    }
};

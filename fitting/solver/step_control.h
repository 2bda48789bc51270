// Step control of one fit.
//
// Gauss-Newton trusts the linearisation and takes every full step. Where the data hardly fix
// the figure (short noisy arcs, whose best circle and a nearly straight one differ by less
// than the noise) a full step can raise the weighted sum of squares, and a run of such steps
// walks off to a flat figure. So for the figures that ask for it (the sphere and the circle)
// a step is kept only when a sum at its parameters is not above the one it left; the sums are
// those of the misclosures of the next iteration, whose foot points are computed anyway.
// Otherwise the parameters go back and the step is made again: first the Gauss-Newton step
// shortened along its direction (to a half, then by a quarter each time), which keeps to a
// valley, then, once no shortening promises a lower sum (or right after a shortened or damped
// step was kept), from the normal equations there damped as Levenberg and Marquardt do,
//     (N + lambda diag(N)) d = A^T P w,
// shorter and turned towards steepest descent, which a curved valley needs. Kept steps shrink
// lambda back to 0. Two sums count: that of the coordinate rows (the fit itself) and that of
// all rows. Many constraint rows only fix where the parameters sit on an unchanged figure (a
// shift held nearest to the centroid, a unit normal); their weight lets a good step raise the
// whole sum. Others hold a parameter at a given value and may start unmet; meeting them can
// raise the coordinate sum. A step that lowers either sum is kept.
//
// Other figures keep every full step: the circle in space, the cone and the cylinder from poor
// starts overshoot again and again, yet cross curved valleys that a walk which may only go
// down crawls along until the iteration limit (measured on short arcs).
#pragma once

#include <vector>

#include "linalg.h"

class step_control {
public:
    using Float = linalg::Float;

    // What the step that led to the current parameters comes to.
    enum class verdict {
        kept,      // the step stands; the fit goes on from here
        retry,     // it raised the sum: go on from kept_parameters() + step_factor * retry_step()
        held,      // no shorter step lowers the sum: the fit ends at kept_parameters()
        go_back,   // no shorter step helps, but the sum rose by more than rounding: go on from
                   // kept_parameters() undamped, once; the second time the fit is held there
    };

    // Figures whose steps must lower the sum set it once, before they are solved.
    void keep_only_lowering_steps(bool on) { lowering = on; }
    bool keeps_only_lowering_steps() const { return lowering; }

    // A new fit: nothing kept, no damping. Rises below `rounding` (of a sum near 0: points on
    // the figure) count as rounding.
    void restart(Float rounding);

    // The sums at the current parameters x: kept, or not (then the parameters to go on from are
    // said by the verdict). Always `kept` for figures that take every step.
    verdict judge(Float sum, Float coordinate_sum, const linalg::Vec& x);

    // After the normal equations N d = rhs of a kept point and their Gauss-Newton correction
    // d: remembers them for a retry, and damps d when damping is on.
    void take_correction(const linalg::Mat& N, const std::vector<Float>& rhs, linalg::Vec& d);

    const linalg::Vec& kept_parameters() const { return kept_x; }
    const linalg::Vec& retry_step() const { return retry; }
    // The fit ends at the kept parameters.
    bool holding() const { return hold; }
    // |d| of the Gauss-Newton correction of the last kept point, before any damping: a damped
    // step is short because it is damped, so only this tells whether the fit has settled.
    const linalg::Vec& gauss_newton_correction() const { return undamped; }

private:
    // By how much the retry step, taken `factor` times, lowers the sum by the linear model of
    // the kept point.
    Float predicted_reduction(Float factor) const;

    bool lowering = false;
    Float shortening = 0;        // share of the Gauss-Newton step of the last retry (0: none)
    bool damping_phase = false;  // the shortened steps promise no lower sum: damped ones follow
    bool retrying = false;       // the point to judge next is a retry's
    bool have_kept = false;
    bool hold = false;
    bool went_back = false;  // the parameters went back to the kept ones since it was kept
    bool shortened_kept = false;  // the kept point is a shortened retry's
    Float kept_sum = 0;             // weighted sum w^T P w (all rows) at kept_x
    Float kept_coordinate_sum = 0;  // the same over the coordinate rows
    Float sum_tolerance = 0;
    Float damping = 0;              // lambda of the next step (0: Gauss-Newton)
    linalg::Vec kept_x, retry, undamped;
    linalg::Mat kept_N;
    std::vector<Float> kept_rhs;
};

// The Levenberg-Marquardt step (N + lambda diag(N)) d = rhs; false when the matrix cannot be
// inverted or d is not finite.
bool damped_step(const linalg::Mat& N, const std::vector<linalg::Float>& rhs, linalg::Float lambda, linalg::Vec& d);

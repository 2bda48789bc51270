// coordinate_reduction: every fit runs about the centroid of its points.
//
// Coordinates of a national grid (1e6 m) keep about 1e-10 m of a double's digits, and the
// solver squares them (the implicit functions, the normal equations): far from the origin
// the foot points and the design rows lose most of their digits, and a figure can converge
// to a wrong solution or not at all. A translated figure is the same figure, so the solve
// runs on p - c, c the centroid of the points, and the solution is moved back by c:
//     shift_job = shift_reduced + c        (the default; Cxx is unchanged, J = I)
// and figures whose parameters hold a position otherwise (the plane's D) map their own
// parameters and covariance J Cxx J^T. Radii, angles and directions do not move.
//
// The guard lives for one solve(). It points the figure's points and approximate values at
// reduced copies of its own, and back at the caller's on every exit, also by exception: the
// caller's matrices are never written, so their numbers stay bit for bit, never p - c + c.
#pragma once

#include "kelmo_base.h"

class coordinate_reduction {
public:
    // Computes c (long double sums; 0 when some coordinate is not finite, which the fit
    // then reports itself), reduces the points and the approximate values, moves the
    // figure's coordinate members by -c and writes c to the iteration log.
    explicit coordinate_reduction(kelmo_base& figure);
    // Points the figure at the caller's points and approximate values again; without a call of
    // to_job_coordinates() before, also the figure's coordinate members.
    ~coordinate_reduction();
    coordinate_reduction(const coordinate_reduction&) = delete;
    coordinate_reduction& operator=(const coordinate_reduction&) = delete;

    // The converged solution into job coordinates: parameters, Cxx, foot points and the
    // coordinate members. Called once, before finish(), which then sees job coordinates.
    void to_job_coordinates();

    // The centroid the points were reduced by (dim values).
    const Float* centroid() const { return c; }

private:
    kelmo_base& figure;
    const Mat& job_points;  // the caller's, which the figure reads again after the solve
    const Vec& job_approx;
    Mat reduced_points;  // what the figure reads as its points while the guard lives
    Vec reduced_approx;
    Float c[3] = {0, 0, 0};
    Float outer_origin[3] = {0, 0, 0};  // job_origin() before this reduction
    bool reduced = false;         // c is not 0: points, approximate values, members moved
    bool approx_reduced = false;  // the approximate values were moved
    bool moved_back = false;
};

// Where the origin of the job's input coordinates lies in the coordinates a figure is being
// solved in (dim values; zeros outside any solve). Nested fits reduce once more, so this is
// minus the sum of the active reductions. Sign conventions that refer to the origin (a
// plane's D <= 0, a line's direction away from the origin) use it, so that they come out
// as they would in input coordinates.
const Float* job_origin();

// A copy of `points` (rows of up to three coordinates, as a figure solving now sees them)
// in the job's input coordinates, for echoing them to the user.
Mat in_job_coordinates(const Mat& points);

// The elliptic cylinder: the implicit surface x^2/A^2 + y^2/B^2 - 1 = 0 of its local frame
// R_kappa R_fi R_omega (p - P0); parameters A, B, X0, Y0, Z0, omega, fi, kappa. A and B are
// the semi-axes along the local x and y axes, kappa turns the section about the axis.
//
// There is no closed-form foot point: every iteration uses the general search. The shift
// point is held on the axis nearest to the centroid by the cylinder's axis-point row.
#pragma once

#include <vector>

#include "kelmo_implicit_base.h"

class cylinder_e : public kelmo_implicit_base {
public:
    cylinder_e(const Mat& points, const Vec& constants, const Vec& approx);
    cylinder_e(const Mat& points, const BandMat& covariance, const Vec& constants, const Vec& approx);

    void outline_points() override;
    void write_heading(std::ostream& out) override;
    void check_configuration() override;
    // The axis from a nested cylinder fit (from the points' largest spread when that fit
    // fails); A, B and kappa from the spread of the points across that axis (A along the
    // larger spread). Fits from an ellipse fitted to the section
    // and from the two principal directions across that axis replace it only when they end
    // clearly better.
    void ApproxSolution() override;
    void linearize(int i) override;
    // The general search, but a point exactly on the axis (where the gradient vanishes and
    // the search would keep the point itself) gets the end of the shorter semi-axis.
    void inner_iteration_no_cfs() override;
    void translate_members(const Float* t) override;
    // The nearest point of the section ellipse by bisection on its multiplier, where the
    // general search has given up; z is the point's own. From then on the fit takes every
    // foot point this way (a fit that gets here would have failed before).
    bool exact_foot_point(int i) override;

    Float ref[3] = {0, 0, 0};  // reference point: the centroid of the points

private:
    struct start_outcome {
        bool converged = false;
        Float sig0apo = 0;
        Vec solution;
    };

    void init();
    start_outcome fit_quietly(const Vec& start) const;
    Vec start_on_nested_cylinder();
    Vec start_from_spread(const Float point[3], Float omega, Float fi) const;
    Vec start_along_longest_spread() const;
    Vec start_on_section_ellipse(const Float point[3], Float omega, Float fi) const;
    std::vector<Vec> further_starts(const Vec& first) const;
    bool all_exact_foot_points();

    bool exact_feet_only = false;
};

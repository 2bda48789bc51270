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
    // larger spread).
    void ApproxSolution() override;
    // The start above, then further ones from it: the ellipse fitted to the section on its
    // axis (a one-sided section's spread is no ellipse of its own size), and axes along the
    // two principal directions of its section (on a short elliptic cylinder the circular one
    // may lie along a semi-axis).
    start_list starts() override;
    // Grown without bound, an elliptic cylinder is a plane where its points are.
    const char* flat_limit() const override;
    // The work matrices, and a new fit takes its foot points by the general search again.
    void resize_work_matrices() override;
    void linearize(int i) override;
    // The general search, but a point exactly on the axis (where the gradient vanishes and
    // the search would keep the point itself) gets the end of the shorter semi-axis.
    void inner_iteration_no_cfs() override;
    void translate_members(const Float* t) override;
    // The nearest point of the section ellipse by guarded Newton steps on its multiplier,
    // where the general search has given up; z is the point's own. From then on the fit takes every
    // foot point this way (a fit that gets here would have failed before).
    bool exact_foot_point(int i) override;

    Float ref[3] = {0, 0, 0};  // reference point: the centroid of the points

private:
    void init();
    Vec start_on_nested_cylinder();
    Vec start_from_spread(const Float point[3], Float omega, Float fi) const;
    Vec start_along_longest_spread() const;
    Vec start_on_section_ellipse(const Float point[3], Float omega, Float fi) const;
    // The further starts from the first start's values: the section ellipse (0) and the
    // axes across (1, 2).
    Vec further_start(int which) const;
    // The k-th best axis (0-based) of a scan of the points' section ellipses, its start.
    Vec scanned_start_of(std::size_t k);
    void take_start(const Vec& values);
    bool all_exact_foot_points();

    bool exact_feet_only = false;
    Vec first_start;  // the values of the first start, which the further ones are made from
    std::vector<Vec> scanned;  // the starts of the scan, made once
    bool scan_made = false;
};

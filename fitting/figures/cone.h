// The right circular cone and its fixed-angle variant.
//
// cone: the implicit surface (x^2 + y^2 - (R - z t)^2) / 2 = 0, t = tan(psi/2), of its local
//   frame R_fi R_omega (p - P0); parameters psi, R, X0, Y0, Z0, omega, fi. psi is the full
//   apex angle, R the radius in the plane z = 0 through P0; for psi > 0 the apex lies at
//   z = R/t on the positive side of the axis, for psi < 0 on the negative side. psi = 0 is
//   the cylinder of radius R.
// cone_angle: the same with psi held at constants(1) by a heavily weighted row.
//
// The shift point is held on the axis nearest to the centroid of the points by the
// cylinder's axis-point row.
#pragma once

#include <vector>

#include "axis_scan.h"
#include "kelmo_implicit_base.h"

// The closed-form foot point on the cone (psi, r) of the local point (x, y, z). A point on
// the axis has a whole circle of nearest points (or the apex): it takes the one in the
// direction of the local x axis, so its foot point is always a point of the surface.
void cone_foot_point(Float psi, Float r, Float x, Float y, Float z, Float foot[3]);

class cone : public kelmo_implicit_base {
public:
    cone(const Mat& points, const Vec& constants, const Vec& approx);
    cone(const Mat& points, const BandMat& covariance, const Vec& constants, const Vec& approx);

    void outline_points() override;
    void write_heading(std::ostream& out) override;
    void check_configuration() override;
    // psi = 0 and the rest from a nested cylinder (its R, axis and axis point).
    void ApproxSolution() override;
    // psi = 0 and the rest from a nested fit, one route per start: a cylinder (as above), a
    // line_3d (its axis, R the mean distance of the points from it), a circle_3d (its radius,
    // centre and normal). All three run and the best is kept: a short cone can lead one route
    // to a wrong cone, and a long wide or nearly flat one can leave a nested fit without a
    // solution (that start then fails).
    start_list starts() override;
    void linearize(int i) override;
    void inner_iteration_cfs() override;
    void translate_members(const Float* t) override;
    // Grown without bound (also at a fixed apex angle), a cone is a plane where its points are.
    const char* flat_limit() const override;

    Float ref[3] = {0, 0, 0};  // reference point: the centroid of the points

protected:
    // Further starts: the best axes of a scan of the points' sections as cones, for few points
    // and short pieces, where every start above can lead to a wrong cone.
    void add_scan_starts(start_list& list);
    // The section across a scanned direction (with the fixed apex angle for that keyword).
    virtual section_fit section_of(const axis_frame_points& p) const;
    // A start from a scan made the figure's own (the fixed angle turns the cone to open its way).
    virtual void after_scan_start() {}
    // A further start for a nearly flat patch of a wide cone: the axis through the centre of the
    // patch's bend across (surface_bend.h), along its least bend turned by half the apex angle
    // `psi` one way (`way` 1) or the other (-1), R the patch's distance from it.
    void start_on_surface_bend(Float psi, int way);

private:
    void init();
    enum class route { cylinder, line, circle };
    void start_by(route way);
    void start_from_scan(std::size_t k);
    section_scan scan;
};

class cone_angle : public cone {
public:
    cone_angle(const Mat& points, const Vec& constants, const Vec& approx);
    cone_angle(const Mat& points, const BandMat& covariance, const Vec& constants, const Vec& approx);

    void write_heading(std::ostream& out) override;
    // From a nested free cone, turned to open the way psi0 asks, with psi = psi0.
    void ApproxSolution() override;
    start_list starts() override;
    void linearize(int i) override;

    Float psi0 = 0;  // the fixed apex angle

protected:
    section_fit section_of(const axis_frame_points& p) const override;
    void after_scan_start() override { open_as_fixed(); }

private:
    void init();
    // (psi, d) and (-psi, -d) are the same cone: turned so that psi = psi0.
    void open_as_fixed();
};

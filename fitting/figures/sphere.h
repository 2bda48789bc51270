// Sphere and 2-D circle (ISO 10360-6), free and with a fixed radius.
//
// sphere:    F = (x^2 + y^2 + z^2 - R^2) / 2 in the local frame p - (X0, Y0, Z0);
//            parameters R, X0, Y0, Z0.
// circle_2d: F = (x^2 + y^2 - R^2) / 2; parameters R, X0, Y0.
// The fixed-radius variants hold R at R0 (constants element 1) by one constraint row.
// With no angles the local frame is the input frame shifted to the centre, and the foot
// point of a local point p is (R / |p|) p. A point at the centre itself has no foot point:
// the fit fails with a clear text instead of dividing by zero.
#pragma once

#include "kelmo_implicit_base.h"

class sphere : public kelmo_implicit_base {
public:
    sphere(const Mat& points, const Vec& constants, const Vec& approx);
    sphere(const Mat& points, const BandMat& covariance, const Vec& constants, const Vec& approx);

    void write_heading(std::ostream& out) override;
    void ApproxSolution() override;
    // The centroid with the mean distance, then (further) the geometric sphere fitted through
    // the flat limit, the algebraic sphere and that sphere mirrored through the centroid, for
    // a walk that ends far beyond the points.
    start_list starts() override;
    const char* flat_limit() const override;
    void check_configuration() override;
    void linearize(int i) override;
    void inner_iteration_cfs() override;
    // The general search, after the check that no point lies at the centre.
    void inner_iteration_no_cfs() override;
    void translate_members(const Float* t) override;

    Float centroid[3] = {0, 0, 0};  // of the points, written by ApproxSolution

private:
    void init();
};

class sphere_radius : public sphere {
public:
    sphere_radius(const Mat& points, const Vec& constants, const Vec& approx);
    sphere_radius(const Mat& points, const BandMat& covariance, const Vec& constants, const Vec& approx);

    void write_heading(std::ostream& out) override;
    // R = R0 at the centroid; with exactly three points the sphere of radius R0 through
    // them, its centre on the side of the positive normal (p2 - p1) x (p3 - p1).
    void ApproxSolution() override;
    // The start above, then (further) both centres of radius R0 over a shallow cap, the fit
    // from one of them may settle on the other side.
    start_list starts() override;
    const char* flat_limit() const override;
    void check_configuration() override;
    void linearize(int i) override;

    Float R0 = 0;  // the fixed radius

private:
    void init();
};

class circle_2d : public kelmo_implicit_base {
public:
    circle_2d(const Mat& points, const Vec& constants, const Vec& approx);
    circle_2d(const Mat& points, const BandMat& covariance, const Vec& constants, const Vec& approx);

    void write_heading(std::ostream& out) override;
    void ApproxSolution() override;
    // As the sphere's: the centroid, the geometric circle, the algebraic circle, that circle
    // mirrored.
    start_list starts() override;
    const char* flat_limit() const override;
    void check_configuration() override;
    void linearize(int i) override;
    void inner_iteration_cfs() override;
    void inner_iteration_no_cfs() override;
    void translate_members(const Float* t) override;

    Float centroid[2] = {0, 0};

private:
    void init();
};

class circle_2d_radius : public circle_2d {
public:
    circle_2d_radius(const Mat& points, const Vec& constants, const Vec& approx);
    circle_2d_radius(const Mat& points, const BandMat& covariance, const Vec& constants, const Vec& approx);

    void write_heading(std::ostream& out) override;
    // R = R0 at the centroid; with exactly two points the circle of radius R0 through them,
    // its centre on the side of the positive normal (-(y2 - y1), x2 - x1) of the chord.
    void ApproxSolution() override;
    // As the fixed-radius sphere's: the start above, then both centres over a shallow arc.
    start_list starts() override;
    const char* flat_limit() const override;
    void check_configuration() override;
    void linearize(int i) override;

    Float R0 = 0;

private:
    void init();
};

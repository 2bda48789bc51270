// The plane family: A x + B y + C z + D = 0.
//
// Parameters A, B, C, D, X0, Y0, Z0 (no angles). Four constraint rows hold the shift at 0
// and the normal (A, B, C) at unit length, so the equation holds in input coordinates.
//   plane                   no further condition          (3 points at least)
//   plane_vertical          C = 0                          (2 points)
//   plane_horizontal        A = 0, B = 0                   (1 point)
//   plane_normal_to_vector  (A, B, C) = the given vector   (1 point; constants 1..3)
// The foot point of a local point p is its orthogonal projection p - (A p + D) (A, B, C).
// The conditions of the vertical, horizontal and given-normal planes are held exactly (the
// points of a site of hundreds of metres pull against a weighted row with n L^2), and so are
// their shift and unit-normal rows: their deviations are those of the constrained problem.
#pragma once

#include "kelmo_implicit_base.h"

class plane : public kelmo_implicit_base {
public:
    plane(const Mat& points, const Vec& constants, const Vec& approx);
    plane(const Mat& points, const BandMat& covariance, const Vec& constants, const Vec& approx);

    void write_heading(std::ostream& out) override;
    // Normal = smallest principal direction of the scatter about the centroid; with exactly
    // the minimum number of points the plane through the first three. D <= 0 afterwards.
    void ApproxSolution() override;
    void check_configuration() override;
    void linearize(int i) override;
    void inner_iteration_cfs() override;
    // Without approximate values from the job, the start is the figure's own closed form
    // over all points, also where the solver started from a fit on a subset of them: the
    // fit runs about the centroid, where D barely moves, so the normal alone decides when
    // the iteration stops, and D in input coordinates carries the normal's remaining error
    // times the distance of the points from the origin.
    void resize_work_matrices() override;
    void finish() override;
    // The shift is held at 0 in every frame, so a translation by t moves D alone:
    // D' = D - (A, B, C) . t.
    void translate_parameters(Vec& values, Mat* cov, const Float* t) const override;
    void translate_members(const Float* t) override;

    Float centroid[3] = {0, 0, 0};
    Mat plane_coefficients;  // 4 x 1: A, B, C, D of the solution
    Mat plane_covariance;    // 4 x 4: their covariance

protected:
    // The class's text after the keyword in the heading.
    virtual const char* constraint_text() const;

private:
    void init();
};

class plane_vertical : public plane {
public:
    plane_vertical(const Mat& points, const Vec& constants, const Vec& approx);
    plane_vertical(const Mat& points, const BandMat& covariance, const Vec& constants, const Vec& approx);

    // The best line through the points seen from above (its normal across the major axis of
    // their horizontal scatter), C = 0; with two points the vertical plane through both,
    // (A, B) along (-(y2 - y1), x2 - x1).
    void ApproxSolution() override;
    void check_configuration() override;
    void linearize(int i) override;

protected:
    const char* constraint_text() const override;

private:
    void init();
};

class plane_horizontal : public plane {
public:
    plane_horizontal(const Mat& points, const Vec& constants, const Vec& approx);
    plane_horizontal(const Mat& points, const BandMat& covariance, const Vec& constants, const Vec& approx);

    void ApproxSolution() override;
    void check_configuration() override;
    void linearize(int i) override;

protected:
    const char* constraint_text() const override;

private:
    void init();
};

class plane_normal_to_vector : public plane {
public:
    // Refuse a block without points and a given vector that is zero or not finite.
    plane_normal_to_vector(const Mat& points, const Vec& constants, const Vec& approx);
    plane_normal_to_vector(const Mat& points, const BandMat& covariance, const Vec& constants, const Vec& approx);

    void ApproxSolution() override;
    void check_configuration() override;
    void linearize(int i) override;
    // Also when the approximate values came from the job file or a nested fit: the given
    // vector, normalised and turned to the side of the approximate normal, so that its
    // constraint rows agree with the unit-normal row.
    void resize_work_matrices() override;

    Float given_normal[3] = {0, 0, 0};  // (a, b, c); normalised by ApproxSolution

protected:
    const char* constraint_text() const override;

private:
    void init();
};

#include "kelmo_parametric_base.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

kelmo_parametric_base::kelmo_parametric_base(const Mat& points, const Vec& constants, const Vec& approx, int a,
                                             int dim, int c)
    : kelmo_base(points, constants, approx, a, dim, c) {
    fits_about_centroid = true;
}

kelmo_parametric_base::kelmo_parametric_base(const Mat& points, const BandMat& covariance, const Vec& constants,
                                             const Vec& approx, int a, int dim, int c)
    : kelmo_base(points, covariance, constants, approx, a, dim, c) {
    fits_about_centroid = true;
}

void kelmo_parametric_base::resize_work_matrices() {
    curve_parameters.reset(n);
    tangent.reset(dim, 1);
    tangent.set_zero();
    work1.reset(dim, 1);
    work1.set_zero();
    work2.reset(dim, a);
    work2.set_zero();
    mixed_derivatives.reset(dim, a);
    mixed_derivatives.set_zero();
    orthogonality_du.reset(1, 1);
    work5.reset(1, u);
    work5.set_zero();
    u_derivatives.reset(1, u);
}

void kelmo_parametric_base::inner_iteration_no_cfs() { inner_iteration_cfs(); }

void kelmo_parametric_base::outer_iteration() {
    const int shift_col = a;        // columns shift_col+1 .. shift_col+dim: the shift
    const int angle_col = a + dim;  // columns angle_col+1 .. angle_col+c: the angles
    const Mat* dR_space[3] = {&dR_domega, &dR_dfi, &dR_dkappa};

    // The local measured point R (X - shift) depends on the shift through -R.
    for (int k = 1; k <= dim; ++k)
        for (int j = 1; j <= dim; ++j) work3(k, shift_col + j) = -R(k, j);

    Float r[3];
    Mat N(dim, u);  // derivatives of one foot point in input coordinates

    for (int k = 1; k <= n; ++k) {
        linearize(k);

        // -dg/du at the foot point.
        Float du = 0;
        Float tt = 0;
        for (int i = 1; i <= dim; ++i) {
            r[i - 1] = local_points(k, i) - foot_local(k, i);
            tt += tangent(i, 1) * tangent(i, 1);
            du += tangent(i, 1) * tangent(i, 1) - r[i - 1] * work1(i, 1);
        }
        orthogonality_du(1, 1) = du;

        for (int j = 1; j <= a; ++j) {
            Float s = 0;
            for (int i = 1; i <= dim; ++i)
                s += tangent(i, 1) * work2(i, j) - r[i - 1] * mixed_derivatives(i, j);
            work5(1, j) = s;
        }

        // Rotation columns of the local measured point: dR_m (X - shift).
        Float d[3];
        for (int i = 1; i <= dim; ++i) d[i - 1] = points(k, i) - shift(i);
        for (int m = 1; m <= c; ++m) {
            const Mat& dR = dim == 3 ? *dR_space[m - 1] : dR2;
            for (int i = 1; i <= dim; ++i) {
                Float s = 0;
                for (int j = 1; j <= dim; ++j) s += dR(i, j) * d[j - 1];
                work3(i, angle_col + m) = s;
            }
        }

        // A point on the axis of a circle (or a circle of radius 0) has no unique foot
        // point: the orthogonality condition does not depend on u there. Relative to X'.X'
        // so that rounding in the local coordinates of such a point still counts as zero.
        if (!std::isfinite(du) ||
            std::fabs(du) <= 64 * std::numeric_limits<Float>::epsilon() * tt)
            throw ke_exception("kelmo_parametric_base::outer_iteration()",
                               "The foot point of point " + std::to_string(k) +
                                   " isn't unique (the point lies on the axis of the curve "
                                   "or the radius is zero)");

        for (int j = 1; j <= u; ++j) {
            Float s = 0;
            for (int i = 1; i <= dim; ++i) s += tangent(i, 1) * work3(i, j);
            u_derivatives(1, j) = (s - work5(1, j)) / du;
        }

        // Foot point in input coordinates R^T X(u) + shift, differentiated.
        Float Rt_tangent[3];
        for (int i = 1; i <= dim; ++i) {
            Float s = 0;
            for (int j = 1; j <= dim; ++j) s += R(j, i) * tangent(j, 1);
            Rt_tangent[i - 1] = s;
        }
        N.set_zero();
        for (int i = 1; i <= dim; ++i)
            for (int j = 1; j <= a; ++j) {
                Float s = 0;
                for (int l = 1; l <= dim; ++l) s += R(l, i) * work2(l, j);
                N(i, j) = s;
            }
        for (int i = 1; i <= dim; ++i) N(i, shift_col + i) = 1;
        for (int m = 1; m <= c; ++m) {
            const Mat& dR = dim == 3 ? *dR_space[m - 1] : dR2;
            for (int i = 1; i <= dim; ++i) {
                Float s = 0;
                for (int l = 1; l <= dim; ++l) s += dR(l, i) * foot_local(k, l);
                N(i, angle_col + m) = s;
            }
        }
        for (int i = 1; i <= dim; ++i)
            for (int j = 1; j <= u; ++j) N(i, j) += Rt_tangent[i - 1] * u_derivatives(1, j);

        for (int i = 1; i <= dim; ++i)
            for (int j = 1; j <= u; ++j) A((k - 1) * dim + i, j) = N(i, j);
    }
}

void write_local_z_axis(std::ostream& out, const char* label, const Mat& R) {
    Mat e3(3, 1);
    e3.set_zero();
    e3(3, 1) = 1;
    out << '\n' << label << '\n' << (linalg::transposed(R) * e3) << '\n';
}

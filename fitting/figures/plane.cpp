#include "plane.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

#include "coordinate_reduction.h"
#include "point_configuration.h"
#include "point_spread.h"

namespace {

// The free plane's weighted unit-normal row is kept while its weight is a hundred times the
// normal matrix's entries: ordinary planes print what they always did.
constexpr Float exact_row_share = 100;

const char* const unsuitable =
    "There is only necessary number of points in unsuitable configuration";

// Divides (A, B, C, D) by |(A, B, C)|.
void unit_normal(Float* abcd) {
    const Float len = std::sqrt(abcd[0] * abcd[0] + abcd[1] * abcd[1] + abcd[2] * abcd[2]);
    for (int k = 0; k < 4; ++k) abcd[k] /= len;
}

// The plane function at the origin of the input coordinates: D there. The solve runs
// about the points' centroid, where the origin lies elsewhere (see job_origin). A plane
// through the origin gives 0 within the rounding of the sum, whose sign means nothing: 0.
Float value_at_origin(const Float* abcd) {
    const Float* o = job_origin();
    const Float value = abcd[0] * o[0] + abcd[1] * o[1] + abcd[2] * o[2] + abcd[3];
    const Float size = std::fabs(abcd[0] * o[0]) + std::fabs(abcd[1] * o[1]) +
                       std::fabs(abcd[2] * o[2]) + std::fabs(abcd[3]);
    return std::fabs(value) <= 8 * std::numeric_limits<Float>::epsilon() * size ? 0 : value;
}

// D <= 0 in input coordinates: the normal points away from the origin. A plane through the
// origin has no such side; its normal gets its largest component positive (the first of
// those equal within rounding), so the answer does not hang on the rounding of D.
void away_from_origin(Float* abcd) {
    const Float value = value_at_origin(abcd);
    int lead = 0;
    for (int k = 1; k < 3; ++k)
        if (std::fabs(abcd[k]) > std::fabs(abcd[lead]) + 1e-9) lead = k;
    if (value > 0 || (value == 0 && abcd[lead] < 0))
        for (int k = 0; k < 4; ++k) abcd[k] = -abcd[k];
}

}  // namespace

// ---- plane ----------------------------------------------------------------------------------

plane::plane(const Mat& points, const Vec& constants, const Vec& approx)
    : kelmo_implicit_base(points, constants, approx, 4, 3, 0) {
    init();
}

plane::plane(const Mat& points, const BandMat& covariance, const Vec& constants, const Vec& approx)
    : kelmo_implicit_base(points, covariance, constants, approx, 4, 3, 0) {
    init();
}

void plane::init() {
    n = static_cast<int>(points.rows());
    nc = 4;
    equations = n + nc;
    name = "plane";
    // The unit-normal row holds by its weight while the normal matrix stays far below it; its
    // entries grow as n L^2 over n points of extent L, and on sites of hundreds of metres the
    // row would give way (a tilted normal, deviations many times too large): it is then held
    // exactly.
    const Float spread = rms_spread(points);
    constraints_exact = n * spread * spread * exact_row_share > constraint_weight;
}

const char* plane::constraint_text() const { return " (without constraints)"; }

void plane::write_heading(std::ostream& out) {
    out << '\n' << name << constraint_text();
    if (solved) {
        const Mat& coef = plane_coefficients;
        const Mat& cov = plane_covariance;
        out << '\n' << "The standard equation of plane is Ax+By+Cz+D=0";
        out << '\n'
            << "Computed constants and their mean errors are (in order A,mA,B,mB,C,mC,D,mD)"
            << '\n';
        // A singular normal matrix leaves no deviation that means anything (see report).
        bool without_deviations = deviations_unknown;
        for (int k = 1; k <= 4; ++k) without_deviations = without_deviations || cov(k, k) < 0;
        for (int k = 1; k <= 4; ++k) {
            out << '\n' << coef(k, 1);
            if (!without_deviations) out << "  " << deviation_of(cov(k, k));
        }
        if (without_deviations)
            out << '\n' << '\n' << kelmo_singular_deviations_text;
        else
            out << '\n' << '\n' << "And their covariant matrix is: " << '\n' << plane_covariance;
    }
    out << '\n' << "The equation of plane is Ax+By+Cz+D=0";
    out << '\n'
        << "Computed parameters and their standard deviations are (in order "
           "A,mA,B,mB,C,mC,D,mD,X0,mX0,Y0,mY0,Z0,mZ0)";
}

// Points on one line lie in every plane through it. Three points are judged like any
// number of them, whatever their order.
void plane::check_configuration() {
    require_spanned_dimensions(*this, "plane::check_configuration", 3, 2);
}

// The least-squares plane passes through the centroid with the normal of least scatter:
// the right singular vector of the (symmetric) scatter matrix for its smallest singular
// value.
void plane::ApproxSolution() {
    const Mat& pts = points;
    for (int k = 1; k <= 3; ++k) shift(k) = 0;
    centroid_of(pts, centroid);
    Mat S(3, 3);
    S.set_zero();
    for (int i = 1; i <= n; ++i)
        for (int r = 1; r <= 3; ++r)
            for (int s = 1; s <= 3; ++s)
                S(r, s) += (pts(i, r) - centroid[r - 1]) * (pts(i, s) - centroid[s - 1]);
    linalg::SVD svd(S);
    const Vec W = svd.W();
    const Mat V = svd.V();
    int smallest = 1;
    for (int k = 2; k <= 3; ++k)
        if (W(k) < W(smallest)) smallest = k;
    Float abcd[4] = {V(1, smallest), V(2, smallest), V(3, smallest), 0};
    abcd[3] = -(abcd[0] * centroid[0] + abcd[1] * centroid[1] + abcd[2] * centroid[2]);
    unit_normal(abcd);

    if (n + nc == u) {
        // Exactly the minimum: the plane through the three points, which the configuration
        // check has found to span one.
        Float e[3], f[3];
        for (int k = 0; k < 3; ++k) {
            e[k] = pts(2, k + 1) - pts(1, k + 1);
            f[k] = pts(3, k + 1) - pts(1, k + 1);
        }
        const Float cr[3] = {e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2],
                             e[0] * f[1] - e[1] * f[0]};
        const Float area2 = cr[0] * cr[0] + cr[1] * cr[1] + cr[2] * cr[2];
        if (!(area2 > 0) || !std::isfinite(area2)) throw ke_exception("plane::ApproxSolution", unsuitable);
        abcd[0] = cr[0];
        abcd[1] = cr[1];
        abcd[2] = cr[2];
        abcd[3] = -(cr[0] * pts(1, 1) + cr[1] * pts(1, 2) + cr[2] * pts(1, 3));
        unit_normal(abcd);
    }
    away_from_origin(abcd);
    for (int k = 1; k <= 4; ++k) shape(k) = abcd[k - 1];
}

void plane::linearize(int i) {
    const Float qx = foot_local(i, 1), qy = foot_local(i, 2), qz = foot_local(i, 3);
    const Float A_ = shape(1), B_ = shape(2), C_ = shape(3), D_ = shape(4);
    work2(1, 1) = qx;
    work2(1, 2) = qy;
    work2(1, 3) = qz;
    work2(1, 4) = 1;
    if (i == 1) {
        gradient(1, 1) = A_;
        gradient(2, 1) = B_;
        gradient(3, 1) = C_;
        work2(2, 1) = 1;
        work2(3, 2) = 1;
        work2(4, 3) = 1;
        const int m = n * dim;
        for (int k = 1; k <= 3; ++k) {
            A(m + k, 4 + k) = 1;
            w(m + k) = -shift(k);
        }
        A(m + 4, 1) = 2 * A_;
        A(m + 4, 2) = 2 * B_;
        A(m + 4, 3) = 2 * C_;
        w(m + 4) = 1 - A_ * A_ - B_ * B_ - C_ * C_;
    }
    F_foot = A_ * qx + B_ * qy + C_ * qz + D_;
    F_point = A_ * local_points(i, 1) + B_ * local_points(i, 2) + C_ * local_points(i, 3) + D_;
}

void plane::inner_iteration_cfs() {
    const Float A_ = shape(1), B_ = shape(2), C_ = shape(3), D_ = shape(4);
    const Mat& local = local_points;
    for (int i = 1; i <= n; ++i) {
        const Float px = local(i, 1), py = local(i, 2), pz = local(i, 3);
        const Float t = -(A_ * px + B_ * py + C_ * pz + D_);
        foot_local(i, 1) = px + t * A_;
        foot_local(i, 2) = py + t * B_;
        foot_local(i, 3) = pz + t * C_;
    }
}

void plane::resize_work_matrices() {
    kelmo_implicit_base::resize_work_matrices();
    if (approx.dim() == 0 && !covariance_known) ApproxSolution();
}

void plane::finish() {
    plane_coefficients.reset(4, 1);
    plane_covariance.reset(4, 4);
    const Mat& cxx = Cxx;
    for (int r = 1; r <= 4; ++r) {
        plane_coefficients(r, 1) = x(r);
        for (int s = 1; s <= 4; ++s) plane_covariance(r, s) = cxx(r, s);
    }
}

void plane::translate_parameters(Vec& values, Mat* cov, const Float* t) const {
    const Float abc[3] = {values(1), values(2), values(3)};
    values(4) -= abc[0] * t[0] + abc[1] * t[1] + abc[2] * t[2];
    if (cov == nullptr) return;
    // J is the identity but for row 4, dD'/d(A, B, C, D) = (-t, 1): J C J^T changes row
    // and column 4 by -t . (rows/columns 1..3 of C).
    Mat& C = *cov;
    const int size = static_cast<int>(C.rows());
    Vec row4(static_cast<linalg::Index>(size));
    for (int s = 1; s <= size; ++s)
        row4(s) = C(4, s) - t[0] * C(1, s) - t[1] * C(2, s) - t[2] * C(3, s);
    const Float c44 = row4(4) - t[0] * row4(1) - t[1] * row4(2) - t[2] * row4(3);
    for (int s = 1; s <= size; ++s) C(4, s) = C(s, 4) = row4(s);
    C(4, 4) = c44;
}

void plane::translate_members(const Float* t) {
    for (int k = 0; k < 3; ++k) centroid[k] += t[k];
}

// ---- plane_vertical -------------------------------------------------------------------------

plane_vertical::plane_vertical(const Mat& points, const Vec& constants, const Vec& approx)
    : plane(points, constants, approx) {
    init();
}

plane_vertical::plane_vertical(const Mat& points, const BandMat& covariance, const Vec& constants, const Vec& approx)
    : plane(points, covariance, constants, approx) {
    init();
}

void plane_vertical::init() {
    nc = 5;
    equations = n + nc;
    name = "plane_vertical";
    constraints_exact = true;
}

const char* plane_vertical::constraint_text() const { return " (with constraint C=0)"; }

// A vertical plane is fixed by the points' horizontal positions, unless they are all one:
// points on one vertical line lie in every vertical plane through it (points on any other
// line in exactly one).
void plane_vertical::check_configuration() {
    if (spanned_dimensions(points, 2) >= 1) return;
    const char* const where = "plane_vertical::check_configuration";
    if (redundancy() == 0) throw ke_exception(where, unsuitable);
    throw ke_exception(where,
                       "The points are in unsuitable configuration (they lie on one vertical line)");
}

void plane_vertical::ApproxSolution() {
    if (n + nc == u) {
        // Two points: the vertical plane through both. Its normal is horizontal and at right
        // angles to the points' horizontal offset, which must not vanish.
        const Mat& pts = points;
        for (int k = 1; k <= 3; ++k) shift(k) = 0;
        const Float dx_ = pts(2, 1) - pts(1, 1);
        const Float dy_ = pts(2, 2) - pts(1, 2);
        if (!(dx_ * dx_ + dy_ * dy_ > 0))
            throw ke_exception("plane_vertical::ApproxSolution", unsuitable);
        Float abcd[4] = {-dy_, dx_, 0, 0};
        abcd[3] = -(abcd[0] * pts(1, 1) + abcd[1] * pts(1, 2));
        unit_normal(abcd);
        away_from_origin(abcd);
        for (int k = 1; k <= 4; ++k) shape(k) = abcd[k - 1];
        return;
    }
    // The distance of a point from a vertical plane is that of its horizontal position from
    // the plane's trace seen from above: the best vertical plane is the best line through
    // the points seen from above, its normal across the major axis of their horizontal
    // scatter. This is the solution itself, so the iteration only confirms it.
    plane::ApproxSolution();  // the centroid
    const Mat& pts = points;
    Float sxx = 0, sxy = 0, syy = 0;
    for (int i = 1; i <= n; ++i) {
        const Float ex = pts(i, 1) - centroid[0], ey = pts(i, 2) - centroid[1];
        sxx += ex * ex, sxy += ex * ey, syy += ey * ey;
    }
    const Float major = std::atan2(2 * sxy, sxx - syy) / 2;
    Float abcd[4] = {-std::sin(major), std::cos(major), 0, 0};
    abcd[3] = -(abcd[0] * centroid[0] + abcd[1] * centroid[1]);
    away_from_origin(abcd);
    for (int k = 1; k <= 4; ++k) shape(k) = abcd[k - 1];
}

void plane_vertical::linearize(int i) {
    plane::linearize(i);
    if (i == 1) {
        const int m = n * dim;
        A(m + 5, 3) = 1;
        w(m + 5) = -shape(3);
    }
}

// ---- plane_horizontal -----------------------------------------------------------------------

plane_horizontal::plane_horizontal(const Mat& points, const Vec& constants, const Vec& approx)
    : plane(points, constants, approx) {
    init();
}

plane_horizontal::plane_horizontal(const Mat& points, const BandMat& covariance, const Vec& constants,
                                   const Vec& approx)
    : plane(points, covariance, constants, approx) {
    init();
}

void plane_horizontal::init() {
    nc = 6;
    equations = n + nc;
    name = "plane_horizontal";
    constraints_exact = true;
}

const char* plane_horizontal::constraint_text() const {
    return " (with constraint A=0 and B=0)";
}

// One point already fixes a horizontal plane.
void plane_horizontal::check_configuration() {}

void plane_horizontal::ApproxSolution() {
    const Mat& pts = points;
    Float sum = 0;
    for (int i = 1; i <= n; ++i) sum += pts(i, 3);
    shape(1) = 0;
    shape(2) = 0;
    shape(3) = 1;
    shape(4) = -(sum / n);
    if (job_origin()[2] + shape(4) > 0) {
        shape(3) = -1;
        shape(4) = -shape(4);
    }
}

void plane_horizontal::linearize(int i) {
    plane::linearize(i);
    if (i == 1) {
        const int m = n * dim;
        A(m + 5, 1) = 1;
        w(m + 5) = -shape(1);
        A(m + 6, 2) = 1;
        w(m + 6) = -shape(2);
    }
}

// ---- plane_normal_to_vector -----------------------------------------------------------------

plane_normal_to_vector::plane_normal_to_vector(const Mat& points, const Vec& constants, const Vec& approx)
    : plane(points, constants, approx) {
    init();
}

plane_normal_to_vector::plane_normal_to_vector(const Mat& points, const BandMat& covariance,
                                               const Vec& constants, const Vec& approx)
    : plane(points, covariance, constants, approx) {
    init();
}

void plane_normal_to_vector::init() {
    const char* const where = "plane_normal_to_vector::plane_normal_to_vector";
    nc = 7;
    // A = a, B = b, C = c with (a, b, c) of unit length already hold the unit-length row:
    // only D is free, so n points have n - 1 redundant observations, not n.
    dependent_constraints = 1;
    equations = n + nc;
    name = "plane_normal_to_vector";
    constraints_exact = true;
    if (constants.dim() < 3)
        throw ke_exception(where, "The normal vector needs three constants");
    const Vec& k = constants;
    for (int j = 0; j < 3; ++j) given_normal[j] = k(j + 1);
    // Without points D is undetermined; a zero vector has no direction to fix.
    if (n == 0)
        throw ke_exception(where, "There is no enough points to create the asked figure");
    const Float largest = std::max({std::fabs(given_normal[0]), std::fabs(given_normal[1]),
                                    std::fabs(given_normal[2])});
    if (!(largest > 0) || !std::isfinite(largest))
        throw ke_exception(where, "The given normal vector is a zero vector");
    // A vector as short as 1e-200 or as long as 1e200 has a direction too, but its squared
    // length leaves the range of numbers: it is scaled to a largest component of 1 first.
    const Float nn = given_normal[0] * given_normal[0] + given_normal[1] * given_normal[1] +
                     given_normal[2] * given_normal[2];
    if (!(nn >= std::numeric_limits<Float>::min()) || !std::isfinite(nn))
        for (Float& g : given_normal) g /= largest;
}

const char* plane_normal_to_vector::constraint_text() const {
    return " (with constraint A = a, B = b and C = c)";
}

// One point already fixes a plane of a given normal.
void plane_normal_to_vector::check_configuration() {}

void plane_normal_to_vector::ApproxSolution() {
    const Mat& pts = points;
    const Float len = std::sqrt(given_normal[0] * given_normal[0] +
                                given_normal[1] * given_normal[1] +
                                given_normal[2] * given_normal[2]);
    for (Float& g : given_normal) g /= len;
    Float sum = 0;
    for (int i = 1; i <= n; ++i)
        sum += given_normal[0] * pts(i, 1) + given_normal[1] * pts(i, 2) +
               given_normal[2] * pts(i, 3);
    Float D_ = -(sum / n);
    const Float abcd[4] = {given_normal[0], given_normal[1], given_normal[2], D_};
    if (value_at_origin(abcd) > 0) {
        for (Float& g : given_normal) g = -g;
        D_ = -D_;
    }
    for (int k = 1; k <= 3; ++k) shape(k) = given_normal[k - 1];
    shape(4) = D_;
}

void plane_normal_to_vector::resize_work_matrices() {
    plane::resize_work_matrices();
    const Float len = std::sqrt(given_normal[0] * given_normal[0] +
                                given_normal[1] * given_normal[1] +
                                given_normal[2] * given_normal[2]);
    for (Float& g : given_normal) g /= len;
    if (given_normal[0] * shape(1) + given_normal[1] * shape(2) + given_normal[2] * shape(3) < 0)
        for (Float& g : given_normal) g = -g;
}

void plane_normal_to_vector::linearize(int i) {
    plane::linearize(i);
    if (i == 1) {
        const int m = n * dim;
        for (int k = 1; k <= 3; ++k) {
            A(m + 4 + k, k) = 1;
            w(m + 4 + k) = given_normal[k - 1] - shape(k);
        }
    }
}

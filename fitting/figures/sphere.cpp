#include "sphere.h"

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <utility>

#include "algebraic_circle.h"
#include "geometric_circle.h"
#include "point_configuration.h"
#include "point_spread.h"
#include "sphere_about_line.h"

// The steps the sphere and the circle share; a friend of kelmo_base, as they read and write
// the figure's points, foot points, parameters and constraint row.
struct radial_steps {
    // A local point exactly at the centre has no direction to its nearest point.
    static void refuse_point_at_centre(const kelmo_base& f, const char* where, const char* figure) {
        const Mat& local = f.local_points;
        for (int i = 1; i <= f.n; ++i) {
            Float sum = 0;
            for (int k = 1; k <= f.dim; ++k) sum += local(i, k) * local(i, k);
            if (sum == 0)
                throw ke_exception(where, "Point " + std::to_string(i) +
                                              " lies at the centre of the " + figure +
                                              ", its nearest point isn't defined");
        }
    }

    // Foot points (R / |p|) p of all points.
    static void radial_foot_points(kelmo_base& f, const char* where, const char* figure) {
        refuse_point_at_centre(f, where, figure);
        const Mat& local = f.local_points;
        const Float R = f.shape(1);
        for (int i = 1; i <= f.n; ++i) {
            Float sum = 0;
            for (int k = 1; k <= f.dim; ++k) sum += local(i, k) * local(i, k);
            const Float scale = R / std::sqrt(sum);
            for (int k = 1; k <= f.dim; ++k) f.foot_local(i, k) = scale * local(i, k);
        }
    }

    // Centroid of the points into `c`, the centre; R = mean distance from it unless fixed.
    static void centroid_start(kelmo_base& f, Float* c, bool mean_radius) {
        const Mat& pts = f.points;
        centroid_of(pts, c);
        for (int k = 1; k <= f.dim; ++k) f.shift(k) = c[k - 1];
        if (!mean_radius) return;
        Float total = 0;
        for (int i = 1; i <= f.n; ++i) {
            Float sum = 0;
            for (int k = 1; k <= f.dim; ++k) sum += (pts(i, k) - c[k - 1]) * (pts(i, k) - c[k - 1]);
            total += std::sqrt(sum);
        }
        f.shape(1) = total / f.n;
    }

    // Sphere or circle F = (|q|^2 - R^2) / 2 at foot point and measured point, and the gradient q.
    static void radial_function(kelmo_implicit_base& f, int i) {
        const Float R = f.shape(1);
        Float qq = 0, pp = 0;
        for (int k = 1; k <= f.dim; ++k) {
            const Float q = f.foot_local(i, k);
            const Float p = f.local_points(i, k);
            qq += q * q;
            pp += p * p;
            f.gradient(k, 1) = q;
        }
        f.F_foot = (qq - R * R) / 2;
        f.F_point = (pp - R * R) / 2;
    }

    // Points on a line (in the plane) or in a plane (in space) are mirrored by it, and so are the
    // two best figures of a fixed radius through them; the centroid lies on the mirror, where
    // the iteration cannot leave it (a saddle). Start instead on the side of the mirror's
    // normal, at the height sqrt(R0^2 - r^2) over it that the points' mean distance r from
    // the centroid asks for (0 when R0 is smaller: then the best centre is on the mirror).
    static void off_mirror_start(kelmo_base& f, const Float* centre, Float R0) {
        Float normal[3];
        if (spanned_dimensions(f.points, f.dim, normal) != f.dim - 1) return;
        const Mat& pts = f.points;
        Float total = 0;
        for (int i = 1; i <= f.n; ++i) {
            Float sum = 0;
            for (int k = 1; k <= f.dim; ++k) {
                const Float d = pts(i, k) - centre[k - 1];
                sum += d * d;
            }
            total += std::sqrt(sum);
        }
        const Float r = total / f.n;
        const Float h = R0 * R0 > r * r ? std::sqrt(R0 * R0 - r * r) : 0;
        for (int k = 1; k <= f.dim; ++k) f.shift(k) = centre[k - 1] + h * normal[k - 1];
    }

    // Starts for a fit from the centroid that walks off to a nearly flat figure: 1 the
    // algebraic circle or sphere, 2 the same mirrored through the centroid (a shallow arc
    // leaves open on which side its centre lies, and so may the algebraic fit).
    static void algebraic_start(kelmo_base& f, int k) {
        Float c[3] = {0, 0, 0}, R = 0;
        if (!algebraic_circle(f.points, f.dim, c, R)) throw no_algebraic_start();
        Float g[3];
        centroid_of(f.points, g);
        for (int j = 1; j <= f.dim; ++j) f.shift(j) = k == 1 ? c[j - 1] : 2 * g[j - 1] - c[j - 1];
        f.shape(1) = R;
    }

    static ke_exception no_algebraic_start() {
        return ke_exception("radial_steps::algebraic_start", "The points have no algebraic circle or sphere");
    }

    // The starts of the free sphere and circle.
    static start_list free_starts(kelmo_base& f, std::function<void()> own) {
        return {{"the centroid with the mean distance", std::move(own), false},
                {"the geometric fit", [&f] { geometric_start(f); }, true},
                {"the algebraic fit", [&f] { algebraic_start(f, 1); }, true},
                {"the algebraic fit mirrored through the centroid", [&f] { algebraic_start(f, 2); }, true}};
    }

    // The orthogonal-distance sphere or circle fitted through the flat limit
    // (geometric_circle.h): on a shallow cap or arc, the optimum the figure's own parameters
    // crawl towards.
    static void geometric_start(kelmo_base& f) {
        geometric_circle_fit fit;
        if (!geometric_circle(f.points, f.dim, fit) || fit.flat)
            throw ke_exception("radial_steps::geometric_start", "The points have no geometric circle or sphere");
        for (int j = 1; j <= f.dim; ++j) f.shift(j) = fit.centre[j - 1];
        f.shape(1) = fit.radius;
    }

    // The starts of the fixed-radius sphere and circle.
    static start_list fixed_radius_starts(kelmo_base& f, std::function<void()> own, Float R0) {
        start_list list{{"the centroid with the fixed radius", std::move(own), false},
                        {"the centre of the fixed radius on the algebraic fit's side",
                         [&f, R0] { fixed_radius_start(f, 1, R0); }, true},
                        {"the centre of the fixed radius on the other side",
                         [&f, R0] { fixed_radius_start(f, 2, R0); }, true}};
        if (f.dim == 3)
            list.push_back({"the centre of the fixed radius walked about the points' line",
                            [&f, R0] { about_line_start(f, R0, false); }, true,
                            [&f, R0] { about_line_start(f, R0, true); }});
        return list;
    }

    // Points near a line: the centre found by a walk about that line (sphere_about_line.h),
    // from four angles or from the centre the figure has.
    static void about_line_start(kelmo_base& f, Float R0, bool from_here) {
        Float c[3], here[3];
        for (int j = 0; j < 3; ++j) here[j] = f.shift(j + 1);
        if (!sphere_centre_about_line(f.points, R0, c, from_here ? here : nullptr))
            throw ke_exception("radial_steps::about_line_start", "The points have no centre about their line");
        for (int j = 0; j < 3; ++j) f.shift(j + 1) = c[j];
        f.shape(1) = R0;
    }

    // The two centres of radius R0 over a shallow arc or cap, one on either side of it: the
    // side from the algebraic fit (k = 1) and the other (k = 2), at the height over the
    // centroid that the points' mean distance r from it asks for, sqrt(R0^2 - r^2). The fit
    // from the centroid may settle in the minimum on the wrong side.
    static void fixed_radius_start(kelmo_base& f, int k, Float R0) {
        Float c[3] = {0, 0, 0}, R = 0;
        if (!algebraic_circle(f.points, f.dim, c, R)) throw no_algebraic_start();
        const Mat& pts = f.points;
        Float g[3] = {0, 0, 0}, side[3] = {0, 0, 0}, length = 0, r = 0;
        centroid_of(pts, g);
        for (int j = 0; j < f.dim; ++j) {
            side[j] = c[j] - g[j];
            length += side[j] * side[j];
        }
        length = std::sqrt(length);
        if (!(length > 0)) throw no_algebraic_start();
        for (int i = 1; i <= f.n; ++i) {
            Float sum = 0;
            for (int j = 0; j < f.dim; ++j) sum += (pts(i, j + 1) - g[j]) * (pts(i, j + 1) - g[j]);
            r += std::sqrt(sum) / f.n;
        }
        const Float h = (R0 * R0 > r * r ? std::sqrt(R0 * R0 - r * r) : 0) * (k == 1 ? 1 : -1);
        for (int j = 0; j < f.dim; ++j) f.shift(j + 1) = g[j] + h * side[j] / length;
        f.shape(1) = R0;
    }

    // The constraint row R = R0.
    static void fixed_radius_row(kelmo_base& f, Float R0) {
        const int row = f.n * f.dim + 1;
        f.A(row, 1) = 1;
        f.w(row) = -(f.shape(1) - R0);
    }
};

namespace {

Float first_constant(const Vec& constants, const char* where) {
    if (constants.dim() < 1)
        throw ke_exception(where, "The fixed radius is missing from the constants");
    return constants(1);
}

const char* const unsuitable =
    "There is only necessary number of points in unsuitable configuration";

const char* const sphere_equation =
    "The equation of sphere (by ISO 10360-6) is (1/2)*(x^2+y^2+z^2-R^2)=0";
const char* const sphere_legend =
    "Computed constants and their mean errors are (in order R,mR,Xs,mXs,Ys,mYs,Zs,mZs)";
const char* const circle_equation =
    "The equation of circle_2d (by ISO 10360-6) is (1/2)*(x^2+y^2-R^2)=0";
const char* const circle_legend =
    "Computed constants and their mean errors are (in order R,mR,Xs,mXs,Ys,mYs)";

void write_three(std::ostream& out, const std::string& first, const char* equation,
                 const char* legend) {
    out << std::endl << first;
    out << std::endl << equation;
    out << std::endl << legend;
}

}  // namespace

// ---- sphere ---------------------------------------------------------------------------------

sphere::sphere(const Mat& points, const Vec& constants, const Vec& approx)
    : kelmo_implicit_base(points, constants, approx, 1, 3, 0) {
    init();
}

sphere::sphere(const Mat& points, const BandMat& covariance, const Vec& constants, const Vec& approx)
    : kelmo_implicit_base(points, covariance, constants, approx, 1, 3, 0) {
    init();
}

void sphere::init() {
    n = static_cast<int>(points.rows());
    nc = 0;
    equations = n + nc;
    name = "sphere";
    steps.keep_only_lowering_steps(true);
}

void sphere::write_heading(std::ostream& out) {
    write_three(out, name + " (without constraints)", sphere_equation, sphere_legend);
}

// Points in one plane lie on every sphere through their circle, or on none (a flat patch
// is fitted ever better by ever larger spheres).
void sphere::check_configuration() {
    require_spanned_dimensions(*this, "sphere::check_configuration", 3, 3);
}

void sphere::ApproxSolution() { radial_steps::centroid_start(*this, centroid, true); }

start_list sphere::starts() {
    return radial_steps::free_starts(*this, [this] { ApproxSolution(); });
}

const char* sphere::flat_limit() const { return "plane"; }

void sphere::linearize(int i) {
    radial_steps::radial_function(*this, i);
    if (i == 1) {
        for (int k = 1; k <= 3; ++k) work1(k, k) = 1;
        work2(1, 1) = -shape(1);
    }
}

void sphere::inner_iteration_cfs() {
    radial_steps::radial_foot_points(*this, "sphere::inner_iteration_cfs", "sphere");
}

void sphere::inner_iteration_no_cfs() {
    radial_steps::refuse_point_at_centre(*this, "sphere::inner_iteration_no_cfs", "sphere");
    kelmo_implicit_base::inner_iteration_no_cfs();
}

// ---- sphere_radius --------------------------------------------------------------------------

sphere_radius::sphere_radius(const Mat& points, const Vec& constants, const Vec& approx)
    : sphere(points, constants, approx) {
    init();
}

sphere_radius::sphere_radius(const Mat& points, const BandMat& covariance, const Vec& constants, const Vec& approx)
    : sphere(points, covariance, constants, approx) {
    init();
}

void sphere_radius::init() {
    nc = 1;
    equations = n + nc;
    name = "sphere_radius";
    R0 = first_constant(constants, "sphere_radius::sphere_radius");
}

void sphere_radius::write_heading(std::ostream& out) {
    write_three(out, name + " (with fixed radius)", sphere_equation, sphere_legend);
}

// Points on one line lie on a whole ring of spheres of one radius; points in one plane on
// two mirrored ones, of which the start chooses one.
void sphere_radius::check_configuration() {
    require_spanned_dimensions(*this, "sphere_radius::check_configuration", 3, 2);
}

// With only three points the centroid lies on their plane, the plane of symmetry of the
// two spheres of radius R0 through them, and the iteration from there can settle on a
// wrong figure. So start from one of the exact spheres: centre = circumcentre of the three
// points + h * unit normal, h = sqrt(R0^2 - r^2) (0 when R0 is smaller than the
// circumradius r).
start_list sphere_radius::starts() {
    return radial_steps::fixed_radius_starts(*this, [this] { ApproxSolution(); }, R0);
}

// A fixed radius cannot grow.
const char* sphere_radius::flat_limit() const { return nullptr; }

void sphere_radius::ApproxSolution() {
    radial_steps::centroid_start(*this, centroid, false);
    shape(1) = R0;
    if (n + nc != u) {
        radial_steps::off_mirror_start(*this, centroid, R0);
        return;
    }
    const Mat& pts = points;
    Float p1[3], ab[2][3];
    for (int k = 0; k < 3; ++k) {
        p1[k] = pts(1, k + 1);
        ab[0][k] = pts(2, k + 1) - p1[k];
        ab[1][k] = pts(3, k + 1) - p1[k];
    }
    const Float* a3 = ab[0];
    const Float* b3 = ab[1];
    const Float nrm[3] = {a3[1] * b3[2] - a3[2] * b3[1], a3[2] * b3[0] - a3[0] * b3[2],
                          a3[0] * b3[1] - a3[1] * b3[0]};
    const Float nn = nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2];
    if (!(nn > 0) || !std::isfinite(nn)) throw ke_exception("sphere_radius::ApproxSolution", unsuitable);
    const Float aa = a3[0] * a3[0] + a3[1] * a3[1] + a3[2] * a3[2];
    const Float bb = b3[0] * b3[0] + b3[1] * b3[1] + b3[2] * b3[2];
    // circumcentre - p1 = ((|a|^2 b - |b|^2 a) x (a x b)) / (2 |a x b|^2)
    const Float m[3] = {aa * b3[0] - bb * a3[0], aa * b3[1] - bb * a3[1], aa * b3[2] - bb * a3[2]};
    const Float to_centre[3] = {(m[1] * nrm[2] - m[2] * nrm[1]) / (2 * nn),
                                (m[2] * nrm[0] - m[0] * nrm[2]) / (2 * nn),
                                (m[0] * nrm[1] - m[1] * nrm[0]) / (2 * nn)};
    const Float rr = to_centre[0] * to_centre[0] + to_centre[1] * to_centre[1] +
                     to_centre[2] * to_centre[2];
    const Float h = R0 * R0 > rr ? std::sqrt(R0 * R0 - rr) : 0;
    const Float len = std::sqrt(nn);
    for (int k = 0; k < 3; ++k) shift(k + 1) = p1[k] + to_centre[k] + h * nrm[k] / len;
}

void sphere_radius::linearize(int i) {
    sphere::linearize(i);
    if (i == 1) radial_steps::fixed_radius_row(*this, R0);
}

// ---- circle_2d ------------------------------------------------------------------------------

circle_2d::circle_2d(const Mat& points, const Vec& constants, const Vec& approx)
    : kelmo_implicit_base(points, constants, approx, 1, 2, 0) {
    init();
}

circle_2d::circle_2d(const Mat& points, const BandMat& covariance, const Vec& constants, const Vec& approx)
    : kelmo_implicit_base(points, covariance, constants, approx, 1, 2, 0) {
    init();
}

void circle_2d::init() {
    n = static_cast<int>(points.rows());
    nc = 0;
    equations = n + nc;
    name = "circle_2d";
    steps.keep_only_lowering_steps(true);
}

void circle_2d::write_heading(std::ostream& out) {
    write_three(out, name + " (without constraints)", circle_equation, circle_legend);
}

// Collinear points lie on no circle: ever larger ones fit them ever better, and the
// iteration from their centroid stops at a saddle.
void circle_2d::check_configuration() {
    require_spanned_dimensions(*this, "circle_2d::check_configuration", 2, 2);
}

void circle_2d::ApproxSolution() { radial_steps::centroid_start(*this, centroid, true); }

start_list circle_2d::starts() {
    return radial_steps::free_starts(*this, [this] { ApproxSolution(); });
}

const char* circle_2d::flat_limit() const { return "line"; }

void circle_2d::linearize(int i) {
    radial_steps::radial_function(*this, i);
    if (i == 1) {
        work1(1, 1) = 1;
        work1(2, 2) = 1;
    }
    work2(1, 1) = -shape(1);
}

void circle_2d::inner_iteration_cfs() {
    radial_steps::radial_foot_points(*this, "circle_2d::inner_iteration_cfs", "circle");
}

void circle_2d::inner_iteration_no_cfs() {
    radial_steps::refuse_point_at_centre(*this, "circle_2d::inner_iteration_no_cfs", "circle");
    kelmo_implicit_base::inner_iteration_no_cfs();
}

// ---- circle_2d_radius -----------------------------------------------------------------------

circle_2d_radius::circle_2d_radius(const Mat& points, const Vec& constants, const Vec& approx)
    : circle_2d(points, constants, approx) {
    init();
}

circle_2d_radius::circle_2d_radius(const Mat& points, const BandMat& covariance, const Vec& constants,
                                   const Vec& approx)
    : circle_2d(points, covariance, constants, approx) {
    init();
}

void circle_2d_radius::init() {
    nc = 1;
    equations = n + nc;
    name = "circle_2d_radius";
    R0 = first_constant(constants, "circle_2d_radius::circle_2d_radius");
}

void circle_2d_radius::write_heading(std::ostream& out) {
    write_three(out, name + " (with fixed radius)", circle_equation, circle_legend);
}

// Coincident points lie on every circle of one radius through them; collinear points on
// two mirrored ones, of which the start chooses one.
void circle_2d_radius::check_configuration() {
    require_spanned_dimensions(*this, "circle_2d_radius::check_configuration", 2, 1);
}

// With only two points their midpoint lies on the line of symmetry of the two circles of
// radius R0 through them; start from the one whose centre lies on the side of the chord's
// positive normal (-dy, dx) instead.
start_list circle_2d_radius::starts() {
    return radial_steps::fixed_radius_starts(*this, [this] { ApproxSolution(); }, R0);
}

const char* circle_2d_radius::flat_limit() const { return nullptr; }

void circle_2d_radius::ApproxSolution() {
    radial_steps::centroid_start(*this, centroid, false);
    shape(1) = R0;
    if (n + nc != u) {
        radial_steps::off_mirror_start(*this, centroid, R0);
        return;
    }
    const Mat& pts = points;
    const Float dx_ = pts(2, 1) - pts(1, 1);
    const Float dy_ = pts(2, 2) - pts(1, 2);
    const Float dd = dx_ * dx_ + dy_ * dy_;
    if (!(dd > 0) || !std::isfinite(dd))
        throw ke_exception("circle_2d_radius::ApproxSolution", unsuitable);
    const Float half = dd / 4;
    const Float h = R0 * R0 > half ? std::sqrt(R0 * R0 - half) : 0;
    const Float len = std::sqrt(dd);
    shift(1) = (pts(1, 1) + pts(2, 1)) / 2 - h * dy_ / len;
    shift(2) = (pts(1, 2) + pts(2, 2)) / 2 + h * dx_ / len;
}

void circle_2d_radius::linearize(int i) {
    circle_2d::linearize(i);
    if (i == 1) radial_steps::fixed_radius_row(*this, R0);
}

void sphere::translate_members(const Float* t) {
    for (int k = 0; k < 3; ++k) centroid[k] += t[k];
}

void circle_2d::translate_members(const Float* t) {
    for (int k = 0; k < 2; ++k) centroid[k] += t[k];
}

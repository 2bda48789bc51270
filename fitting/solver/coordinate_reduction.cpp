#include "coordinate_reduction.h"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace {

// Solves nest (a figure's start values come from fits of other figures), each in the
// coordinates of the one around it; the figures of one solve stay on one thread.
thread_local Float origin_now[3] = {0, 0, 0};

}  // namespace

const Float* job_origin() { return origin_now; }

Mat in_job_coordinates(const Mat& points) {
    Mat moved(points.rows(), points.cols());
    const linalg::Index columns = std::min<linalg::Index>(points.cols(), 3);
    for (linalg::Index i = 1; i <= points.rows(); ++i)
        for (linalg::Index j = 1; j <= points.cols(); ++j)
            moved(i, j) = j <= columns ? points(i, j) - origin_now[j - 1] : points(i, j);
    return moved;
}

coordinate_reduction::coordinate_reduction(kelmo_base& figure_)
    : figure(figure_), job_points(figure_.points), job_approx(figure_.approx) {
    const int n = figure.n, dim = figure.dim;
    const Mat& pts = job_points;
    bool finite = figure.fits_about_centroid && n > 0 && static_cast<int>(pts.rows()) == n &&
                  static_cast<int>(pts.cols()) == dim;
    for (int j = 0; j < dim && finite; ++j) {
        // long double: a million coordinates near 1e6 summed in double would lose the
        // digits the reduction is for.
        long double sum = 0;
        for (int i = 1; i <= n; ++i) sum += pts(i, j + 1);
        c[j] = static_cast<Float>(sum / n);
        finite = std::isfinite(c[j]);
    }
    // A point that is not a finite number is the fit's to report, on the points as given.
    if (!finite)
        for (Float& e : c) e = 0;

    for (int j = 0; j < 3; ++j) outer_origin[j] = origin_now[j];
    for (int j = 0; j < dim; ++j) origin_now[j] = outer_origin[j] - c[j];

    if (!figure.fits_about_centroid) return;
    std::ostream& log = kelmo_log();
    const std::streamsize precision = log.precision(17);
    log << "\nCoordinates reduced by the centroid of the points (the shift in the table below "
           "is relative to it):";
    for (int j = 0; j < dim; ++j) log << ' ' << c[j];
    log.precision(precision);

    reduced = c[0] != 0 || c[1] != 0 || c[2] != 0;
    if (!reduced) return;  // p - 0 is p: nothing to copy or move

    const Float minus_c[3] = {-c[0], -c[1], -c[2]};
    reduced_points.reset(static_cast<linalg::Index>(n), static_cast<linalg::Index>(dim));
    const Float* p = pts.begin();
    Float* r = reduced_points.wbegin();
    for (int i = 0; i < n; ++i, p += dim, r += dim)
        for (int j = 0; j < dim; ++j) r[j] = p[j] - c[j];
    figure.points.seat(reduced_points);
    const Vec& approx = job_approx;
    if (static_cast<int>(approx.dim()) == figure.u) {
        // A count that does not match is refused by the solver, on the values as given.
        reduced_approx.reset(approx.dim());
        for (linalg::Index k = 1; k <= approx.dim(); ++k) reduced_approx(k) = approx(k);
        figure.translate_parameters(reduced_approx, nullptr, minus_c);
        figure.approx.seat(reduced_approx);
        approx_reduced = true;
    }
    figure.translate_members(minus_c);
}

coordinate_reduction::~coordinate_reduction() {
    if (reduced) {
        figure.points.seat(job_points);
        if (approx_reduced) figure.approx.seat(job_approx);
        if (!moved_back) figure.translate_members(c);
    }
    for (int j = 0; j < 3; ++j) origin_now[j] = outer_origin[j];
}

void coordinate_reduction::to_job_coordinates() {
    if (!reduced || moved_back) return;
    moved_back = true;
    figure.translate_parameters(figure.x, &figure.Cxx, c);
    const int a = figure.a, dim = figure.dim, u = figure.u;
    const Vec& x = figure.x;
    for (int k = 1; k <= a; ++k) figure.shape(k) = x(k);
    for (int k = 1; k <= dim; ++k) figure.shift(k) = x(a + k);
    for (int k = a + dim + 1; k <= u; ++k) figure.angles(k - a - dim) = x(k);
    if (static_cast<int>(figure.foot_global.rows()) == figure.n &&
        static_cast<int>(figure.foot_global.cols()) == dim) {
        Float* f = figure.foot_global.wbegin();
        for (int i = 0; i < figure.n; ++i, f += dim)
            for (int j = 0; j < dim; ++j) f[j] += c[j];
    }
    figure.translate_members(c);
}

// ---- The default mapping of kelmo_base --------------------------------------------------------

void kelmo_base::translate_parameters(Vec& values, Mat* /*cov*/, const Float* t) const {
    for (int k = 1; k <= dim; ++k) values(a + k) += t[k - 1];
}

void kelmo_base::translate_members(const Float* /*t*/) {}

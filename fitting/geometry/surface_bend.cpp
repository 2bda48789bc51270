/*
 * Estimates how a nearly flat patch bends, and where the centre of that bend lies. bend_of takes
 * the principal frame of the points, scales the coordinates by their RMS spread along e1, and fits
 * a quadratic height by SVD least squares. It then turns the height's Hessian into two principal
 * curvatures and their directions. centre_across needs a bend filled by a successful bend_of.
 */
#include "surface_bend.h"

#include <cmath>

#include "start_values.h"

using linalg::Float;
using linalg::Mat;
using linalg::Vec;

bool bend_of(const Mat& points, surface_bend& bend) {
    const int n = static_cast<int>(points.rows());
    // The quadratic has six unknowns, so fewer points cannot determine it.
    if (n < 6 || points.cols() != 3) return false;
    const principal_axes axes = principal_directions(points);
    const Float* e1 = axes.scatter.vectors[0];
    const Float* e2 = axes.scatter.vectors[1];
    const Float* nn = axes.scatter.vectors[2];
    // The RMS spread along e1 (the scatter is a sum, hence / n). The negated test also rejects
    // NaN.
    const Float scale = std::sqrt(axes.scatter.values[0] / n);
    if (!(scale > 0) || !std::isfinite(scale)) return false;
    Mat rows(static_cast<linalg::Index>(n), 6);
    Vec heights(static_cast<linalg::Index>(n));
    for (int k = 1; k <= n; ++k) {
        Float q[3];
        for (int j = 0; j < 3; ++j) q[j] = points(k, j + 1) - axes.centroid[j];
        // Dividing by scale keeps the columns s^2, st, t^2, s, t, 1 near one size, so the SVD is
        // well conditioned.
        const Float s = (q[0] * e1[0] + q[1] * e1[1] + q[2] * e1[2]) / scale;
        const Float t = (q[0] * e2[0] + q[1] * e2[1] + q[2] * e2[2]) / scale;
        rows(k, 1) = s * s, rows(k, 2) = s * t, rows(k, 3) = t * t;
        rows(k, 4) = s, rows(k, 5) = t, rows(k, 6) = 1;
        heights(k) = (q[0] * nn[0] + q[1] * nn[1] + q[2] * nn[2]) / scale;
    }
    Vec h;
    try {
        linalg::SVD svd(rows);
        svd.solve(heights, h);
    } catch (const linalg::Exception::matvec&) {
        return false;
    }
    // Second derivatives of the height in metres: h scaled back, divided by scale twice.
    const Float haa = 2 * h(1) / scale, hab = h(2) / scale, hbb = 2 * h(3) / scale;
    // Eigenvalues of [[haa, hab], [hab, hbb]] and the angle of the first eigenvector.
    const Float mean = (haa + hbb) / 2, half = std::hypot((haa - hbb) / 2, hab);
    // Example: haa = 0.02, hbb = hab = 0 gives k1 = 0.02, k2 = 0 and angle = 0.
    const Float k1 = mean + half, k2 = mean - half;
    const Float angle = 0.5 * std::atan2(2 * hab, haa - hbb);
    // Chosen by magnitude, so a strong negative bend counts as across. The second eigenvector lies
    // a quarter turn from the first.
    const bool first_larger = std::fabs(k1) >= std::fabs(k2);
    const Float across_angle = first_larger ? angle : angle + 1.5707963267948966;
    bend.curvature_across = first_larger ? k1 : k2;
    bend.curvature_along = first_larger ? k2 : k1;
    const Float ca = std::cos(across_angle), sa = std::sin(across_angle);
    for (int j = 0; j < 3; ++j) {
        // A rotation of e1 and e2 in the plane, so across and along stay orthonormal.
        bend.across[j] = ca * e1[j] + sa * e2[j];
        bend.along[j] = -sa * e1[j] + ca * e2[j];
        bend.normal[j] = nn[j];
        // h(6) is the fitted height at s = t = 0 in scaled units, hence the factor scale.
        bend.point[j] = axes.centroid[j] + h(6) * scale * nn[j];
    }
    // The fields are written even when this returns false.
    return std::isfinite(bend.curvature_across) && std::isfinite(bend.curvature_along);
}

bool centre_across(const surface_bend& bend, Float centre[3], Float& radius) {
    // A zero curvature gives an infinite r and so false. The sign of r places the centre on the
    // side the surface bends towards.
    const Float r = 1 / bend.curvature_across;
    if (!std::isfinite(r)) return false;
    for (int j = 0; j < 3; ++j) centre[j] = bend.point[j] + r * bend.normal[j];
    radius = std::fabs(r);
    return true;
}

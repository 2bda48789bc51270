/*
 * Fits an ellipse to plane points by the constrained direct conic fit, computed in long double.
 * fit_plane_ellipse centres and scales the points, builds the three 3 x 3 scatter blocks,
 * eliminates the linear coefficients with inverse_3, solves the remaining cubic eigenproblem with
 * cubic_roots and null_vector, and converts the chosen conic back to centre, semi-axes and angle
 * in the caller's units. A failure at any step leaves found false.
 */
#include "section_ellipse.h"

#include <cmath>
#include <utility>

namespace {

using Wide = long double;
using M3 = Wide[3][3];

bool inverse_3(const M3& m, M3& inv) {
    const Wide det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    // Rejects an exactly singular or non-finite S3 before dividing by det.
    if (!(std::fabs(det) > 0) || !std::isfinite(static_cast<double>(det))) return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
            // Cyclic row and column indices give each signed cofactor without a sign factor, and
            // taking rows from j and columns from i transposes them into the adjugate.
            inv[i][j] = (m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / det;
        }
    return true;
}

// The real roots of l^3 + c2 l^2 + c1 l + c0.
std::vector<Wide> cubic_roots(Wide c2, Wide c1, Wide c0) {
    // Substituting l = t - c2/3 removes the square term, leaving the depressed cubic t^3 + p t +
    // q.
    const Wide shift = c2 / 3;
    const Wide p = c1 - c2 * c2 / 3, q = 2 * c2 * c2 * c2 / 27 - c2 * c1 / 3 + c0;
    const Wide disc = q * q / 4 + p * p * p / 27;
    std::vector<Wide> roots;
    // A positive discriminant means one real root, found by Cardano's formula; otherwise all three
    // roots are real and come from the trigonometric form.
    if (disc > 0) {
        const Wide s = std::sqrt(disc);
        roots.push_back(std::cbrt(-q / 2 + s) + std::cbrt(-q / 2 - s) - shift);
    } else if (p == 0) {
        roots.push_back(-shift);
    } else {
        const Wide r = std::sqrt(-p / 3);
        // Clamped so rounding cannot push the argument of acos outside [-1, 1].
        const Wide c = std::fmax(Wide(-1), std::fmin(Wide(1), -q / (2 * r * r * r)));
        const Wide phi = std::acos(c);
        for (int k = 0; k < 3; ++k) roots.push_back(2 * r * std::cos((phi - 2 * M_PI * k) / 3) - shift);
    }
    return roots;
}

// A null vector of m - l I: the largest cross product of two of its rows.
void null_vector(const M3& m, Wide l, Wide v[3]) {
    Wide r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = m[i][j] - (i == j ? l : 0);
    Wide best = -1;
    for (int a = 0; a < 3; ++a) {
        const int b = (a + 1) % 3;
        const Wide c[3] = {r[a][1] * r[b][2] - r[a][2] * r[b][1], r[a][2] * r[b][0] - r[a][0] * r[b][2],
                           r[a][0] * r[b][1] - r[a][1] * r[b][0]};
        const Wide size = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
        if (size > best) {
            best = size;
            for (int k = 0; k < 3; ++k) v[k] = c[k];
        }
    }
}

}  // namespace

plane_ellipse fit_plane_ellipse(const std::vector<Float>& x, const std::vector<Float>& y) {
    plane_ellipse result;
    const std::size_t n = x.size();
    if (n < 5 || y.size() != n) return result;
    // Centred and scaled to a unit spread, for the conditioning of the sums.
    Wide mx = 0, my = 0;
    for (std::size_t k = 0; k < n; ++k) mx += x[k], my += y[k];
    mx /= n, my /= n;
    Wide scale = 0;
    for (std::size_t k = 0; k < n; ++k) scale += (x[k] - mx) * (x[k] - mx) + (y[k] - my) * (y[k] - my);
    scale = std::sqrt(scale / n);
    // All points coincide when scale is 0.
    if (!(scale > 0)) return result;
    M3 S1 = {}, S2 = {}, S3 = {};
    for (std::size_t k = 0; k < n; ++k) {
        const Wide u = (x[k] - mx) / scale, v = (y[k] - my) / scale;
        // d1 holds the quadratic terms of a design row and d2 the linear and constant ones, so S1,
        // S2 and S3 are the blocks of D^T D.
        const Wide d1[3] = {u * u, u * v, v * v}, d2[3] = {u, v, 1};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                S1[i][j] += d1[i] * d1[j];
                S2[i][j] += d1[i] * d2[j];
                S3[i][j] += d2[i] * d2[j];
            }
    }
    M3 S3i, T = {}, M = {}, K;
    if (!inverse_3(S3, S3i)) return result;
    for (int i = 0; i < 3; ++i)  // T = -S3^-1 S2^T: the linear part for given quadratic part
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) T[i][j] -= S3i[i][k] * S2[j][k];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            M[i][j] = S1[i][j];
            for (int k = 0; k < 3; ++k) M[i][j] += S2[i][k] * T[k][j];
        }
    // The constraint 4 a1 a3 - a2^2 is a^T C a with C = [[0,0,2],[0,-1,0],[2,0,0]], whose inverse
    // is [[0,0,1/2],[0,-1,0],[1/2,0,0]]: row 0 of K is row 2 of M halved, and so on.
    for (int j = 0; j < 3; ++j) {  // K = C^-1 M, C the constraint matrix
        K[0][j] = M[2][j] / 2;
        K[1][j] = -M[1][j];
        K[2][j] = M[0][j] / 2;
    }
    // Trace, the sum of principal 2 x 2 minors and the determinant make the characteristic
    // polynomial l^3 - trace l^2 + minors l - det.
    const Wide trace = K[0][0] + K[1][1] + K[2][2];
    const Wide minors = K[0][0] * K[1][1] - K[0][1] * K[1][0] + K[0][0] * K[2][2] - K[0][2] * K[2][0] +
                        K[1][1] * K[2][2] - K[1][2] * K[2][1];
    const Wide det = K[0][0] * (K[1][1] * K[2][2] - K[1][2] * K[2][1]) -
                     K[0][1] * (K[1][0] * K[2][2] - K[1][2] * K[2][0]) +
                     K[0][2] * (K[1][0] * K[2][1] - K[1][1] * K[2][0]);
    Wide a[6] = {};
    bool have = false;
    for (Wide l : cubic_roots(-trace, minors, -det)) {
        Wide v[3] = {0, 0, 0};
        null_vector(K, l, v);
        // Only an eigenvector with positive 4 a1 a3 - a2^2 describes an ellipse; the test is
        // quadratic in v, so its sign does not matter.
        if (4 * v[0] * v[2] - v[1] * v[1] > 0) {
            for (int k = 0; k < 3; ++k) a[k] = v[k];
            have = true;
            break;
        }
    }
    if (!have) return result;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) a[3 + i] += T[i][k] * a[k];
    // Centre, then the semi-axes from the quadratic form about it.
    const Wide det2 = 4 * a[0] * a[2] - a[1] * a[1];
    // The centre solves 2 a1 u + a2 v + a4 = 0 and a2 u + 2 a3 v + a5 = 0 by Cramer's rule; det2
    // is positive for the accepted eigenvector.
    const Wide uc = (a[1] * a[4] - 2 * a[2] * a[3]) / det2, vc = (a[1] * a[3] - 2 * a[0] * a[4]) / det2;
    const Wide f = a[0] * uc * uc + a[1] * uc * vc + a[2] * vc * vc + a[3] * uc + a[4] * vc + a[5];
    // theta turns the axes onto the directions of the quadratic form, along which l1 and l2 are
    // its values.
    const Wide theta = std::atan2(a[1], a[0] - a[2]) / 2;
    const Wide c = std::cos(theta), s = std::sin(theta);
    const Wide l1 = a[0] * c * c + a[1] * s * c + a[2] * s * s;  // along theta
    const Wide l2 = a[0] * s * s - a[1] * s * c + a[2] * c * c;  // across
    // About the centre the conic reads l1 x^2 + l2 y^2 + f = 0, so the squared semi-axes are -f/l1
    // and -f/l2; u^2 + v^2 - 1 gives l1 = l2 = 1, f = -1, semi-axes 1.
    const Wide r1 = -f / l1, r2 = -f / l2;
    if (!(r1 > 0 && r2 > 0)) return result;
    Wide major = std::sqrt(r1), minor = std::sqrt(r2), angle = theta;
    if (minor > major) {
        std::swap(major, minor);
        angle += M_PI / 2;
    }
    // Undoes the centring and scaling; uniform scaling leaves the angle unchanged.
    result.cx = static_cast<Float>(mx + scale * uc);
    result.cy = static_cast<Float>(my + scale * vc);
    result.major = static_cast<Float>(scale * major);
    result.minor = static_cast<Float>(scale * minor);
    result.angle = static_cast<Float>(angle);
    result.found = std::isfinite(result.cx) && std::isfinite(result.cy) && std::isfinite(result.major) &&
                   std::isfinite(result.minor) && result.minor > 0;
    return result;
}

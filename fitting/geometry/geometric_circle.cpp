#include "geometric_circle.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "algebraic_circle.h"
#include "least_squares_walk.h"
#include "point_spread.h"
#include "start_values.h"

using linalg::Float;
using linalg::Mat;

namespace {

using least_squares_walk::damped_solve;
using least_squares_walk::max_iterations;
using least_squares_walk::minimize;
using least_squares_walk::settled_share;
// |A| below this, in units of the points' spread, is the plane or line itself: a radius of
// a hundred million spreads.
constexpr Float flat_curvature = 5e-9;

// The parameters (A, D, angles of B) in units of the spread about the centroid.
struct circle_parameters {
    Float A = 0, D = 0, theta = 0, phi = 0;
};

// The unit direction of B and its derivatives by the angles (phi only in space).
void direction(const circle_parameters& p, int dim, Float u[3], Float du_theta[3], Float du_phi[3]) {
    const Float ct = std::cos(p.theta), st = std::sin(p.theta);
    const Float cp = dim == 3 ? std::cos(p.phi) : 1, sp = dim == 3 ? std::sin(p.phi) : 0;
    u[0] = cp * ct, u[1] = cp * st, u[2] = sp;
    du_theta[0] = -cp * st, du_theta[1] = cp * ct, du_theta[2] = 0;
    du_phi[0] = -sp * ct, du_phi[1] = -sp * st, du_phi[2] = cp;
}

class circle_problem {
public:
    circle_problem(std::vector<Float> q, int dim) : q(std::move(q)), dim(dim), n(static_cast<int>(this->q.size()) / dim) {}

    int unknowns() const { return dim == 3 ? 4 : 3; }

    // The sum of squared distances at p, and with `jacobian` the rows of their derivatives
    // (n x unknowns) and the distances. Not finite when p leaves the parameters' domain.
    Float sum(const circle_parameters& p, std::vector<Float>* jacobian = nullptr, std::vector<Float>* r = nullptr) const {
        const Float tt = 1 + 4 * p.A * p.D;
        if (!(tt > 0)) return INFINITY;
        const Float t = std::sqrt(tt);
        Float u[3], ut[3], up[3];
        direction(p, dim, u, ut, up);
        const int m = unknowns();
        Float total = 0;
        for (int i = 0; i < n; ++i) {
            const Float* x = &q[static_cast<std::size_t>(i * dim)];
            Float xx = 0, ux = 0, utx = 0, upx = 0;
            for (int j = 0; j < dim; ++j) {
                xx += x[j] * x[j];
                ux += u[j] * x[j];
                utx += ut[j] * x[j];
                upx += up[j] * x[j];
            }
            const Float P = p.A * xx + t * ux + p.D;
            const Float S = std::sqrt(std::max(Float(0), 1 + 4 * p.A * P));
            const Float d = 2 * P / (1 + S);
            total += d * d;
            if (jacobian == nullptr) continue;
            (*r)[static_cast<std::size_t>(i)] = d;
            // d(d)/dP = 1 / S at fixed A; d(d)/dA at fixed P = -4 P^2 / (S (1 + S)^2).
            const Float dP = S > 0 ? 1 / S : 0;
            Float* row = &(*jacobian)[static_cast<std::size_t>(i * m)];
            row[0] = dP * (xx + 2 * p.D / t * ux) - (S > 0 ? 4 * P * P / (S * (1 + S) * (1 + S)) : 0);
            row[1] = dP * (1 + 2 * p.A / t * ux);
            row[2] = dP * t * utx;
            if (dim == 3) row[3] = dP * t * upx;
        }
        return total;
    }

private:
    std::vector<Float> q;
    int dim, n;
};

circle_parameters moved(circle_parameters p, const std::vector<Float>& s) {
    p.A += s[0], p.D += s[1], p.theta += s[2];
    if (s.size() > 3) p.phi += s[3];
    return p;
}

}  // namespace

bool geometric_circle(const Mat& points, int dim, geometric_circle_fit& fit) {
    const int n = static_cast<int>(points.rows());
    if ((dim != 2 && dim != 3) || n <= dim + 1 || static_cast<int>(points.cols()) < dim) return false;
    Float g[3] = {0, 0, 0};
    centroid_of(points, g);
    const Float spread = rms_spread(points);
    if (!(spread > 0) || !std::isfinite(spread)) return false;
    std::vector<Float> q(static_cast<std::size_t>(n * dim));
    Mat scaled(static_cast<linalg::Index>(n), static_cast<linalg::Index>(dim));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < dim; ++j) {
            const Float v = (points(i + 1, j + 1) - g[j]) / spread;
            q[static_cast<std::size_t>(i * dim + j)] = v;
            scaled(i + 1, j + 1) = v;
        }
    // The start: the algebraic circle, A (|x - c|^2 - r^2) with A = 1 / (2 r).
    Float c[3] = {0, 0, 0}, r = 0;
    if (!algebraic_circle(scaled, dim, c, r) || !(r > 0)) return false;
    circle_parameters p;
    p.A = 1 / (2 * r);
    Float cc = 0;
    for (int j = 0; j < dim; ++j) cc += c[j] * c[j];
    p.D = p.A * (cc - r * r);
    // B = -2 A c: its direction; a centre at the centroid (a whole circle) gives none.
    const Float len = std::sqrt(cc);
    if (!(len > 1e-6 * r)) return false;
    p.theta = std::atan2(-c[1], -c[0]);
    if (dim == 3) p.phi = std::asin(std::clamp(-c[2] / len, Float(-1), Float(1)));

    const circle_problem problem(std::move(q), dim);
    const int m = problem.unknowns();
    std::vector<Float> J(static_cast<std::size_t>(n * m)), res(static_cast<std::size_t>(n)), M(static_cast<std::size_t>(m * m)),
        grad(static_cast<std::size_t>(m)), step;
    Float sum = problem.sum(p, &J, &res);
    if (!std::isfinite(sum)) return false;
    Float lambda = 1e-3;
    for (int iteration = 0; iteration < max_iterations; ++iteration) {
        std::fill(M.begin(), M.end(), 0);
        std::fill(grad.begin(), grad.end(), 0);
        for (int i = 0; i < n; ++i) {
            const Float* row = &J[static_cast<std::size_t>(i * m)];
            for (int a = 0; a < m; ++a) {
                grad[static_cast<std::size_t>(a)] += row[a] * res[static_cast<std::size_t>(i)];
                for (int b = 0; b < m; ++b) M[static_cast<std::size_t>(a * m + b)] += row[a] * row[b];
            }
        }
        bool accepted = false;
        while (!accepted && lambda < 1e16) {
            if (damped_solve(M, grad, lambda, m, step)) {
                const circle_parameters trial = moved(p, step);
                const Float trial_sum = problem.sum(trial);
                if (trial_sum < sum) {
                    const bool settled = sum - trial_sum <= settled_share * sum;
                    p = trial;
                    sum = problem.sum(p, &J, &res);
                    lambda = std::max(lambda / 3, Float(1e-12));
                    accepted = true;
                    if (settled) iteration = max_iterations;
                    continue;
                }
            }
            lambda *= 4;
        }
        if (!accepted) break;  // no step lowers the sum: its least, as far as it can be told
    }
    if (!std::isfinite(sum)) return false;
    Float u[3], ut[3], up[3];
    direction(p, dim, u, ut, up);
    fit.flat = !(std::fabs(p.A) > flat_curvature);
    if (fit.flat) return true;
    const Float t = std::sqrt(1 + 4 * p.A * p.D);
    fit.radius = spread / (2 * std::fabs(p.A));
    for (int j = 0; j < dim; ++j) fit.centre[j] = g[j] + spread * (-t * u[j] / (2 * p.A));
    return std::isfinite(fit.radius);
}

// ---- A circle in space ------------------------------------------------------------------------

namespace {

// The parameters: the normal n0 + a f1 + b f2 (normalized) of the points' plane frame, the
// plane's offset along it, and the circle (A, D, theta) in the plane's frame, all in units of
// the spread about the centroid.
struct space_circle {
    const std::vector<Float>& q;  // scaled coordinates, 3 a point
    Float f1[3], f2[3], n0[3];

    // The plane of parameters p: its unit normal and the two axes in it.
    void frame(const std::vector<Float>& p, Float n[3], Float e1[3], Float e2[3]) const {
        Float len = 0;
        for (int j = 0; j < 3; ++j) {
            n[j] = n0[j] + p[0] * f1[j] + p[1] * f2[j];
            len += n[j] * n[j];
        }
        len = std::sqrt(len);
        Float along = 0;
        for (int j = 0; j < 3; ++j) {
            n[j] /= len;
            along += f1[j] * n[j];
        }
        Float l1 = 0;
        for (int j = 0; j < 3; ++j) {
            e1[j] = f1[j] - along * n[j];
            l1 += e1[j] * e1[j];
        }
        l1 = std::sqrt(l1);
        for (int j = 0; j < 3; ++j) e1[j] /= l1;
        e2[0] = n[1] * e1[2] - n[2] * e1[1];
        e2[1] = n[2] * e1[0] - n[0] * e1[2];
        e2[2] = n[0] * e1[1] - n[1] * e1[0];
    }

    // Across the plane and in it, a point's two residuals; false outside the domain.
    bool residuals(const std::vector<Float>& p, std::vector<Float>& r) const {
        const Float A = p[3], D = p[4], theta = p[5];
        const Float tt = 1 + 4 * A * D;
        if (!(tt > 0)) return false;
        const Float t = std::sqrt(tt), ct = std::cos(theta), st = std::sin(theta);
        Float n[3], e1[3], e2[3];
        frame(p, n, e1, e2);
        const std::size_t count = q.size() / 3;
        r.resize(2 * count);
        for (std::size_t i = 0; i < count; ++i) {
            const Float* x = &q[3 * i];
            Float h = -p[2], u = 0, v = 0;
            for (int j = 0; j < 3; ++j) {
                h += n[j] * x[j];
                u += e1[j] * x[j];
                v += e2[j] * x[j];
            }
            const Float P = A * (u * u + v * v) + t * (ct * u + st * v) + D;
            const Float S = std::sqrt(std::max(Float(0), 1 + 4 * A * P));
            r[2 * i] = h;
            r[2 * i + 1] = 2 * P / (1 + S);
        }
        return true;
    }
};

}  // namespace

bool geometric_circle_in_space(const Mat& points, circle_in_space_fit& fit) {
    const int n = static_cast<int>(points.rows());
    if (n <= 5 || points.cols() != 3) return false;
    const principal_axes axes = principal_directions(points);
    const Float spread = rms_spread(points);
    if (!(spread > 0) || !std::isfinite(spread)) return false;
    std::vector<Float> q(static_cast<std::size_t>(3 * n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < 3; ++j) q[static_cast<std::size_t>(3 * i + j)] = (points(i + 1, j + 1) - axes.centroid[j]) / spread;
    space_circle problem{q, {}, {}, {}};
    for (int j = 0; j < 3; ++j) {
        problem.f1[j] = axes.scatter.vectors[0][j];
        problem.f2[j] = axes.scatter.vectors[1][j];
        problem.n0[j] = axes.scatter.vectors[2][j];
    }
    // The start: the algebraic circle of the points in their plane.
    Mat in_plane(static_cast<linalg::Index>(n), 2);
    for (int i = 0; i < n; ++i) {
        Float u = 0, v = 0;
        for (int j = 0; j < 3; ++j) {
            u += problem.f1[j] * q[static_cast<std::size_t>(3 * i + j)];
            v += problem.f2[j] * q[static_cast<std::size_t>(3 * i + j)];
        }
        in_plane(i + 1, 1) = u;
        in_plane(i + 1, 2) = v;
    }
    Float c[3] = {0, 0, 0}, r = 0;
    if (!algebraic_circle(in_plane, 2, c, r) || !(r > 0)) return false;
    const Float len = std::hypot(c[0], c[1]);
    if (!(len > 1e-6 * r)) return false;
    const Float A = 1 / (2 * r);
    std::vector<Float> p = {0, 0, 0, A, A * (len * len - r * r), std::atan2(-c[1], -c[0])};
    if (!minimize(problem, p)) return false;
    fit.flat = !(std::fabs(p[3]) > flat_curvature);
    if (fit.flat) return true;
    Float nn[3], e1[3], e2[3];
    problem.frame(p, nn, e1, e2);
    const Float t = std::sqrt(1 + 4 * p[3] * p[4]);
    const Float cu = -t * std::cos(p[5]) / (2 * p[3]), cv = -t * std::sin(p[5]) / (2 * p[3]);
    for (int j = 0; j < 3; ++j) {
        fit.normal[j] = nn[j];
        fit.centre[j] = axes.centroid[j] + spread * (p[2] * nn[j] + cu * e1[j] + cv * e2[j]);
    }
    fit.radius = spread / (2 * std::fabs(p[3]));
    return std::isfinite(fit.radius);
}

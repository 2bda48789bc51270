#include "torus_start.h"

#include <cmath>
#include <vector>

namespace {

// Solves the k x k system M s = r (row-major M) by Gaussian elimination with partial
// pivoting; false when M is singular relative to its largest element.
bool solve_linear(Float* M, Float* r, int k, Float* s) {
    Float scale = 0;
    for (int i = 0; i < k * k; ++i) scale = std::fmax(scale, std::fabs(M[i]));
    if (!(scale > 0)) return false;
    for (int col = 0; col < k; ++col) {
        int pivot = col;
        for (int i = col + 1; i < k; ++i)
            if (std::fabs(M[i * k + col]) > std::fabs(M[pivot * k + col])) pivot = i;
        if (!(std::fabs(M[pivot * k + col]) > 1e-12 * scale)) return false;
        for (int j = 0; j < k; ++j) std::swap(M[col * k + j], M[pivot * k + j]);
        std::swap(r[col], r[pivot]);
        for (int i = col + 1; i < k; ++i) {
            const Float f = M[i * k + col] / M[col * k + col];
            for (int j = col; j < k; ++j) M[i * k + j] -= f * M[col * k + j];
            r[i] -= f * r[col];
        }
    }
    for (int i = k - 1; i >= 0; --i) {
        Float sum = r[i];
        for (int j = i + 1; j < k; ++j) sum -= M[i * k + j] * s[j];
        s[i] = sum / M[i * k + i];
    }
    return true;
}

}  // namespace

namespace {

// Two unit vectors across the unit vector d, completing it to a right-handed frame.
void across(const Float d[3], Float e1[3], Float e2[3]) {
    const Float h[3] = {std::fabs(d[0]) < 0.9 ? Float(1) : Float(0), std::fabs(d[0]) < 0.9 ? Float(0) : Float(1), 0};
    e1[0] = d[1] * h[2] - d[2] * h[1];
    e1[1] = d[2] * h[0] - d[0] * h[2];
    e1[2] = d[0] * h[1] - d[1] * h[0];
    const Float l = std::sqrt(e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2]);
    for (int j = 0; j < 3; ++j) e1[j] /= l;
    e2[0] = d[1] * e1[2] - d[2] * e1[1];
    e2[1] = d[2] * e1[0] - d[0] * e1[2];
    e2[2] = d[0] * e1[1] - d[1] * e1[0];
}

}  // namespace

bool torus_from_bent_tube(const Mat& points, Float radius, const Float q[3], const Float t[3],
                          torus_start_values& start, Float d[3]) {
    const int n = static_cast<int>(points.rows());
    Float e1[3], e2[3];
    across(t, e1, e2);
    // Rows (1, cos, sin, s cos, s sin, s^2 cos, s^2 sin) of theta against the distance from
    // the axis: the terms of first order take up what is left of a shift and a tilt of the
    // straight axis against the bent one.
    constexpr int terms = 7;
    Float M[terms * terms] = {}, r[terms] = {};
    for (int k = 1; k <= n; ++k) {
        Float v[3];
        for (int j = 0; j < 3; ++j) v[j] = points(k, j + 1) - q[j];
        const Float s = v[0] * t[0] + v[1] * t[1] + v[2] * t[2];
        const Float x = v[0] * e1[0] + v[1] * e1[1] + v[2] * e1[2];
        const Float y = v[0] * e2[0] + v[1] * e2[1] + v[2] * e2[2];
        const Float rho = std::hypot(x, y);
        if (!(rho > 0)) continue;
        const Float cs = x / rho, sn = y / rho;
        const Float row[terms] = {1, cs, sn, s * cs, s * sn, s * s * cs, s * s * sn};
        for (int i = 0; i < terms; ++i) {
            for (int j = 0; j < terms; ++j) M[i * terms + j] += row[i] * row[j];
            r[i] += row[i] * rho;
        }
    }
    Float c[terms];
    if (!solve_linear(M, r, terms, c)) return false;
    const Float bend = std::hypot(c[5], c[6]);  // 1 / (2 R2)
    if (!(bend > 0) || !std::isfinite(bend)) return false;
    const Float r2 = 1 / (2 * bend);
    Float m[3];
    for (int j = 0; j < 3; ++j) m[j] = (c[5] * e1[j] + c[6] * e2[j]) / bend;
    d[0] = t[1] * m[2] - t[2] * m[1];
    d[1] = t[2] * m[0] - t[0] * m[2];
    d[2] = t[0] * m[1] - t[1] * m[0];
    start.r1 = radius;
    start.r2 = r2;
    for (int j = 0; j < 3; ++j) start.centre[j] = q[j] + r2 * m[j];
    return true;
}

bool algebraic_circle(const Float* x, const Float* y, int count, Float& a, Float& b, Float& radius) {
    if (count < 3) return false;
    // About the mean and in units of the spread, so the squares keep their digits.
    Float mx = 0, my = 0;
    for (int k = 0; k < count; ++k) {
        mx += x[k];
        my += y[k];
    }
    mx /= count;
    my /= count;
    Float spread = 0;
    for (int k = 0; k < count; ++k) spread += (x[k] - mx) * (x[k] - mx) + (y[k] - my) * (y[k] - my);
    spread = std::sqrt(spread / count);
    if (!(spread > 0)) return false;
    // Rows (u, v, 1) against -(u^2 + v^2): the normal equations of D, E, F.
    Float M[3][3] = {}, r[3] = {};
    for (int k = 0; k < count; ++k) {
        const Float u = (x[k] - mx) / spread, v = (y[k] - my) / spread;
        const Float row[3] = {u, v, 1}, rhs = -(u * u + v * v);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) M[i][j] += row[i] * row[j];
            r[i] += row[i] * rhs;
        }
    }
    Float s[3];
    if (!solve_linear(&M[0][0], r, 3, s)) return false;
    const Float ca = -s[0] / 2, cb = -s[1] / 2, rr = ca * ca + cb * cb - s[2];
    if (!(rr > 0) || !std::isfinite(rr)) return false;
    a = mx + ca * spread;
    b = my + cb * spread;
    radius = std::sqrt(rr) * spread;
    return true;
}

namespace {

// The points about `centre` in the frame (e1, e2, d) of an axis direction d: x, y across the
// axis, h along it. With `stride` k only every k-th point (a scan needs no more).
struct axis_frame_points {
    Float e1[3], e2[3];
    std::vector<Float> x, y, h;
    axis_frame_points(const Mat& points, const Float d[3], const Float centre[3], int stride = 1) {
        across(d, e1, e2);
        const int n = static_cast<int>(points.rows());
        for (int k = 1; k <= n; k += stride) {
            Float p[3];
            for (int j = 0; j < 3; ++j) p[j] = points(k, j + 1) - centre[j];
            x.push_back(p[0] * e1[0] + p[1] * e1[1] + p[2] * e1[2]);
            y.push_back(p[0] * e2[0] + p[1] * e2[1] + p[2] * e2[2]);
            h.push_back(p[0] * d[0] + p[1] * d[1] + p[2] * d[2]);
        }
    }
    int count() const { return static_cast<int>(x.size()); }
};

// The tube about the ring centre (a, b) across the axis: its circle in the half-plane of
// (rho, h), centre (r2, h0) and radius r1.
struct tube_circle {
    Float r1 = 0, r2 = 0, h0 = 0;
};

tube_circle tube_about(const axis_frame_points& p, Float a, Float b) {
    const int n = p.count();
    std::vector<Float> rho(static_cast<std::size_t>(n));
    Float mean_rho = 0, mean_h = 0;
    for (int k = 0; k < n; ++k) {
        rho[k] = std::hypot(p.x[k] - a, p.y[k] - b);
        mean_rho += rho[k];
        mean_h += p.h[k];
    }
    mean_rho /= n > 0 ? n : 1;
    mean_h /= n > 0 ? n : 1;
    // A tube seen as a straight strip has no circle: the strip's middle and spread stand for it.
    tube_circle t;
    if (!algebraic_circle(rho.data(), p.h.data(), n, t.r2, t.h0, t.r1) || !(t.r2 > 0)) {
        t.r2 = mean_rho;
        t.h0 = mean_h;
        Float sum = 0;
        for (int k = 0; k < n; ++k) sum += std::hypot(rho[k] - t.r2, p.h[k] - t.h0);
        t.r1 = n > 0 ? sum / n : 0;
    }
    return t;
}

// The root mean square distance of the points from the torus of ring centre (a, b) and tube t.
Float tube_rms(const axis_frame_points& p, Float a, Float b, const tube_circle& t) {
    const int n = p.count();
    Float sum = 0;
    for (int k = 0; k < n; ++k) {
        const Float e = std::hypot(std::hypot(p.x[k] - a, p.y[k] - b) - t.r2, p.h[k] - t.h0) - t.r1;
        sum += e * e;
    }
    return n > 0 ? std::sqrt(sum / n) : 0;
}

torus_start_values start_of(const axis_frame_points& p, Float a, Float b, const tube_circle& t,
                            const Float d[3], const Float centre[3]) {
    torus_start_values start;
    start.r1 = t.r1;
    start.r2 = t.r2;
    for (int j = 0; j < 3; ++j) start.centre[j] = centre[j] + a * p.e1[j] + b * p.e2[j] + t.h0 * d[j];
    return start;
}

// The projected points' circle centre, else the origin of the frame.
void ring_centre_guess(const axis_frame_points& p, Float& a, Float& b) {
    Float ring = 0;
    if (!algebraic_circle(p.x.data(), p.y.data(), p.count(), a, b, ring)) a = b = 0;
}

// 200 axis directions spread evenly over the half sphere z > 0 (a Fibonacci lattice).
constexpr int scan_directions = 200;
void scan_direction(int i, Float e[3]) {
    const Float golden_turn = std::acos(Float(-1)) * (1 + std::sqrt(Float(5)));
    const Float z = (i + 0.5) / scan_directions, side = std::sqrt(1 - z * z), turn = golden_turn * (i + 0.5);
    e[0] = side * std::cos(turn);
    e[1] = side * std::sin(turn);
    e[2] = z;
}

}  // namespace

torus_start_values torus_about_axis(const Mat& points, const Float d[3], const Float centre[3]) {
    const axis_frame_points p(points, d, centre);
    Float a = 0, b = 0;
    ring_centre_guess(p, a, b);
    return start_of(p, a, b, tube_about(p, a, b), d, centre);
}

torus_start_values torus_about_axis_refined(const Mat& points, const Float d[3], const Float centre[3],
                                            Float& rms, int stride) {
    const axis_frame_points p(points, d, centre, stride);
    Float a = 0, b = 0;
    ring_centre_guess(p, a, b);
    tube_circle best = tube_about(p, a, b);
    rms = tube_rms(p, a, b, best);
    // A compass search: a step in the best of the four directions while it lowers the rms,
    // else half the step, down to a thousandth of the points' spread across the axis. A
    // bounded number of rounds: about a wrong axis the rms can fall on and on as the ring
    // centre walks off and the torus turns into a straight tube.
    Float spread = 0;
    for (int k = 0; k < p.count(); ++k) spread += p.x[k] * p.x[k] + p.y[k] * p.y[k];
    spread = std::sqrt(spread / (p.count() > 0 ? p.count() : 1));
    const Float moves[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    constexpr int rounds = 60;
    Float step = spread / 4;
    for (int round = 0; round < rounds && step > spread * 1e-3; ++round) {
        int chosen = -1;
        tube_circle chosen_tube;
        Float chosen_rms = rms;
        for (int m = 0; m < 4; ++m) {
            const Float ta = a + step * moves[m][0], tb = b + step * moves[m][1];
            const tube_circle t = tube_about(p, ta, tb);
            const Float r = tube_rms(p, ta, tb, t);
            if (!(r < chosen_rms)) continue;
            chosen = m;
            chosen_tube = t;
            chosen_rms = r;
        }
        if (chosen < 0) {
            step /= 2;
            continue;
        }
        a += step * moves[chosen][0];
        b += step * moves[chosen][1];
        best = chosen_tube;
        rms = chosen_rms;
    }
    return start_of(p, a, b, best, d, centre);
}

Float torus_start_rms(const Mat& points, const torus_start_values& start, const Float d[3]) {
    const int n = static_cast<int>(points.rows());
    Float sum = 0;
    for (int k = 1; k <= n; ++k) {
        Float v[3], h = 0;
        for (int j = 0; j < 3; ++j) {
            v[j] = points(k, j + 1) - start.centre[j];
            h += v[j] * d[j];
        }
        Float across = 0;
        for (int j = 0; j < 3; ++j) across += (v[j] - h * d[j]) * (v[j] - h * d[j]);
        const Float e = std::hypot(std::sqrt(across) - start.r2, h) - start.r1;
        sum += e * e;
    }
    return n > 0 ? std::sqrt(sum / n) : 0;
}

namespace {

// The scan direction whose torus lies nearest the points by `rms_about` (of a direction)
// into d; false, d untouched, when no direction gives a finite distance.
template <class Judge>
bool nearest_scan_direction(Judge rms_about, Float d[3]) {
    Float best_rms = -1;
    for (int i = 0; i < scan_directions; ++i) {
        Float e[3];
        scan_direction(i, e);
        const Float rms = rms_about(e);
        if (!std::isfinite(rms) || (best_rms >= 0 && !(rms < best_rms))) continue;
        best_rms = rms;
        for (int j = 0; j < 3; ++j) d[j] = e[j];
    }
    return best_rms >= 0;
}

}  // namespace

torus_start_values torus_by_axis_scan(const Mat& points, const Float centre[3], Float d[3]) {
    const auto rms_about = [&](const Float e[3]) {
        return torus_start_rms(points, torus_about_axis(points, e, centre), e);
    };
    if (!nearest_scan_direction(rms_about, d)) return torus_start_values();
    return torus_about_axis(points, d, centre);
}

torus_start_values torus_by_refined_axis_scan(const Mat& points, const Float centre[3], Float d[3]) {
    // The scan judges each direction on at most about 200 of the points; the fit uses all.
    const int stride = 1 + static_cast<int>(points.rows()) / 200;
    const auto rms_about = [&](const Float e[3]) {
        Float rms = 0;
        torus_about_axis_refined(points, e, centre, rms, stride);
        return rms;
    };
    d[0] = d[1] = 0;
    d[2] = 1;
    nearest_scan_direction(rms_about, d);
    Float rms = 0;
    return torus_about_axis_refined(points, d, centre, rms, 1);
}

torus_start_values torus_by_bend_scan(const Mat& points, Float radius, const Float q[3], const Float t[3],
                                      Float d[3]) {
    constexpr int turns = 72, radii = 40;
    const Float full_turn = 2 * std::acos(Float(-1));
    Float e1[3], e2[3];
    across(t, e1, e2);
    torus_start_values best, trial;
    Float best_rms = -1;
    trial.r1 = radius;
    for (int i = 0; i < turns; ++i) {
        const Float phi = full_turn * i / turns;
        Float m[3], axis[3];
        for (int j = 0; j < 3; ++j) m[j] = std::cos(phi) * e1[j] + std::sin(phi) * e2[j];
        axis[0] = t[1] * m[2] - t[2] * m[1];
        axis[1] = t[2] * m[0] - t[0] * m[2];
        axis[2] = t[0] * m[1] - t[1] * m[0];
        for (int k = 0; k < radii; ++k) {
            trial.r2 = radius * 1.05 * std::pow(50 / 1.05, Float(k) / (radii - 1));
            for (int j = 0; j < 3; ++j) trial.centre[j] = q[j] + trial.r2 * m[j];
            const Float rms = torus_start_rms(points, trial, axis);
            if (!std::isfinite(rms) || (best_rms >= 0 && !(rms < best_rms))) continue;
            best_rms = rms;
            best = trial;
            for (int j = 0; j < 3; ++j) d[j] = axis[j];
        }
    }
    return best;
}

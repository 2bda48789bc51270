#include "torus_start.h"

#include <cmath>
#include <functional>
#include <vector>

#include "algebraic_circle.h"
#include "axis_scan.h"
#include "cylinder.h"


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
        const Float rho = planar_norm(x, y);
        if (!(rho > 0)) continue;
        const Float cs = x / rho, sn = y / rho;
        const Float row[terms] = {1, cs, sn, s * cs, s * sn, s * s * cs, s * s * sn};
        for (int i = 0; i < terms; ++i) {
            for (int j = 0; j < terms; ++j) M[i * terms + j] += row[i] * row[j];
            r[i] += row[i] * rho;
        }
    }
    // A system singular relative to its largest element shows no bend.
    Mat normal(terms, terms), right(terms, 1);
    Float largest = 0;
    for (int i = 0; i < terms; ++i) {
        right(i + 1, 1) = r[i];
        for (int j = 0; j < terms; ++j) {
            normal(i + 1, j + 1) = M[i * terms + j];
            largest = std::fmax(largest, std::fabs(M[i * terms + j]));
        }
    }
    Mat solution;
    try {
        solution = linalg::inverse(normal) * right;
    } catch (const linalg::Exception::matvec&) {
        return false;
    }
    Float c[terms];
    for (int i = 0; i < terms; ++i) c[i] = solution(i + 1, 1);
    if (!(largest > 0) || !std::isfinite(c[5]) || !std::isfinite(c[6])) return false;
    const Float bend = planar_norm(c[5], c[6]);  // 1 / (2 R2)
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

namespace {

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
        rho[k] = planar_norm(p.x[k] - a, p.y[k] - b);
        mean_rho += rho[k];
        mean_h += p.h[k];
    }
    mean_rho /= n > 0 ? n : 1;
    mean_h /= n > 0 ? n : 1;
    // A tube seen as a straight strip has no circle: the strip's middle and spread stand for it.
    tube_circle t;
    Float tube_centre[2] = {0, 0};
    const bool circle = algebraic_circle(rho.data(), p.h.data(), n, tube_centre, t.r1);
    t.r2 = tube_centre[0];
    t.h0 = tube_centre[1];
    if (!circle || !(t.r2 > 0)) {
        t.r2 = mean_rho;
        t.h0 = mean_h;
        Float sum = 0;
        for (int k = 0; k < n; ++k) sum += planar_norm(rho[k] - t.r2, p.h[k] - t.h0);
        t.r1 = n > 0 ? sum / n : 0;
    }
    return t;
}

// The root mean square distance of the points from the torus of ring centre (a, b) and tube t.
Float tube_rms(const axis_frame_points& p, Float a, Float b, const tube_circle& t) {
    const int n = p.count();
    Float sum = 0;
    for (int k = 0; k < n; ++k) {
        const Float e = planar_norm(planar_norm(p.x[k] - a, p.y[k] - b) - t.r2, p.h[k] - t.h0) - t.r1;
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
    Float centre[2] = {0, 0}, ring = 0;
    algebraic_circle(p.x.data(), p.y.data(), p.count(), centre, ring);
    a = centre[0];
    b = centre[1];
}


}  // namespace

torus_start_values torus_about_axis(const Mat& points, const Float d[3], const Float centre[3]) {
    const axis_frame_points p(points, d, centre);
    Float a = 0, b = 0;
    ring_centre_guess(p, a, b);
    return start_of(p, a, b, tube_about(p, a, b), d, centre);
}

torus_start_values torus_about_axis_refined(const Mat& points, const Float d[3], const Float centre[3],
                                            Float& rms, int stride, Float resolution) {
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
    for (int round = 0; round < rounds && step > spread * resolution; ++round) {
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
        const Float e = planar_norm(std::sqrt(across) - start.r2, h) - start.r1;
        sum += e * e;
    }
    return n > 0 ? std::sqrt(sum / n) : 0;
}

namespace {

// The scan direction whose torus lies nearest the points by `rms_about` (of a direction)
// into d; false, d untouched, when no direction gives a finite distance.
bool nearest_scan_direction(const std::function<Float(const Float*)>& rms_about, Float d[3]) {
    const std::vector<scanned_axis> best = best_scan_directions(rms_about, 1, 0);
    if (best.empty()) return false;
    for (int j = 0; j < 3; ++j) d[j] = best.front().d[j];
    return true;
}

}  // namespace

torus_start_values torus_by_axis_scan(const Mat& points, const Float centre[3], Float d[3]) {
    const auto rms_about = [&](const Float e[3]) {
        return torus_start_rms(points, torus_about_axis(points, e, centre), e);
    };
    if (!nearest_scan_direction(rms_about, d)) return torus_start_values();
    return torus_about_axis(points, d, centre);
}

std::vector<scanned_torus> torus_by_refined_axis_scan(const Mat& points, const Float centre[3], int count) {
    // The scan judges each direction on at most about 100 of the points and places the ring
    // centre to a hundredth of their spread: enough to rank the directions. The starts use all
    // points and the finer resolution. Directions closer than 15 degrees lead to the same torus.
    const int stride = 1 + static_cast<int>(points.rows()) / 100;
    const auto rms_about = [&](const Float e[3]) {
        Float rms = 0;
        torus_about_axis_refined(points, e, centre, rms, stride, 1e-2);
        return rms;
    };
    std::vector<scanned_torus> starts;
    for (const scanned_axis& axis : best_scan_directions(rms_about, count, 0.26)) {
        scanned_torus t;
        for (int j = 0; j < 3; ++j) t.d[j] = axis.d[j];
        Float rms = 0;
        t.start = torus_about_axis_refined(points, t.d, centre, rms, 1);
        starts.push_back(t);
    }
    return starts;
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

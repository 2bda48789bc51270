#include "ellipse_foot_point.h"

#include <cmath>
#include <limits>
#include <utility>

namespace {

using Wide = long double;

// The root s = t + b^2 of F in (lo, hi), F(lo) >= 0 >= F(hi), with a >= b > 0 and p >= 0,
// q > 0 (s rather than t keeps its relative precision near the pole). F is convex and falls:
// Newton's step from any point lands at or before the root and then climbs to it, so it stays
// in the bracket; where rounding would take it out, the bracket is halved instead. It ends
// at the first step that moves s by its last digits or less.
Wide shifted_multiplier_root(Wide a, Wide b, Wide p, Wide q, Wide lo, Wide hi) {
    const Wide gap = a * a - b * b;
    const Wide last_digits = 4 * std::numeric_limits<Wide>::epsilon();
    Wide s = hi;
    for (int k = 0; k < 400; ++k) {
        const Wide e = s + gap, u = a * p / e, v = b * q / s;
        const Wide F = u * u + v * v - 1;
        if (F == 0) return s;
        (F > 0 ? lo : hi) = s;
        const Wide slope = -2 * (u * u / e + v * v / s);
        Wide next = s - F / slope;
        if (!(next > lo && next < hi)) next = lo + (hi - lo) / 2;
        if (!(std::fabs(next - s) > last_digits * s)) return next;
        s = next;
    }
    return s;
}

}  // namespace

bool nearest_point_on_ellipse(Float A, Float B, Float p, Float q, Float& x, Float& y) {
    if (!(std::isfinite(A) && std::isfinite(B) && A > 0 && B > 0)) return false;
    if (!(std::isfinite(p) && std::isfinite(q))) return false;
    // Work with the long semi-axis a along the first coordinate and in the first quadrant.
    const bool swapped = A < B;
    Wide a = A, b = B, u = std::fabs(p), v = std::fabs(q);
    if (swapped) {
        std::swap(a, b);
        std::swap(u, v);
    }
    Wide fx = 0, fy = 0;
    if (v > 0) {
        // With s = t + b^2: F(b v) >= 0 (its second term alone is 1); at s = |(a u, b v)|
        // both denominators are at least s, so F <= 0 there.
        const Wide lo = b * v;
        const Wide hi = std::hypot(a * u, b * v);
        const Wide s = hi > lo ? shifted_multiplier_root(a, b, u, v, lo, hi) : lo;
        fx = a * a * u / (s + a * a - b * b);
        fy = b * b * v / s;
    } else if (a > b && u < (a * a - b * b) / a) {
        // On the long axis inside the evolute (also the centre): the two nearest points lie
        // off the axis; the one on the positive side is taken.
        fx = a * a * u / (a * a - b * b);
        const Wide r = fx / a;
        fy = b * std::sqrt(r < 1 ? 1 - r * r : Wide(0));
    } else {
        fx = a;
        fy = 0;
    }
    if (swapped) std::swap(fx, fy);
    x = std::copysign(static_cast<Float>(fx), p);
    y = std::copysign(static_cast<Float>(fy), q);
    return true;
}

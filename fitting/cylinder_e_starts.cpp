// The starts of the elliptic cylinder's iteration. The first is the nested circular
// cylinder's axis with the spread of the section; further ones are the ellipse fitted to the
// section on that axis and axes along the section's two principal directions. Each start is
// fitted without a log, and a further one replaces the first only when its fit ends clearly
// better, so jobs that the first start serves keep their output.
#include <algorithm>
#include <cmath>
#include <vector>

#include "cylinder_e.h"
#include "kelmo_parametric_base.h"
#include "section_ellipse.h"
#include "start_values.h"

namespace {

// A start whose fit beats the first start's by less than this share of sig0apo, plus this
// share of the long semi-axis for points without noise, has met the same figure (or one as
// good): the first start's result stands.
constexpr Float better_share = 1e-3;
constexpr Float exact_share = 1e-8;

// The iteration log is discarded while one of these lives, and given back after.
class silenced_log {
public:
    silenced_log() : previous(&kelmo_log()) { set_kelmo_log(nullptr); }
    ~silenced_log() { set_kelmo_log(previous); }
    silenced_log(const silenced_log&) = delete;
    silenced_log& operator=(const silenced_log&) = delete;

private:
    std::ostream* previous;
};

// The largest distance of a point from the centroid.
Float extent_of(const Mat& points) {
    const principal_axes axes = principal_directions(points);
    Float largest = 0;
    for (int k = 1; k <= static_cast<int>(points.rows()); ++k) {
        Float d2 = 0;
        for (int j = 0; j < 3; ++j) {
            const Float d = points(k, j + 1) - axes.centroid[j];
            d2 += d * d;
        }
        largest = std::max(largest, std::sqrt(d2));
    }
    return largest;
}

}  // namespace

// The fit from the given parameter vector, without a log, with the same arithmetic as this
// figure's own iteration from there: on the same (already reduced) points, not reduced once
// more, and with the same reference point. A fit whose section outgrows the points a
// thousandfold has run away, even if its steps died out.
cylinder_e::start_outcome cylinder_e::fit_quietly(const Vec& start) const {
    start_outcome outcome;
    silenced_log quiet;
    cylinder_e figure(points, constants, start);
    figure.fits_about_centroid = false;
    for (int j = 0; j < 3; ++j) figure.ref[j] = ref[j];
    try {
        figure.solve();
    } catch (const ke_exception&) {
        return outcome;
    } catch (const ke_exception_gmv&) {
        return outcome;
    } catch (const linalg::Exception::matvec&) {
        return outcome;
    }
    outcome.sig0apo = figure.get_apo();
    outcome.solution = figure.get_solution();
    const Float limit = 1e3 * extent_of(points);
    outcome.converged = std::isfinite(outcome.sig0apo) && std::fabs(outcome.solution(1)) <= limit &&
                        std::fabs(outcome.solution(2)) <= limit;
    return outcome;
}

namespace {

Vec parameter_vector(Float A, Float B, const Float point[3], Float omega, Float fi, Float kappa) {
    Vec v(8);
    v(1) = A;
    v(2) = B;
    for (int j = 1; j <= 3; ++j) v(2 + j) = point[j - 1];
    v(6) = omega;
    v(7) = fi;
    v(8) = kappa;
    return v;
}

}  // namespace

// The start: the axis of a nested cylinder fit, A, B and kappa from the spread of the points
// across it.
Vec cylinder_e::start_on_nested_cylinder() {
    Vec no_constants;
    // cylinder: R, X0, Y0, Z0, omega, fi
    const Vec cyl = kelmo_base::nested_solution("cylinder", points, no_constants);
    // A = B would leave kappa undetermined (it jumps by about pi per iteration): the section's
    // own spread gives both semi-axes and the direction of the longer.
    const Float p[3] = {cyl(2), cyl(3), cyl(4)};
    const section_spread spread = spread_across_axis(points, p, cyl(5), cyl(6));
    return parameter_vector(spread.semi_major, spread.semi_minor, p, cyl(5), cyl(6), spread.kappa);
}

// The start on the axis through `point` along (omega, fi) with A, B and kappa from the
// spread of the points across it; empty when they have no spread across it.
Vec cylinder_e::start_from_spread(const Float point[3], Float omega, Float fi) const {
    const section_spread spread = spread_across_axis(points, point, omega, fi);
    if (!(spread.semi_minor > 0)) return Vec();
    return parameter_vector(spread.semi_major, spread.semi_minor, point, omega, fi, spread.kappa);
}

// The start on the axis along the points' largest spread, for a section so flat that the
// nested cylinder finds no fit; empty when the points have no spread across it.
Vec cylinder_e::start_along_longest_spread() const {
    const principal_axes axes = principal_directions(points);
    Float omega = 0, fi = 0;
    direction_to_angles(axes.scatter.vectors[0], omega, fi);
    return start_from_spread(axes.centroid, omega, fi);
}

// The start on the axis through `point` along (omega, fi) whose section is the ellipse fitted
// to the points' projections across it; empty when they give no ellipse.
Vec cylinder_e::start_on_section_ellipse(const Float point[3], Float omega, Float fi) const {
    // The local x and y axes of (omega, fi) at kappa = 0: the first two rows of R_fi R_omega.
    const Float so = std::sin(omega), co = std::cos(omega), sf = std::sin(fi), cf = std::cos(fi);
    const Float ex[3] = {cf, sf * so, -sf * co}, ey[3] = {0, co, so};
    std::vector<Float> x, y;
    for (int k = 1; k <= n; ++k) {
        Float px = 0, py = 0;
        for (int j = 0; j < 3; ++j) {
            px += (points(k, j + 1) - point[j]) * ex[j];
            py += (points(k, j + 1) - point[j]) * ey[j];
        }
        x.push_back(px);
        y.push_back(py);
    }
    const plane_ellipse e = fit_plane_ellipse(x, y);
    if (!e.found) return Vec();
    Float centre[3];
    for (int j = 0; j < 3; ++j) centre[j] = point[j] + e.cx * ex[j] + e.cy * ey[j];
    return parameter_vector(e.major, e.minor, centre, omega, fi, e.angle);
}

// Further starts: the section ellipse on the axis of `first` (a one-sided section's spread
// is no ellipse of its own size), then axes along the two principal directions of the section
// of `first` (on a short elliptic cylinder the circular one may lie along a semi-axis).
std::vector<Vec> cylinder_e::further_starts(const Vec& first) const {
    std::vector<Vec> starts;
    const Float omega = first(6), fi = first(7), kappa = first(8);
    const Float axis_point[3] = {first(3), first(4), first(5)};
    const Vec on_axis = start_on_section_ellipse(axis_point, omega, fi);
    if (on_axis.dim() != 0) starts.push_back(on_axis);
    // The local x and y axes of (omega, fi, kappa): the first two rows of R_kappa R_fi R_omega.
    const Float so = std::sin(omega), co = std::cos(omega), sf = std::sin(fi), cf = std::cos(fi);
    const Float sk = std::sin(kappa), ck = std::cos(kappa);
    const Float ex[3] = {cf, sf * so, -sf * co}, ey[3] = {0, co, so};
    Float directions[2][3];
    for (int j = 0; j < 3; ++j) {
        directions[0][j] = ck * ex[j] + sk * ey[j];
        directions[1][j] = -sk * ex[j] + ck * ey[j];
    }
    const principal_axes axes = principal_directions(points);
    for (const Float* d : directions) {
        Float om = 0, f = 0;
        direction_to_angles(d, om, f);
        Vec across = start_on_section_ellipse(axes.centroid, om, f);
        if (across.dim() == 0) across = start_from_spread(axes.centroid, om, f);
        if (across.dim() != 0) starts.push_back(across);
    }
    return starts;
}

// The first start is today's; the others count only when their fit, made without a log,
// ends clearly better than the first start's fit (or the first start's fit fails). The winner's
// result is then the start of this figure's iteration.
void cylinder_e::ApproxSolution() {
    Vec first;
    try {
        first = start_on_nested_cylinder();
    } catch (const ke_exception&) {
        // A section of A/B well above 2 can leave every start of the cylinder without a fit.
        first = start_along_longest_spread();
        if (first.dim() == 0) throw;
        kelmo_log() << "\nThe nested cylinder has no fit: the start takes the points' longest spread as the axis";
    }
    Vec chosen = first;
    const Float same_figure = exact_share * std::fabs(first(1));
    start_outcome best = fit_quietly(first);
    int number = 1, chosen_number = 1;
    for (const Vec& start : further_starts(first)) {
        ++number;
        const start_outcome other = fit_quietly(start);
        if (!other.converged) continue;
        if (best.converged && !(other.sig0apo < best.sig0apo * (1 - better_share) - same_figure)) continue;
        best = other;
        chosen = other.solution;
        chosen_number = number;
    }
    if (chosen_number != 1)
        kelmo_log() << "\nStart " << chosen_number << " of " << number << " ended best, sig0apo "
                    << best.sig0apo << ": the fit goes on from its result";
    shape(1) = chosen(1);
    shape(2) = chosen(2);
    for (int j = 1; j <= 3; ++j) shift(j) = chosen(2 + j);
    for (int j = 1; j <= 3; ++j) angles(j) = chosen(5 + j);
}

#include "figure_factory.h"

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

// ---- Figure headers: one line per figure class ------------------------------------------
#include "circle_3d.h"
#include "lines.h"
#include "plane.h"
#include "sphere.h"
#include "cone.h"
#include "cylinder.h"
#include "cylinder_e.h"
#include "torus.h"

namespace {

// ======================== KEYWORD TABLE ==================================================
// One row per keyword, in the order in which the main routine compares them.
// To plug a figure in: include its header above and replace the row's nullptr by
// make_figure<your_class>. A row whose creator is nullptr reads as "Unknown figure".
//   keyword                    constants read   creator
const figure_kind figure_table[] = {
    {"plane",                   0,               make_figure<plane>},
    {"plane_vertical",          0,               make_figure<plane_vertical>},
    {"plane_horizontal",        0,               make_figure<plane_horizontal>},
    {"plane_normal_to_vector",  3,               make_figure<plane_normal_to_vector>},
    {"circle_2d",               0,               make_figure<circle_2d>},
    {"circle_2d_radius",        1,               make_figure<circle_2d_radius>},
    {"sphere",                  0,               make_figure<sphere>},
    {"sphere_radius",           1,               make_figure<sphere_radius>},
    {"line_2d",                 0,               make_figure<line_2d>},
    {"line_3d",                 0,               make_figure<line_3d>},
    {"cylinder",                0,               make_figure<cylinder>},
    {"cylinder_radius",         1,               make_figure<cylinder_radius>},
    {"cylinder_e",              0,               make_figure<cylinder_e>},
    {"circle_3d",               0,               make_figure<circle_3d>},
    {"cone",                    0,               make_figure<cone>},
    {"cone_angle",              1,               make_figure<cone_angle>},
    {"torus",                   0,               make_figure<torus>},
};
// ==========================================================================================

constexpr Float pi = 3.14159265358979323846;

// The shortest text that reads back as the same number.
std::string number_text(Float value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// A fixed radius or apex angle outside its range describes no figure; fitted anyway it
// would print a negative radius or end in a failure that names no cause.
void check_constants(const std::string& keyword, const Vec& constants) {
    if (keyword == "sphere_radius" || keyword == "circle_2d_radius" || keyword == "cylinder_radius") {
        if (!(constants(1) > 0))
            throw ke_exception("create_figure", "The fixed radius (" + number_text(constants(1)) +
                                                    ") must be greater than 0");
    } else if (keyword == "cone_angle") {
        // psi and -psi are the same cone opened the other way, psi = 0 is the cylinder; at
        // |psi| = pi the cone has become a plane.
        if (!(std::fabs(constants(1)) < pi))
            throw ke_exception("create_figure",
                               "The fixed apex angle (" + number_text(constants(1)) +
                                   " rad) must lie between -pi and pi");
    }
}

std::vector<figure_kind>& extra_kinds() {
    static std::vector<figure_kind> kinds;
    return kinds;
}

}  // namespace

int keyword_dim(const std::string& keyword) {
    return (keyword == "circle_2d" || keyword == "circle_2d_radius" || keyword == "line_2d")
               ? 2
               : 3;
}

const figure_kind* find_figure_kind(const std::string& keyword) {
    for (const figure_kind& kind : figure_table)
        if (keyword == kind.keyword) return kind.create != nullptr ? &kind : nullptr;
    for (const figure_kind& kind : extra_kinds())
        if (keyword == kind.keyword) return &kind;
    return nullptr;
}

std::unique_ptr<kelmo_base> create_figure(const std::string& keyword, const Mat& points,
                                          const BandMat* covariance, const Vec& constants, const Vec& approx) {
    const figure_kind* kind = find_figure_kind(keyword);
    if (kind == nullptr) return nullptr;
    if (static_cast<long long>(constants.dim()) < kind->min_constants)
        throw ke_exception("create_figure",
                           "There are not enough constants for the asked figure (" +
                               std::to_string(kind->min_constants) + " needed, " +
                               std::to_string(constants.dim()) + " given)");
    check_constants(keyword, constants);
    return kind->create(points, covariance, constants, approx);
}

void register_figure_kind(const figure_kind& kind) {
    for (figure_kind& existing : extra_kinds())
        if (std::string(existing.keyword) == kind.keyword) {
            existing = kind;
            return;
        }
    extra_kinds().push_back(kind);
}

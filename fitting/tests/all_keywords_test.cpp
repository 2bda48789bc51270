// All seventeen keywords end to end: one job file with a noise-free and a noisy block of
// every figure goes through the kelmo program, and every block must come back solved, the
// noise-free ones through their points, the noisy ones at the level of their noise. A change
// anywhere in the engine that breaks one figure shows here at once.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "fit_test_support.h"

namespace {

// A small deterministic generator (the same numbers on every platform).
class noise_source {
public:
    double uniform() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    }
    double normal() {
        const double u1 = uniform() + 1e-300, u2 = uniform();
        return std::sqrt(-2 * std::log(u1)) * std::cos(2 * M_PI * u2);
    }

private:
    std::uint64_t state = 20261212;
};

using P3 = fit_test::V3;

// A frame (e1, e2, d) around the unit direction of (dx, dy, dz).
struct frame {
    P3 e1, e2, d;
    frame(double dx, double dy, double dz) {
        using fit_test::cross;
        using fit_test::unit;
        d = unit({dx, dy, dz});
        e1 = unit(cross(d, std::fabs(d[0]) < 0.9 ? P3{1, 0, 0} : P3{0, 1, 0}));
        e2 = cross(d, e1);
    }
    // c + a e1 + b e2 + z d
    P3 at(const P3& c, double a, double b, double z) const {
        P3 p;
        for (int j = 0; j < 3; ++j) p[j] = c[j] + a * e1[j] + b * e2[j] + z * d[j];
        return p;
    }
};

struct keyword_case {
    const char* keyword;
    int dim;
    std::vector<double> constants;
    // The k-th of n points on the figure (u, v in [0, 1) spread the points over it).
    std::function<P3(double u, double v)> point;
};

std::vector<keyword_case> cases() {
    const double pi = M_PI;
    const frame tilted(0.3, -0.2, 0.93), slanted(0.6, 0.5, -0.3), vertical(0.8, 0.6, 0);
    const P3 c = {1.5, -2.0, 3.0};
    return {
        {"plane", 3, {}, [=](double u, double v) { return tilted.at(c, 6 * u - 3, 4 * v - 2, 0); }},
        {"plane_vertical", 3, {},
         [=](double u, double v) { return vertical.at(c, 6 * u - 3, 4 * v - 2, 0); }},
        {"plane_horizontal", 3, {},
         [=](double u, double v) { return P3{6 * u - 3, 4 * v - 2, 2.5}; }},
        {"plane_normal_to_vector", 3, {0.3, -0.2, 0.93},
         [=](double u, double v) { return tilted.at(c, 6 * u - 3, 4 * v - 2, 0); }},
        {"circle_2d", 2, {},
         [=](double u, double) { return P3{1 + 2 * std::cos(2 * pi * u), -1 + 2 * std::sin(2 * pi * u), 0}; }},
        {"circle_2d_radius", 2, {2},
         [=](double u, double) { return P3{1 + 2 * std::cos(2 * pi * u), -1 + 2 * std::sin(2 * pi * u), 0}; }},
        {"sphere", 3, {},
         [=](double u, double v) {
             const double t = std::acos(2 * v - 1), f = 2 * pi * u;
             return P3{c[0] + 3 * std::sin(t) * std::cos(f), c[1] + 3 * std::sin(t) * std::sin(f),
                       c[2] + 3 * std::cos(t)};
         }},
        {"sphere_radius", 3, {3},
         [=](double u, double v) {
             const double t = std::acos(2 * v - 1), f = 2 * pi * u;
             return P3{c[0] + 3 * std::sin(t) * std::cos(f), c[1] + 3 * std::sin(t) * std::sin(f),
                       c[2] + 3 * std::cos(t)};
         }},
        {"line_2d", 2, {}, [=](double u, double) { return P3{1 + 0.6 * (8 * u - 4), 2 + 0.8 * (8 * u - 4), 0}; }},
        {"line_3d", 3, {}, [=](double u, double) { return slanted.at(c, 0, 0, 10 * u - 5); }},
        {"cylinder", 3, {},
         [=](double u, double v) {
             return tilted.at(c, 2 * std::cos(2 * pi * u), 2 * std::sin(2 * pi * u), 8 * v - 4);
         }},
        {"cylinder_radius", 3, {2},
         [=](double u, double v) {
             return tilted.at(c, 2 * std::cos(2 * pi * u), 2 * std::sin(2 * pi * u), 8 * v - 4);
         }},
        {"cylinder_e", 3, {},
         [=](double u, double v) {
             return slanted.at(c, 3 * std::cos(2 * pi * u), 2 * std::sin(2 * pi * u), 12 * v - 6);
         }},
        {"circle_3d", 3, {},
         [=](double u, double) {
             return slanted.at(c, 2.5 * std::cos(2 * pi * u), 2.5 * std::sin(2 * pi * u), 0);
         }},
        {"cone", 3, {},
         [=](double u, double v) {
             const double z = 1 + 5 * v, r = z * std::tan(0.35);
             return tilted.at(c, r * std::cos(2 * pi * u), r * std::sin(2 * pi * u), z);
         }},
        {"cone_angle", 3, {-0.7},
         [=](double u, double v) {
             // The apex at c, opening along +d: psi is negative in a frame whose z axis is d.
             const double z = 1 + 5 * v, r = z * std::tan(0.35);
             return tilted.at(c, r * std::cos(2 * pi * u), r * std::sin(2 * pi * u), z);
         }},
        {"torus", 3, {},
         [=](double u, double v) {
             const double a = 2 * pi * u, b = 2 * pi * v, w = 4 + std::cos(b);
             return slanted.at(c, w * std::cos(a), w * std::sin(a), std::sin(b));
         }},
    };
}

std::string job_text(double sigma, noise_source& noise) {
    std::ostringstream s;
    s.precision(17);
    for (const keyword_case& k : cases()) {
        s << k.keyword << "\n";
        const int n = 40;
        for (int i = 0; i < n; ++i) {
            // A scrambled but even spread of (u, v) over the figure.
            const double u = (i + 0.5) / n, v = std::fmod(i * 0.618033988749895, 1.0);
            const P3 p = k.point(u, v);
            for (int j = 0; j < k.dim; ++j) s << p[j] + sigma * noise.normal() << " ";
            s << "\n";
        }
        if (!k.constants.empty()) {
            s << "constants";
            for (double c : k.constants) s << " " << c;
            s << "\n";
        }
    }
    return s.str();
}

}  // namespace

TEST(AllKeywords, EveryFigureFitsFromOneJobFile) {
    const double sigma = 1e-3;
    noise_source noise;
    const std::string job = job_text(0, noise) + job_text(sigma, noise);

    const fit_test::program_run run = fit_test::run_kelmo_program(job);
    ASSERT_EQ(run.status, 0);
    const std::string& output = run.output;

    EXPECT_EQ(output.find("exception"), std::string::npos) << output;
    // One result block per job block, in order, each headed by its keyword.
    const std::vector<keyword_case> all = cases();
    ASSERT_EQ(all.size(), 17u);
    std::size_t at = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (const keyword_case& k : all) {
            SCOPED_TRACE(testing::Message() << k.keyword << (pass == 0 ? " noise-free" : " noisy"));
            const std::string head = std::string("\n") + k.keyword + " (";
            const std::size_t start = output.find(head, at);
            ASSERT_NE(start, std::string::npos);
            const std::size_t next = output.find("------------", start);
            const std::string block = output.substr(start, next - start);
            at = start + 1;
            const std::size_t s = block.find("sig0apo: ");
            ASSERT_NE(s, std::string::npos) << block;
            const double sig0 = std::atof(block.c_str() + s + 9);
            if (pass == 0) {
                EXPECT_LT(sig0, 1e-6) << block;
            } else {
                // Surfaces: about sigma; curves in space: about sigma * sqrt(2).
                EXPECT_GT(sig0, 0.5 * sigma) << block;
                EXPECT_LT(sig0, 2.0 * sigma) << block;
            }
        }
}

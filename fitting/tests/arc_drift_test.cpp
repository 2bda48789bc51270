// Short noisy arcs and caps, whose noise is about their depth: the fit must end at the
// least-squares optimum, not walk off to a nearly flat figure, and a report never shows a
// negative standard deviation nor deviations of a singular normal matrix. A job of more than
// 100 points gives the same output from run to run.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "kelmo_job_folder.h"
#include "test_figures.h"

namespace {

std::string data_file(const std::string& name) {
    std::ifstream in(std::string(TEST_DATA_DIR) + "/arcs/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The parameter lines of a result block: the value and, when printed, its deviation.
struct result_block {
    std::vector<double> values, deviations;
    double sig0apo = NAN;
    bool has_covariance = false;
};

result_block parse(const std::string& out) {
    result_block r;
    const std::string head = "displayed as \"0\")\n";
    const auto start = out.find(head);
    const auto end = out.find("\n\nNumber of points is:");
    if (start == std::string::npos || end == std::string::npos) return r;
    std::istringstream lines(out.substr(start + head.size(), end - start - head.size()));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        double value = 0, deviation = 0;
        if (!(fields >> value)) continue;
        r.values.push_back(value);
        if (fields >> deviation) r.deviations.push_back(deviation);
    }
    const auto s = out.find("sig0apo: ");
    if (s != std::string::npos) r.sig0apo = std::stod(out.substr(s + 9));
    r.has_covariance = out.find("And their covariant matrix is:") != std::string::npos;
    return r;
}

class ArcDrift : public KelmoJobFolder {};

// The optima come from scipy_arcs.py (SciPy least_squares from several starts, the best).
// Today's kelmo ends these at R 150953, 8460 and 915551, the last with negative deviations.
TEST_F(ArcDrift, ShortNoisyArcsEndAtTheLeastSquaresOptimum) {
    struct Case {
        const char* file;
        double radius, sig0apo;
    };
    for (const Case c : {Case{"sphere_cap.txt", 9.64640161, 0.00882016011},
                         Case{"circle_2d_arc.txt", 2.6037761, 0.00918980213},
                         Case{"circle_3d_arc.txt", 1.74561348, 0.0289398891},
                         // A fixed radius: the minimum on the far side of the points is the
                         // worse one.
                         Case{"sphere_radius_cap.txt", 3.1, 0.0122219696},
                         Case{"circle_2d_radius_arc.txt", 1.0, 0.00422363372},
                         // Job approximate values far off, so the fit has only its steps:
                         // full ones raise the sum and walk off to R 205033.
                         Case{"circle_2d_arc_approx.txt", 0.990104494, 0.0101259695},
                         // The same with a covariance matrix (band P): full steps walk off to
                         // R -431789.
                         Case{"circle_2d_arc_approx_cov.txt", 0.990104494, 0.0101259695},
                         // Long strips of 10-40 degrees of wide cylinders: every start but the
                         // section's circle ends on a thin cylinder inside the strip (R 0.209
                         // and 1.02, sig0apo 0.08298 and 0.488319).
                         Case{"cylinder_strip_82_points.txt", 2.15854813, 0.0156770392},
                         Case{"cylinder_strip_29_points.txt", 8.18007554, 0.0680110762}}) {
        SCOPED_TRACE(c.file);
        const std::string job = data_file(c.file);
        ASSERT_FALSE(job.empty());
        write_input(job);
        ASSERT_EQ(run(), 0);
        const std::string out = read("output.txt");
        const result_block r = parse(out);
        ASSERT_FALSE(r.values.empty()) << out;
        // Six printed digits: the optimum within rounding, never a larger sum.
        EXPECT_LE(r.sig0apo, c.sig0apo * (1 + 1e-5)) << out;
        // The sum is flat about the optimum: its radius to a small fraction of its deviation.
        EXPECT_NEAR(r.values[0], c.radius, 1e-3 * c.radius) << out;
        ASSERT_EQ(r.deviations.size(), r.values.size()) << out;
        for (double d : r.deviations) EXPECT_GE(d, 0) << out;
        EXPECT_TRUE(r.has_covariance);
    }
}

// A parameter that no row depends on leaves the normal matrix singular: the report keeps the
// parameters and says the deviations cannot be computed instead of printing the
// pseudo-inverse's figures.
TEST(SingularNormalMatrix, ReportSaysTheDeviationsCannotBeComputed) {
    const double xyz[6][3] = {{1, 2, 1}, {5, 6, -1}, {2, 4, 2}, {4, 4, -2}, {3, 3, 0}, {3, 5, 0}};
    Mat points(6, 3);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 3; ++j) points(i + 1, j + 1) = xyz[i][j];
    Vec constants, approx;
    shift_figure f(points, constants, approx, 1);
    f.solve();
    ASSERT_TRUE(f.solved);
    std::ostringstream out;
    f.report(out);
    const std::string text = out.str();
    EXPECT_NE(text.find("The normal matrix is numerically singular, the standard deviations and the "
                        "covariant matrix can't be computed."),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("And their covariant matrix is:"), std::string::npos) << text;
    const result_block r = parse(text);
    ASSERT_EQ(r.values.size(), 4u) << text;  // the parameters stay, without deviations
    EXPECT_TRUE(r.deviations.empty()) << text;
    EXPECT_NEAR(r.values[1], 3, 1e-5);
}

// A cap of 1 degree (R 3.1) under noise of 0.002, with approximate values at the nearly flat
// sphere the one-start kelmo ended at from its own start (R 2649.66, where the normal matrix is
// singular): kelmo's own starts run too and their clearly better fit is printed, with its
// deviations, and the log says that the given values did not lead to it.
TEST_F(ArcDrift, ApproximateValuesOfAWorseFitGiveWayToKelmosOwnStarts) {
    write_input(data_file("sphere_flat_cap_approx.txt"));
    ASSERT_EQ(run(), 0);
    const std::string out = read("output.txt");
    const result_block r = parse(out);
    ASSERT_EQ(r.values.size(), 4u) << out;
    EXPECT_LT(r.values[0], 1000) << out;
    EXPECT_EQ(r.deviations.size(), 4u) << out;
    EXPECT_NE(read("output_details.txt").find("The approximate values given in the job did not lead to the fit"),
              std::string::npos);
}

// 150 points draw a subset of 100 for the start; two runs in different seconds of the clock
// must still give the same files (apart from the date and the times).
TEST_F(ArcDrift, AJobOfMoreThanHundredPointsGivesTheSameOutputTwice) {
    std::ostringstream job;
    job << "sphere\n";
    for (int i = 0; i < 150; ++i) {
        const double t = 0.37 * i, s = 0.11 * i;
        const double r = 2 + 0.01 * std::sin(7.3 * i);  // a little roughness
        job << r * std::cos(t) * std::cos(s) << ' ' << r * std::sin(t) * std::cos(s) << ' '
            << r * std::sin(s) << '\n';
    }
    write_input(job.str());
    const std::regex date("Date and time of computation: [^\n]*\n");
    const std::regex ms("Computation time \\[ms\\]: [0-9]+");
    const std::regex log_ms("\n( *[0-9]+) +[0-9]+ ");
    const auto masked = [&](const std::string& text, bool log) {
        return log ? std::regex_replace(text, log_ms, "\n$1 <ms> ")
                   : std::regex_replace(std::regex_replace(text, date, "<date>\n"), ms, "<ms>");
    };
    ASSERT_EQ(run(), 0);
    const std::string first = masked(read("output.txt"), false);
    const std::string first_log = masked(read("output_details.txt"), true);
    ASSERT_NE(first.find("Number of points is: 150"), std::string::npos) << first;
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(masked(read("output.txt"), false), first);
    EXPECT_EQ(masked(read("output_details.txt"), true), first_log);
}

}  // namespace

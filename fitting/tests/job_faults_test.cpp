// Job files that once gave a wrong, not-a-number or lost result, run through the built kelmo
// in fresh temporary folders: each must end in its result or in a clear error text, and no
// output of kelmo may hold "nan" or "inf".
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "figure_factory.h"
#include "finite_output.h"
#include "kelmo_job_folder.h"
#include "open_figure.h"
#include "plane.h"

namespace fs = std::filesystem;

namespace {

using JobFaults = KelmoJobFolder;

// The numbers of the parameter lines of a result block ("value  deviation", or "value"
// without redundancy), in order.
std::vector<double> parameter_values(const std::string& output) {
    std::vector<double> values;
    const std::string marker = "(Numbers smaller than 1e-50 will be displayed as \"0\")\n";
    std::size_t at = output.find(marker);
    if (at == std::string::npos) return values;
    std::istringstream lines(output.substr(at + marker.size()));
    std::string line;
    std::getline(lines, line);  // the empty line before the list
    while (std::getline(lines, line) && !line.empty()) values.push_back(std::strtod(line.c_str(), nullptr));
    return values;
}

// "nan" or "inf" as a word (also "-nan", "inf" of "-inf"), in any case.
bool holds_non_finite(const std::string& text) {
    static const std::regex word("(^|[^A-Za-z])(nan|inf)($|[^A-Za-z])", std::regex::icase);
    return std::regex_search(text, word);
}

mode_t current_umask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

std::string error_text(const char* where, const std::string& description, const char* keyword) {
    return std::string("\n\nKelmo exception was called from (class::method): ") + where +
           "\nThe desctription of exception: " + description +
           "\nHas been called for figure: " + keyword + "\n";
}

// A noise-free plane block of n points with a diagonal covariance whose coordinate
// `zero_at` has variance 0.
std::string plane_with_zero_variance(int n, int zero_at) {
    std::ostringstream job;
    job << "plane cm\n";
    for (int i = 0; i < n; ++i) {
        const double x = i % 100, y = i / 100;
        job << x << ' ' << y << ' ' << 3 + 0.5 * x - 0.2 * y << '\n';
    }
    job << "matrix " << 3 * n << " 0\n";
    for (int k = 1; k <= 3 * n; ++k) job << (k == zero_at ? "0" : "1e-6") << '\n';
    return job.str();
}

std::string points_job(const char* keyword, const std::vector<std::vector<double>>& points,
                       const char* tail = "") {
    std::ostringstream job;
    job << std::setprecision(17) << keyword;
    for (const auto& p : points)
        for (double v : p) job << ' ' << v;
    job << ' ' << tail << '\n';
    return job.str();
}

// Twelve points of the circle of radius 3 about (0, 0, 1) in the plane z = 1: they lie on
// the spheres of radius 5 about (0, 0, 1 +- 4).
std::vector<std::vector<double>> circle_in_plane() {
    std::vector<std::vector<double>> points;
    for (int k = 0; k < 12; ++k) points.push_back({3 * std::cos(0.5 * k), 3 * std::sin(0.5 * k), 1});
    return points;
}

// Sixteen points of a cone of apex angle psi (radius 2 at z = 0, axis the z axis) between
// z = 0 and z = 1.5.
std::vector<std::vector<double>> cone_points(double psi) {
    std::vector<std::vector<double>> points;
    for (int k = 0; k < 16; ++k) {
        const double z = 0.1 * k, r = 2 - z * std::tan(psi / 2), a = 2.4 * k;
        points.push_back({r * std::cos(a), r * std::sin(a), z});
    }
    return points;
}

TEST_F(JobFaults, EachJobEndsInItsResultOrAClearErrorText) {
    struct Case {
        const char* what;
        std::string job;
        std::string expected_error;                          // the whole output.txt, or
        std::function<void(const std::vector<double>&)> fit = {};  // checks of the fitted values
        const char* expected_line = "";                      // and a line of the block
    };
    const std::string not_positive_definite =
        "The covariance matrix isn't positive definite (its decomposition fails at coordinate ";
    const Case cases[] = {
        {"a covariance with off-diagonals twice the variances is refused",
         "plane cm 0 0 0  1 0 0  0 1 0  1 1 0.01\nmatrix 12 1\n"
         "1e-4 2e-4\n1e-4 2e-4\n1e-4 2e-4\n1e-4 2e-4\n1e-4 2e-4\n1e-4 2e-4\n"
         "1e-4 2e-4\n1e-4 2e-4\n1e-4 2e-4\n1e-4 2e-4\n1e-4 2e-4\n1e-4\n",
         error_text("read_figure_block", not_positive_definite + "2)", "plane")},
        {"a covariance with one zero variance is refused", plane_with_zero_variance(500, 8),
         error_text("read_figure_block", not_positive_definite + "8)", "plane")},
        {"a zero variance among 30,000 coordinates is refused without the dense route",
         plane_with_zero_variance(10000, 29999),
         error_text("read_figure_block", not_positive_definite + "29999)", "plane")},
        {"a plane through only two distinct points has no unique plane",
         points_job("plane", {{4.925, 3.599, -3.791}, {-1.673, 2.215, 2.112}, {4.925, 3.599, -3.791},
                              {-1.673, 2.215, 2.112}, {4.925, 3.599, -3.791}, {-1.673, 2.215, 2.112}}),
         error_text("plane::check_configuration",
                    "The points are in unsuitable configuration (they lie on one line)", "plane")},
        {"ten collinear points have no circle",
         "circle_2d 0 1 1 3 2 5 3 7 4 9 5 11 6 13 7 15 8 17 9 19\n",
         error_text("circle_2d::check_configuration",
                    "The points are in unsuitable configuration (they lie on one line)", "circle_2d")},
        {"three collinear points have no circle either",
         "circle_2d 0 0 1 1 2 2\n",
         error_text("circle_2d::check_configuration",
                    "There is only necessary number of points in unsuitable configuration", "circle_2d")},
        {"collinear points have no circle in space",
         points_job("circle_3d", {{0, 1, 0}, {1, 3, -1}, {2, 5, -2}, {3, 7, -3}, {4, 9, -4}, {5, 11, -5},
                                  {6, 13, -6}, {7, 15, -7}}),
         error_text("circle_3d::check_configuration",
                    "The points are in unsuitable configuration (they lie on one line)", "circle_3d")},
        {"coplanar points have no unique sphere", points_job("sphere", circle_in_plane()),
         error_text("sphere::check_configuration",
                    "The points are in unsuitable configuration (they lie in one plane)", "sphere")},
        {"collinear points lie on a ring of spheres of one radius",
         points_job("sphere_radius", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {5, 5, 5}}, "constants 10"),
         error_text("sphere_radius::check_configuration",
                    "The points are in unsuitable configuration (they lie on one line)", "sphere_radius")},
        {"a sphere of fixed radius through coplanar points is one of its two mirror images",
         points_job("sphere_radius", circle_in_plane(), "constants 5"), "",
         [](const std::vector<double>& x) {
             ASSERT_EQ(x.size(), 4u);
             EXPECT_NEAR(x[0], 5, 1e-6);
             EXPECT_NEAR(x[1], 0, 1e-6);
             EXPECT_NEAR(x[2], 0, 1e-6);
             EXPECT_NEAR(std::fabs(x[3] - 1), 4, 1e-6);
         }},
        {"a circle of fixed radius through two points repeated is one of its two mirror images",
         "circle_2d_radius 0 0 6 0 0 0 6 0 0 0 6 0 constants 5\n", "",
         [](const std::vector<double>& x) {
             ASSERT_EQ(x.size(), 3u);
             EXPECT_NEAR(x[0], 5, 1e-6);
             EXPECT_NEAR(x[1], 3, 1e-6);
             EXPECT_NEAR(std::fabs(x[2]), 4, 1e-6);
         }},
        // Heights 0.01, -0.02, 0.03, 0: only D is free, so the redundancy is 3, and
        // sig0apo = sqrt(sum of squared deviations from the mean / 3) (numpy: 0.0208167).
        {"a plane of a given normal divides by its true redundancy",
         "plane_normal_to_vector 0 0 0.01 1 0 -0.02 0 1 0.03 1 1 0 constants 0 0 1\n", "",
         [](const std::vector<double>& x) {
             ASSERT_EQ(x.size(), 7u);
             EXPECT_NEAR(x[3], -0.005, 1e-9);
         },
         "Mean standard error (a posteriori) sig0apo: 0.0208167"},
        // Seen from above the points scatter symmetrically about the line y = 2.
        {"a vertical plane through points of one horizontal plane is their line seen from above",
         "plane_vertical 0 2.1 1 1 1.9 1 2 2 1 3 1.9 1 4 2.1 1\n", "",
         [](const std::vector<double>& x) {
             ASSERT_EQ(x.size(), 7u);
             EXPECT_NEAR(x[0], 0, 1e-6);
             EXPECT_NEAR(x[1], 1, 1e-6);
             EXPECT_NEAR(x[2], 0, 1e-6);
             EXPECT_NEAR(x[3], -2, 1e-6);
         }},
        // The rest of a block with a number beyond the range is read as its own: the next
        // block reads as it stands, nothing is read as a keyword on the way.
        {"a coordinate beyond the range of numbers is an error of its block",
         "plane 0 0 0 1 0 0 0 1 0 1 1 0.01 2 2 0 1e309 3 3 4 4 4\n",
         error_text("read_figure_block",
                    "The coordinate 1e309 of point 6 is beyond the range of 64-bit reals", "plane")},
        {"a negative one too, and only the first is named",
         "plane 0 0 0 1 0 0 0 1 0 1 1 -1E+400 2 2 0 1e309 3 3\nplane 0 0 0 1 0 0\n",
         error_text("read_figure_block",
                    "The coordinate -1E+400 of point 4 is beyond the range of 64-bit reals", "plane") +
             error_text("kelmo_base::solve", "There is no enough points to create the asked figure",
                        "plane")},
        {"a constant beyond the range of numbers",
         "sphere_radius 1 0 0 0 1 0 -1 0 0 0 0 1 constants 1e400\n",
         error_text("read_figure_block",
                    "Element 1 of the constants (1e400) is beyond the range of 64-bit reals",
                    "sphere_radius")},
        {"an approximate value beyond the range of numbers",
         "sphere approx 1 0 0 0 1 0 -1 0 0 0 0 1 0 0 -1 values 1 0 9e999 0\n",
         error_text("read_figure_block",
                    "Element 3 of the approximate values (9e999) is beyond the range of 64-bit reals",
                    "sphere")},
        // A point whose coordinates were lost (written as NAN INF) is no end of the points:
        // fitting the points before it would pass a part of the cloud off as the whole.
        {"a coordinate that isn't a finite number is an error of its block",
         "plane 0 0 0 1 0 0 0 1 0 1 1 0.01 NAN INF 0.9048 2 2 0 3 3 0.5\nplane 0 0 0 1 0 0\n",
         error_text("read_figure_block", "The x coordinate of point 5 isn't a finite number", "plane") +
             error_text("kelmo_base::solve", "There is no enough points to create the asked figure",
                        "plane")},
        {"any spelling of infinity, and the first unusable number is named",
         "circle_2d 1 0 0 1 -1 -Infinity 1e999 0 0 -1\n",
         error_text("read_figure_block", "The y coordinate of point 3 isn't a finite number",
                    "circle_2d")},
        {"a constant that isn't a finite number",
         "sphere_radius 1 0 0 0 1 0 -1 0 0 0 0 1 constants inf\n",
         error_text("read_figure_block", "Element 1 of the constants isn't a finite number",
                    "sphere_radius")},
        {"an approximate value that isn't a finite number",
         "sphere approx 1 0 0 0 1 0 -1 0 0 0 0 1 0 0 -1 values 1 0 -nan 0\n",
         error_text("read_figure_block",
                    "Element 3 of the approximate values isn't a finite number", "sphere")},
        {"a fixed radius of a sphere below 0", "sphere_radius 1 0 0 0 1 0 -1 0 0 0 0 1 constants -5\n",
         error_text("create_figure", "The fixed radius (-5) must be greater than 0", "sphere_radius")},
        {"a fixed radius of a circle below 0", "circle_2d_radius 1 0 0 1 -1 0 0 -1 constants -5\n",
         error_text("create_figure", "The fixed radius (-5) must be greater than 0", "circle_2d_radius")},
        {"a fixed radius of a cylinder of 0",
         points_job("cylinder_radius", cone_points(0), "constants 0"),
         error_text("create_figure", "The fixed radius (0) must be greater than 0", "cylinder_radius")},
        {"a fixed apex angle beyond pi", points_job("cone_angle", cone_points(0.6), "constants 7"),
         error_text("create_figure", "The fixed apex angle (7 rad) must lie between -pi and pi",
                    "cone_angle")},
        {"a fixed apex angle of pi is a plane",
         points_job("cone_angle", cone_points(0.6), "constants -3.141592653589793"),
         error_text("create_figure",
                    "The fixed apex angle (-3.141592653589793 rad) must lie between -pi and pi",
                    "cone_angle")},
        {"a negative apex angle is the same cone opened the other way",
         points_job("cone_angle", cone_points(0.6), "constants -0.6"), "",
         [](const std::vector<double>& x) {
             ASSERT_EQ(x.size(), 7u);
             EXPECT_NEAR(x[0], -0.6, 1e-6);
             // R at the height of the centroid, z = 0.75.
             EXPECT_NEAR(x[1], 2 - 0.75 * std::tan(0.3), 1e-5);
         }},
        {"an apex angle of 0 is the cylinder", points_job("cone_angle", cone_points(0), "constants 0"), "",
         [](const std::vector<double>& x) {
             ASSERT_EQ(x.size(), 7u);
             EXPECT_NEAR(x[0], 0, 1e-6);
             EXPECT_NEAR(x[1], 2, 1e-6);
         }},
        {"a given normal as short as 1e-200 still has its direction",
         "plane_normal_to_vector 0 0 4 1 0 4.01 0 1 3.99 constants 0 0 1e-200\n", "",
         [](const std::vector<double>& x) {
             ASSERT_EQ(x.size(), 7u);
             EXPECT_NEAR(x[2], 1, 1e-9);
             EXPECT_NEAR(x[3], -4, 1e-9);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_input(c.job);
        EXPECT_EQ(run(), 0);
        const std::string output = read("output.txt");
        if (!c.expected_error.empty()) {
            EXPECT_EQ(output, c.expected_error);
        } else {
            EXPECT_EQ(output.find("Kelmo exception"), std::string::npos) << output;
            c.fit(parameter_values(output));
            EXPECT_NE(output.find(c.expected_line), std::string::npos) << output;
        }
        EXPECT_FALSE(holds_non_finite(output)) << output;
        EXPECT_FALSE(holds_non_finite(read("output_details.txt")));
        EXPECT_EQ(read("console.txt"), "");
    }
}

// Sets on which a figure has no unique fit end in the unsuitable-configuration text before
// any iteration, where they once printed an arbitrary line, a cylinder of radius 1e-17, a
// bare SVD failure, or one of the infinitely many cones or elliptic cylinders over a curve
// in one plane.
TEST_F(JobFaults, SetsWithoutAUniqueFigureAreRefused) {
    const std::vector<std::vector<double>> on_a_line = {{0, 1, 0}, {1, 3, -1}, {2, 5, -2}, {3, 7, -3},
                                                        {4, 9, -4}, {5, 11, -5}, {6, 13, -6}, {7, 15, -7},
                                                        {8, 17, -8}, {9, 19, -9}};
    std::vector<std::vector<double>> on_an_ellipse;
    for (int k = 0; k < 16; ++k) on_an_ellipse.push_back({1.5 * std::cos(0.4 * k), std::sin(0.4 * k), 2});
    const std::string one_line = "The points are in unsuitable configuration (they lie on one line)";
    const std::string one_plane = "The points are in unsuitable configuration (they lie in one plane)";
    struct Case {
        const char* keyword;
        std::string job;
        std::string description;
    };
    const Case cases[] = {
        {"line_2d", "line_2d 1 2 1 2 1 2 1 2\n",
         "The points are in unsuitable configuration (they are one point)"},
        {"line_3d", "line_3d 5 5 5 5 5 5 5 5 5 5 5 5\n",
         "There is only necessary number of points in unsuitable configuration"},
        {"cylinder", points_job("cylinder", on_a_line), one_line},
        {"cylinder_radius", points_job("cylinder_radius", on_a_line, "constants 2"), one_line},
        {"cone", points_job("cone", on_a_line), one_line},
        {"cone_angle", points_job("cone_angle", on_a_line, "constants 0.5"), one_line},
        {"cylinder_e", points_job("cylinder_e", on_a_line), one_line},
        {"torus", points_job("torus", on_a_line), one_line},
        {"cone", points_job("cone", on_an_ellipse), one_plane},
        {"cone_angle", points_job("cone_angle", on_an_ellipse, "constants 0.5"), one_plane},
        {"cylinder_e", points_job("cylinder_e", on_an_ellipse), one_plane},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        write_input(c.job);
        EXPECT_EQ(run(), 0);
        // cylinder_radius and cone_angle inherit the check of their free figure.
        const std::string owner = c.keyword == std::string("cylinder_radius") ? "cylinder"
                                  : c.keyword == std::string("cone_angle")    ? "cone"
                                                                              : c.keyword;
        EXPECT_EQ(read("output.txt"),
                  error_text((owner + "::check_configuration").c_str(), c.description, c.keyword));
    }
}

// Exactly three points: whether they fit must not depend on the order in which they come,
// and a thin triangle (the third point 1/200 of the base off its line) is a plane, only
// collinearity within rounding is refused.
TEST_F(JobFaults, ThreePointPlaneIsJudgedAlikeInEveryOrder) {
    const std::vector<std::vector<double>> thin = {{0, 0, 0}, {100, 0, 0}, {50, 0.5, 0}};
    const std::vector<std::vector<double>> flat = {{0, 0, 0}, {100, 0, 0}, {50, 5e-11, 0}};
    int order[] = {0, 1, 2};
    do {
        SCOPED_TRACE(testing::Message() << "order " << order[0] << order[1] << order[2]);
        write_input(points_job("plane", {thin[order[0]], thin[order[1]], thin[order[2]]}));
        EXPECT_EQ(run(), 0);
        const std::string output = read("output.txt");
        EXPECT_EQ(output.find("Kelmo exception"), std::string::npos) << output;
        const std::vector<double> x = parameter_values(output);
        ASSERT_EQ(x.size(), 7u) << output;
        EXPECT_NEAR(x[0], 0, 1e-12);
        EXPECT_NEAR(x[1], 0, 1e-12);
        EXPECT_NEAR(x[2], 1, 1e-12);
        EXPECT_NEAR(x[3], 0, 1e-12);

        write_input(points_job("plane", {flat[order[0]], flat[order[1]], flat[order[2]]}));
        EXPECT_EQ(run(), 0);
        EXPECT_EQ(read("output.txt"),
                  error_text("plane::check_configuration",
                             "There is only necessary number of points in unsuitable configuration",
                             "plane"));
    } while (std::next_permutation(std::begin(order), std::end(order)));
}

TEST_F(JobFaults, ResultsThatCannotBeWrittenAreNeverLostSilently) {
    const std::string job = "plane 0 0 0 1 0 0 0 1 0 1 1 0.01\nplane 0 0 1 1 0 1 0 1 1 1 1 1.01\n"
                            "plane 0 0 2 1 0 2 0 1 2 1 1 2.01\n";

    // A folder in the way of output.txt: nothing is fitted, the folder stays, and the
    // iteration log of the run before stays rather than telling of results that went nowhere.
    fs::create_directory(dir / "output.txt");
    std::ofstream(dir / "output_details.txt") << "old log";
    write_input(job);
    EXPECT_EQ(run(), 2);
    EXPECT_TRUE(fs::is_directory(dir / "output.txt"));
    EXPECT_EQ(read("console.txt"), "kelmo: the results can't be written: output.txt is a folder\n");
    EXPECT_EQ(read("output_details.txt"), "old log");

    // A full disk (files limited to 1000 bytes, SIGXFSZ not ignored by the caller): the old
    // output.txt and the old log stay whole, no temporary file is left, and the failed file is
    // named with the system's reason.
    fs::remove(dir / "output.txt");
    std::ofstream(dir / "output.txt") << "old result";
    std::ofstream(dir / "output_details.txt") << "old log";
    EXPECT_EQ(run(nullptr, 1000), 2);
    EXPECT_EQ(read("output.txt"), "old result");
    EXPECT_EQ(read("output_details.txt"), "old log");
    EXPECT_EQ(read("console.txt"), "kelmo: the results couldn't be written: writing output.txt failed: File too large\n");
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir)) ++files, (void)entry;
    EXPECT_EQ(files, 4);  // input, output, log, console

    // With room, the same job replaces the old results.
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(read("output.txt").rfind("-----", 0), 0u);
    EXPECT_EQ(read("console.txt"), "");
}

// A job file that can't be read is no empty job: it is said with the system's reason, and
// kelmo ends with status 2 as for results that can't be written. No job ran, so the results
// of the last one stay as they were.
TEST_F(JobFaults, AJobFileThatCannotBeReadIsSaid) {
    const std::string job = "plane 0 0 0 1 0 0 0 1 0 1 1 0.01\n";
    struct Case {
        const char* what;
        std::function<void()> prepare;
        const char* reason;
        bool needs_permission_bits = false;
    };
    const Case cases[] = {
        {"no job file", [] {}, "No such file or directory"},
        {"a link to no file", [&] { fs::create_symlink("missing.txt", dir / "input.txt"); },
         "No such file or directory"},
        {"a folder", [&] { fs::create_directory(dir / "input.txt"); }, "it is a folder"},
        {"a FIFO, which would block for ever",
         [&] { ASSERT_EQ(mkfifo((dir / "input.txt").c_str(), 0644), 0); }, "it is a FIFO"},
        {"a device", [&] { fs::create_symlink("/dev/null", dir / "input.txt"); }, "it is a device"},
        // The kernel refuses every read of this file at offset 0.
        {"a read error", [&] { fs::create_symlink("/proc/self/mem", dir / "input.txt"); },
         "Input/output error"},
        {"a file its owner may not read",
         [&] {
             write_input(job);
             fs::permissions(dir / "input.txt", fs::perms::none);
         },
         "Permission denied", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The superuser reads whatever the permission bits say.
        if (c.needs_permission_bits && geteuid() == 0) continue;
        fs::remove_all(dir / "input.txt");
        std::ofstream(dir / "output.txt") << "old result";
        std::ofstream(dir / "output_details.txt") << "old log";
        c.prepare();
        EXPECT_EQ(run(nullptr, -1, 10), 2);
        EXPECT_EQ(read("console.txt"), std::string("kelmo: input.txt can't be read: ") + c.reason + "\n");
        EXPECT_EQ(read("output.txt"), "old result");
        EXPECT_EQ(read("output_details.txt"), "old log");
    }
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir)) ++files, (void)entry;
    EXPECT_LE(files, 4);  // input, output, log, console: no temporary file
}

// Kelmo writes only regular files, and none that their user made read-only (also when it
// runs as the superuser, whom open() lets write them): anything else in the way is refused
// at once, before either file is touched, and stays as it was.
TEST_F(JobFaults, OnlyWritableRegularFilesAreWritten) {
    const auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::mask; };
    const auto read_only = [](const fs::path& p, const char* text) {
        std::ofstream(p) << text;
        fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    };
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::string console;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"a FIFO as the iteration log would block for ever",
         [&] { ASSERT_EQ(mkfifo((dir / "output_details.txt").c_str(), 0644), 0); },
         "output_details.txt is a FIFO",
         [&] { EXPECT_TRUE(fs::is_fifo(dir / "output_details.txt")); }},
        {"a FIFO as the results",
         [&] { ASSERT_EQ(mkfifo((dir / "output.txt").c_str(), 0644), 0); },
         "output.txt is a FIFO",
         [&] { EXPECT_TRUE(fs::is_fifo(dir / "output.txt")); }},
        {"a device as the results", [&] { fs::create_symlink("/dev/null", dir / "output.txt"); },
         "output.txt is a device", [&] { EXPECT_TRUE(fs::is_symlink(dir / "output.txt")); }},
        {"read-only results", [&] { read_only(dir / "output.txt", "old result"); },
         "output.txt: Permission denied",
         [&] {
             EXPECT_EQ(read("output.txt"), "old result");
             EXPECT_EQ(mode(dir / "output.txt"), fs::perms(0444));
         }},
        {"a link to read-only results",
         [&] {
             read_only(dir / "kept.txt", "old result");
             fs::create_symlink("kept.txt", dir / "output.txt");
         },
         "output.txt: Permission denied",
         [&] {
             EXPECT_TRUE(fs::is_symlink(dir / "output.txt"));
             EXPECT_EQ(read("kept.txt"), "old result");
             EXPECT_EQ(mode(dir / "kept.txt"), fs::perms(0444));
         }},
        {"a read-only iteration log", [&] { read_only(dir / "output_details.txt", "old log"); },
         "output_details.txt: Permission denied",
         [&] {
             EXPECT_EQ(read("output_details.txt"), "old log");
             EXPECT_EQ(mode(dir / "output_details.txt"), fs::perms(0444));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"output.txt", "output_details.txt", "kept.txt"}) fs::remove(dir / name);
        c.prepare();
        write_input("plane 0 0 0 1 0 0 0 1 0 1 1 0.01\n");
        // A regression would block on the FIFO: ten seconds, then the run counts as failed.
        EXPECT_EQ(run(nullptr, -1, 10), 2);
        EXPECT_EQ(read("console.txt"), "kelmo: the results can't be written: " + c.console + "\n");
        c.check();
    }
}

// An ordinary replace keeps what its user chose: the file's mode, and a link with the
// linked file replaced.
TEST_F(JobFaults, AReplacedResultKeepsItsModeAndItsLink) {
    std::ofstream(dir / "output.txt") << "old result";
    fs::permissions(dir / "output.txt", fs::perms::owner_read | fs::perms::owner_write);
    std::ofstream(dir / "linked_log.txt") << "old log";
    fs::create_symlink("linked_log.txt", dir / "output_details.txt");
    write_input("plane 0 0 0 1 0 0 0 1 0 1 1 0.01\n");
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(read("output.txt").rfind("-----", 0), 0u);
    EXPECT_EQ(fs::status(dir / "output.txt").permissions() & fs::perms::mask, fs::perms(0600));
    EXPECT_TRUE(fs::is_symlink(dir / "output_details.txt"));
    EXPECT_EQ(read("linked_log.txt").rfind("\n-----", 0), 0u);

    // A link as the results stays a link; the file it names gets them.
    fs::remove(dir / "output.txt");
    std::ofstream(dir / "linked_result.txt") << "old result";
    fs::create_symlink("linked_result.txt", dir / "output.txt");
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(fs::is_symlink(dir / "output.txt"));
    EXPECT_EQ(read("linked_result.txt").rfind("-----", 0), 0u);
    EXPECT_EQ(read("console.txt"), "");

    // A link to a file that does not exist yet stays a link too: the file is created, an
    // ordinary one, beside the link or in the folder the link names.
    fs::create_directory(dir / "results");
    for (const char* linked : {"new_result.txt", "results/new_result.txt"}) {
        SCOPED_TRACE(linked);
        fs::remove(dir / "output.txt");
        fs::create_symlink(linked, dir / "output.txt");
        EXPECT_EQ(run(), 0);
        EXPECT_TRUE(fs::is_symlink(dir / "output.txt"));
        EXPECT_EQ(read(linked).rfind("-----", 0), 0u);
        EXPECT_EQ(fs::status(dir / linked).permissions() & fs::perms::mask, fs::perms(0666 & ~current_umask()));
        EXPECT_EQ(read("console.txt"), "");
    }
}

// A report is synced to the disk before it takes the old one's place, or after a power loss
// the old name could hold an empty file. A failed sync is a failed write: the old report
// stays and the failure is said.
TEST_F(JobFaults, AReportThatCannotBeSyncedLeavesTheOldOne) {
#ifndef FAILING_FSYNC_LIBRARY
    GTEST_SKIP() << "the library that makes fsync fail is not built";
#else
    std::ofstream(dir / "output.txt") << "old result";
    std::ofstream(dir / "output_details.txt") << "old log";
    write_input("plane 0 0 0 1 0 0 0 1 0 1 1 0.01\n");
    preload = FAILING_FSYNC_LIBRARY;
    EXPECT_EQ(run(), 2);
    EXPECT_EQ(read("output.txt"), "old result");
    EXPECT_EQ(read("output_details.txt"), "old log");
    EXPECT_EQ(read("console.txt"),
              "kelmo: the results couldn't be written: writing output.txt failed: Input/output error\n");
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir)) ++files, (void)entry;
    EXPECT_EQ(files, 4);  // input, output, log, console: no temporary file
#endif
}

TEST(FiniteOutput, ValuesThatAreNotFiniteNeverReachAReport) {
    // The facet: a word in the field's width, counted.
    long count = 0;
    std::ostringstream log;
    guard_finite_output(log, &count);
    log << std::setw(12) << std::nan("") << '|' << -HUGE_VAL << '|' << 1.5;
    EXPECT_EQ(log.str(), "   undefined|undefined|1.5");
    EXPECT_EQ(count, 2);

    // A solved figure whose covariance went bad writes nothing and fails with a text.
    Mat points(4, 3);
    const double xyz[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0.01}};
    for (int i = 1; i <= 4; ++i)
        for (int k = 1; k <= 3; ++k) points(i, k) = xyz[i - 1][k - 1];
    Vec constants, approx;
    // Open, so that the test can spoil its covariance after the solve.
    auto figure = std::make_unique<open_figure<plane>>(points, constants, approx);
    figure->solve();
    std::ostringstream good;
    figure->report(good);
    EXPECT_FALSE(holds_non_finite(good.str()));
    figure->Cxx(5, 5) = -std::nan("");
    std::ostringstream bad;
    try {
        figure->report(bad);
        ADD_FAILURE() << "no exception";
    } catch (const ke_exception& e) {
        EXPECT_EQ(e.where, "kelmo_base::report");
        EXPECT_EQ(e.description, "The solution holds a value that isn't a finite number, it can't be used");
    }
    EXPECT_EQ(bad.str(), "");
}

}  // namespace

// Black-box tests of the built kelmo: it runs in a fresh temporary folder as its current
// directory, with no arguments, and is judged by output.txt and its exit status.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>

#include "figure_factory.h"
#include "kelmo_job_folder.h"

namespace fs = std::filesystem;

namespace {

using Kelmo = KelmoJobFolder;

#define NEEDS_FIGURE(keyword)                                                       \
    if (find_figure_kind(keyword) == nullptr) GTEST_SKIP() << keyword " not built yet"

// A job file that can't be read is no empty job: see job_faults_test.
TEST_F(Kelmo, EmptyJobGivesEmptyFiles) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"empty input.txt", [&] { write_input(""); }},
        {"only blanks", [&] { write_input(" \r\n\t\n"); }},
    };
    for (const Case& c : cases) {
        c.prepare();
        EXPECT_EQ(run(), 0) << c.name;
        EXPECT_TRUE(fs::is_regular_file(dir / "output.txt")) << c.name;
        EXPECT_EQ(read("output.txt"), "") << c.name;
        EXPECT_TRUE(fs::is_regular_file(dir / "output_details.txt")) << c.name;
        EXPECT_EQ(read("console.txt"), "") << c.name;
    }
}

TEST_F(Kelmo, UnknownKeywordEndsTheRun) {
    write_input("bogus 1 2 3 4 5 6\n");
    EXPECT_EQ(run("ignored arguments"), 0);
    EXPECT_EQ(read("output.txt"), "\nUnknown figure");
    EXPECT_EQ(read("console.txt"), "");
}

TEST_F(Kelmo, OutputFilesAreEmptiedAtStart) {
    std::ofstream(dir / "output.txt") << "old result";
    std::ofstream(dir / "output_details.txt") << "old log";
    write_input("");
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(read("output.txt"), "");
    EXPECT_EQ(read("output_details.txt"), "");
}

const std::string ke_head = "\n\nKelmo exception was called from (class::method): ";

TEST_F(Kelmo, TooFewPoints) {
    NEEDS_FIGURE("plane");
    write_input("plane\n0 0 0\n1 0 0\n");
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(read("output.txt"),
              ke_head + "kelmo_base::solve\nThe desctription of exception: There is no enough "
                        "points to create the asked figure\nHas been called for figure: plane\n");
}

TEST_F(Kelmo, WrongNumberOfApproximateValues) {
    NEEDS_FIGURE("sphere");
    write_input("sphere approx 1 0 0 0 1 0 0 0 1 -1 0 0 0 -1 0 values 1 0 0\n");
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(read("output.txt"),
              ke_head + "kelmo_base::solve\nThe desctription of exception: The number of "
                        "approximate values isn't correct\nHas been called for figure: sphere\n");
}

TEST_F(Kelmo, TooFewConstantsAreRefusedBeforeTheFigureIsBuilt) {
    NEEDS_FIGURE("sphere_radius");
    write_input("sphere_radius 1 0 0 0 1 0 0 0 1 -1 0 0\n");
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(read("output.txt"),
              ke_head + "create_figure\nThe desctription of exception: There are not enough "
                        "constants for the asked figure (1 needed, 0 given)\nHas been called for "
                        "figure: sphere_radius\n");
}

TEST_F(Kelmo, ABlockFollowedByAnUnknownOne) {
    NEEDS_FIGURE("sphere");
    // 13 numbers: four points, the 13th is read as the next keyword.
    write_input("sphere 2 0 0  0 2 0  0 0 2  -2 0 0  7\n");
    EXPECT_EQ(run(), 0);
    const std::string out = read("output.txt");
    EXPECT_EQ(out.substr(0, 108), std::string(108, '-'));
    EXPECT_NE(out.find("\nNumber of points is: 4"), std::string::npos) << out;
    const std::string tail = "\n\n\nUnknown figure";
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out;
}

TEST_F(Kelmo, PlaneVariantsStartFromANestedFitOfTheirOwnKeyword) {
    NEEDS_FIGURE("plane_horizontal");
    // 101 points: the approximate values come from a nested plane_horizontal fit on 100 of
    // them (the variants get nested fits of their own keyword, like the free figures).
    std::string job = "plane_horizontal\n";
    for (int i = 0; i < 101; ++i)
        job += std::to_string(i % 11) + " " + std::to_string(i / 11) + " " +
               std::to_string(2 + 0.001 * ((i * 7) % 5 - 2)) + "\n";
    write_input(job);
    EXPECT_EQ(run(), 0);
    const std::string out = read("output.txt");
    EXPECT_EQ(out.find("Kelmo exception"), std::string::npos) << out;
    EXPECT_NE(out.find("\nNumber of points is: 101"), std::string::npos) << out;
    const std::string log = read("output_details.txt");
    const auto first = log.find("\nplane_horizontal");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(log.find("\nplane_horizontal", first + 1), std::string::npos) << log;
}

TEST_F(Kelmo, OutOfMemoryEndsWithStatusThreeAndSaysSo) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
    std::string job = "plane\n";
    job.reserve(32'000'000);
    for (int i = 0; i < 1'500'000; ++i) job += "0.1234 0.5678 0.9012\n";
    write_input(job);
    // 120 MB of address space: the points do not fit, the allocation throws, and the
    // exception that escapes the main routine ends the program with 3, not with an abort.
    const std::string command = "cd '" + dir.string() + "' && ulimit -v 120000 && '" TEST_BIN_DIR
                                "/kelmo' >console.txt 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    // The caller learns why, and of how many points: they are counted without being read.
    EXPECT_EQ(read("console.txt"), "kelmo: the job does not fit in memory: the block plane has 1500000 points\n");
}

// Whole files against golden copies, with the date line and the millisecond figures masked.
std::string report_masked(std::string text) {
    text = std::regex_replace(text, std::regex("Date and time of computation: [^\n]*\n"),
                              "Date and time of computation: <date>\n");
    return std::regex_replace(text, std::regex("Computation time \\[ms\\]: [0-9]+"),
                              "Computation time [ms]: <ms>");
}

std::string masked(std::string text) {
    text = report_masked(text);
    // The time column of the iteration log (the second field of each table row).
    text = std::regex_replace(text, std::regex("(\n[ 0-9]{3} ) *[0-9]+ "), "$1<ms> ");
    return text;
}

std::string golden(const std::string& name) {
    std::ifstream in(std::string(TEST_DATA_DIR) + "/golden/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(Kelmo, ShortCylinderFindsItsTrueAxis) {
    NEEDS_FIGURE("cylinder");
    // A noise-free cylinder of radius 1 and length 2 about the axis through (1, 2, 3) along
    // (2, 2, 1) / 3: its points' long direction lies across the axis, so the start from a
    // line alone found a wrong cylinder.
    const double r2 = std::sqrt(2.0);
    const double d[3] = {2.0 / 3, 2.0 / 3, 1.0 / 3}, e1[3] = {1 / r2, -1 / r2, 0},
                 e2[3] = {1 / (3 * r2), 1 / (3 * r2), -4 / (3 * r2)};
    std::ostringstream job;
    job.precision(17);
    job << "cylinder\n";
    for (int k = 0; k < 40; ++k) {
        const double t = k * 2.399963229728653, h = -1 + 2 * std::fmod(k * 0.618033988749895, 1.0);
        for (int j = 0; j < 3; ++j)
            job << (j + 1) + h * d[j] + std::cos(t) * e1[j] + std::sin(t) * e2[j] << (j == 2 ? "\n" : " ");
    }
    write_input(job.str());
    ASSERT_EQ(run(), 0);
    const std::string out = read("output.txt");
    // R is the first number after the note on small numbers.
    const std::size_t at = out.find("displayed as \"0\")\n");
    ASSERT_NE(at, std::string::npos) << out;
    double radius = 0;
    std::istringstream(out.substr(at + 18)) >> radius;
    EXPECT_NEAR(radius, 1.0, 1e-6) << out;  // printed with 6 digits
    std::smatch axis;
    ASSERT_TRUE(std::regex_search(out, axis, std::regex("axis is: \\s*3 1\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)")))
        << out;
    double dot = 0;
    for (int j = 0; j < 3; ++j) dot += std::stod(axis[j + 1]) * d[j];
    EXPECT_NEAR(std::fabs(dot), 1.0, 1e-5);
    EXPECT_NE(read("output_details.txt").find("Kept start "), std::string::npos);
}

TEST_F(Kelmo, GoldenSphereRun) {
    NEEDS_FIGURE("sphere");
    if (!fs::is_regular_file(std::string(TEST_DATA_DIR) + "/golden/sphere_output.txt"))
        GTEST_SKIP() << "no golden files yet";
    write_input(golden("sphere_input.txt"));
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(masked(read("output.txt")), golden("sphere_output.txt"));
    EXPECT_EQ(masked(read("output_details.txt")), golden("sphere_output_details.txt"));
}

// Ordinary jobs print what they printed before the harder shapes got their extra starts:
// every keyword at the origin and near (1e6, 1e6, 100) (noise 0.1-1 %, 20-100 points), a cone
// whose nested circle once failed, a torus whose later starts reach the same torus with the
// normal turned over. The reports were written by the one-start program.
TEST_F(Kelmo, OrdinaryJobsKeepTheirReports) {
    for (const char* job : {"ordinary_keywords_origin", "ordinary_keywords_far", "ordinary_cone",
                            "ordinary_torus"}) {
        SCOPED_TRACE(job);
        write_input(golden(std::string(job) + "_input.txt"));
        EXPECT_EQ(run(), 0);
        EXPECT_EQ(report_masked(read("output.txt")), golden(std::string(job) + "_output.txt"));
    }
}

}  // namespace

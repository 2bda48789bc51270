// The job-file reader and the main routine (in process, with the tests' own figures).
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <functional>
#include <random>
#include <regex>
#include <sstream>

#include "figure_factory.h"
#include "fit_test_support.h"
#include "job_file.h"
#include "test_figures.h"

namespace {

// A line of 108 dashes. The expected texts below put it before each figure's heading, both in the
// result block and in the log.
const std::string separator(108, '-');

// ---- tokens and numbers -----------------------------------------------------------------

TEST(JobReader, NumbersInTheClassicNotationEndAtTheFirstNonNumber) {
    // Spaces, a tab and a CRLF all separate tokens here. "7." reads as 7 and "2E-1" as 0.2. In
    // "1e" the exponent marker has no digits, so only 1 is read and "e" is left for read_token.
    job_reader in("  plane\t1 2.5e1\r\n-3 .5 +4 7. 2E-1 1e 9x");
    std::string token;
    ASSERT_TRUE(in.read_token(token));
    EXPECT_EQ(token, "plane");
    const double expected[] = {1, 25, -3, 0.5, 4, 7, 0.2, 1};
    for (double e : expected) {
        // -99 matches no expected value, so a read that reports success without storing anything
        // would still fail the check.
        Float value = -99;
        ASSERT_TRUE(in.read_number(value)) << e;
        EXPECT_EQ(value, e);
    }
    Float value = 0;
    EXPECT_FALSE(in.read_number(value));  // "e" begins no number and stays unread
    ASSERT_TRUE(in.read_token(token));
    EXPECT_EQ(token, "e");
    ASSERT_TRUE(in.read_number(value));
    EXPECT_EQ(value, 9);
    ASSERT_TRUE(in.read_token(token));
    EXPECT_EQ(token, "x");
    EXPECT_FALSE(in.read_token(token));
}

// A refused text must leave the position at 0. "1e-999" underflows to 0 and is accepted, "0x10"
// yields 0 and stops at the x, and "1,5" yields 1 and stops at the comma. So the refused cases are
// out-of-range magnitudes, inf and nan, and signs or points with no digits.
TEST(JobReader, TextThatIsNoFiniteNumberEndsARun) {
    struct Case {
        const char* text;
        bool is_number;
        double value;
    };
    const Case cases[] = {
        {"inf", false, 0},     {"nan", false, 0},   {"-", false, 0},     {".", false, 0},
        {"1e999", false, 0},   {"-1e999", false, 0}, {"1e-999", true, 0}, {"0x10", true, 0},
        {"1,5", true, 1},      {"--1", false, 0},   {"+.5", true, 0.5},  {"00012", true, 12},
    };
    for (const Case& c : cases) {
        job_reader in(c.text);
        Float value = -1;
        EXPECT_EQ(in.read_number(value), c.is_number) << c.text;
        if (c.is_number) EXPECT_EQ(value, c.value) << c.text;
        else EXPECT_EQ(in.position(), 0u) << c.text;
    }
}

// What read_number leaves unread is either an unusable number, read whole with its kind, or
// no number at all, left for the next token. Words count only whole, as strtod reads them.
TEST(JobReader, UnusableNumbersAreToldFromOtherText) {
    using kind = job_reader::unusable;
    struct Case {
        std::string text;
        kind expected;
        const char* number;  // the text read
    };
    const Case cases[] = {
        {" nan 1", kind::not_finite, "nan"},         {"NAN", kind::not_finite, "NAN"},
        {"-nan\t", kind::not_finite, "-nan"},        {"+NaN(0x7ff)", kind::not_finite, "+NaN(0x7ff)"},
        {"nan()", kind::not_finite, "nan()"},        {"inf", kind::not_finite, "inf"},
        {"-INF\r\n", kind::not_finite, "-INF"},      {"Infinity", kind::not_finite, "Infinity"},
        {"1e309", kind::beyond_range, "1e309"},      {"-1E+400 2", kind::beyond_range, "-1E+400"},
        {"info", kind::none, ""},                    {"nano", kind::none, ""},
        {"infinit", kind::none, ""},                 {"inf.", kind::none, ""},
        {".nan", kind::none, ""},                    {"--inf", kind::none, ""},
        {"nan(", kind::none, ""},                    {"nan(1 2)", kind::none, ""},
        {"in", kind::none, ""},                      {std::string("nan\0", 4), kind::none, ""},
        {"1.5", kind::none, ""},                     {"", kind::none, ""},
    };
    // For kind none nothing may be consumed. Otherwise the reported text must match, and the
    // position must sit just after it. For example, " nan 1" gives find 1 plus length 3, which is
    // position 4, so leading blanks are read past.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        job_reader in(c.text);
        std::string number;
        EXPECT_EQ(in.read_unusable_number(number), c.expected);
        if (c.expected == kind::none) {
            EXPECT_EQ(in.position(), 0u);
            continue;
        }
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(in.position(), c.text.find(c.number) + number.size());
        // read_number leaves it unread.
        in.set_position(0);
        Float value = 0;
        EXPECT_FALSE(in.read_number(value));
    }
}

// Plain decimals take a shortcut past the general conversion; it must give the very same
// double (bit for bit, sign of zero included) on both sides of its limits.
TEST(JobReader, PlainDecimalsConvertExactlyAsTheGeneralConversion) {
    // Fixed edge texts: "-0" and "-0.000" for the sign of zero, integers of 16 to 20 digits, long
    // fractions, many leading zeros, and a trailing or leading point.
    std::vector<std::string> texts = {
        "0",  "-0", "-0.000", "0.1", "0.3", "2.675", "1000.577776", "-1998.029353",
        "9007199254740992", "9007199254740993", "9007199254740991.5", "1234567890123456789",
        "12345678901234567890", "0.1234567890123456789", "0.0000000000000000000000001",
        "1.0000000000000000000001", "0000000000000000000000000000012.5", "4503599627370497.5",
        "123456.7890123456", "7.", ".0000000000000000000001", "99999999999999999.9"};
    // The fixed seed 7 gives the same 2000 random texts on every run, so a failing text can be
    // reproduced.
    std::mt19937_64 generator(7);
    for (int k = 0; k < 2000; ++k) {
        // Random digits around the point, as a scanner writes them, and longer ones.
        std::string text = (generator() & 1) ? "-" : "";
        // before is 0 to 11 digits and after is 0 to 15. When both are 0, the text "." or "-." is
        // no number and is not added.
        const int before = static_cast<int>(generator() % 12), after = static_cast<int>(generator() % 16);
        for (int d = 0; d < before; ++d) text += static_cast<char>('0' + generator() % 10);
        text += '.';
        for (int d = 0; d < after; ++d) text += static_cast<char>('0' + generator() % 10);
        if (before + after > 0) texts.push_back(text);
    }
    for (const std::string& text : texts) {
        job_reader in(text);
        Float value = 0;
        ASSERT_TRUE(in.read_number(value)) << text;
        // from_chars takes no leading plus, so the reference conversion starts after one if
        // present.
        const std::size_t skip = text[0] == '+' ? 1 : 0;
        Float expected = 0;
        std::from_chars(text.data() + skip, text.data() + text.size(), expected);
        // memcmp compares the bytes, so 0 and -0 count as different here, while EXPECT_EQ on
        // doubles would call them equal.
        EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << text;
        // Each number must be read to its last character, including a trailing point as in "7.".
        EXPECT_EQ(in.position(), text.size()) << text;
    }
}

// release_consumed drops text already read only once enough of it has been consumed. After
// "sphere" alone the position stays 6. After the twelve numbers it becomes 0, and the remaining
// tokens read as before.
TEST(JobReader, ForgettingTheConsumedTextChangesNothingThatFollows) {
    job_reader in("sphere 1 2 3 4 5 6 7 8 9 10 11 12 plane 13.5 x");
    std::string token;
    ASSERT_TRUE(in.read_token(token));
    in.release_consumed();  // little consumed yet: kept
    EXPECT_EQ(in.position(), 6u);
    Float value = 0;
    for (int k = 1; k <= 12; ++k) ASSERT_TRUE(in.read_number(value));
    in.release_consumed();
    EXPECT_EQ(in.position(), 0u);
    ASSERT_TRUE(in.read_token(token));
    EXPECT_EQ(token, "plane");
    ASSERT_TRUE(in.read_number(value));
    EXPECT_EQ(value, 13.5);
    // "x" is no number, so read_number fails and leaves it for read_token.
    EXPECT_FALSE(in.read_number(value));
    ASSERT_TRUE(in.read_token(token));
    EXPECT_EQ(token, "x");
    EXPECT_FALSE(in.read_token(token));
}

TEST(JobReader, ReadsFromAStream) {
    std::istringstream stream("sphere 1 2 3");
    job_reader in(stream);
    std::string token;
    ASSERT_TRUE(in.read_token(token));
    EXPECT_EQ(token, "sphere");
}

TEST(JobReader, AUtf8ByteOrderMarkAtTheStartIsNoPartOfTheJob) {
    // As Windows editors write a job; the mark is read past only where it begins the text.
    for (const char* text : {"\xEF\xBB\xBFsphere 1 2 3", "sphere 1 2 3"}) {
        std::istringstream stream(text);
        // Each text is checked with both constructors, from a string and from a stream, with and
        // without the mark. The loop variable takes its reader by value from the initializer list.
        for (job_reader in : {job_reader(std::string(text)), job_reader(stream)}) {
            std::string token;
            ASSERT_TRUE(in.read_token(token));
            EXPECT_EQ(token, "sphere");
        }
    }
    // A mark after the first token is not skipped: it stays part of the token "\xEF\xBB\xBF1".
    job_reader inside("sphere \xEF\xBB\xBF" "1");
    std::string token;
    ASSERT_TRUE(inside.read_token(token));
    ASSERT_TRUE(inside.read_token(token));
    EXPECT_EQ(token, "\xEF\xBB\xBF" "1");
}

// ---- blocks -------------------------------------------------------------------------------

struct Block {
    // Point coordinates, one row per point and dim columns, indexed from 1.
    Mat points;
    BandMat covariance;
    Vec constants, approx;
    // The return value of read_figure_block. The tests show it is true for a block that carried
    // the "cm" marker.
    bool has_cm = false;
    // An empty string means the reader reached the end of the text.
    std::string next;  // the token after the block ("" at the end)
};

// Reads one block with dim coordinates per point, then reads one more token. That token shows
// where the block reading stopped.
Block read_block(const std::string& text, int dim = 3) {
    job_reader in(text);
    Block b;
    b.has_cm = read_figure_block(b.points, b.covariance, b.constants, b.approx, in, dim);
    in.read_token(b.next);
    return b;
}

TEST(JobBlock, AnIncompletePointIsLeftForTheNextStep) {
    // 13 numbers: 4 points; the 13th is probed as "constants" and then read as a keyword.
    const Block b = read_block("1 2 3 4 5 6 7 8 9 10 11 12 13");
    EXPECT_EQ(b.points.rows(), 4u);
    EXPECT_EQ(b.points.cols(), 3u);
    // Point 4 is 10 11 12, so column 3 holds 12.
    EXPECT_EQ(b.points(4, 3), 12);
    EXPECT_EQ(b.next, "13");
    // In the plane five numbers make two points of two coordinates each, and the fifth number is
    // left unread.
    const Block flat = read_block("1 2 3 4 5", 2);
    EXPECT_EQ(flat.points.rows(), 2u);
    EXPECT_EQ(flat.points(2, 2), 4);
    EXPECT_EQ(flat.next, "5");
}

TEST(JobBlock, LineStructureCarriesNoMeaning) {
    const Block one = read_block("0 0 0 1 0 0 0 1 0 1 1 0");
    // The same four points, spread over CRLF and LF line ends, a blank line and a tab.
    const Block many = read_block("0 0 0\r\n1 0 0\n\n0 1\t0\n1 1 0\n");
    ASSERT_EQ(one.points.rows(), 4u);
    ASSERT_EQ(many.points.rows(), 4u);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(one.points(i, j), many.points(i, j));
}

TEST(JobBlock, MarkersConstantsAndApproximateValues) {
    // "start" is probed as "constants", put back, and skipped before the values.
    const Block a = read_block("approx 1 2 3 4 5 6 7 8 9 start 1 2 3 4 5 6 7 plane");
    EXPECT_EQ(a.points.rows(), 3u);
    EXPECT_EQ(a.constants.dim(), 0u);
    ASSERT_EQ(a.approx.dim(), 7u);
    EXPECT_EQ(a.approx(7), 7);
    EXPECT_FALSE(a.has_cm);
    EXPECT_EQ(a.next, "plane");

    // "constants" after one point takes the numbers up to the next word, giving 2.5 and 3.
    const Block k = read_block("1 2 3 constants 2.5 3 sphere");
    ASSERT_EQ(k.constants.dim(), 2u);
    EXPECT_EQ(k.constants(1), 2.5);
    EXPECT_EQ(k.next, "sphere");

    // A marker with no numbers after it gives an empty vector, and the block ends at the end of
    // the text.
    const Block empty = read_block("approx 1 2 3 values");
    EXPECT_EQ(empty.approx.dim(), 0u);
    EXPECT_EQ(empty.next, "");

    // A marker is a whole token compared exactly: "Approx" is no marker.
    const Block upper = read_block("Approx 1 2 3");
    EXPECT_EQ(upper.points.rows(), 0u);
    EXPECT_EQ(upper.next, "Approx");
}

TEST(JobBlock, CovarianceInBandForm) {
    // "cm" plus six numbers is two points, so there are 6 coordinates. "matrix 6 1" means
    // dimension 6 and band width 1. The eleven elements are read row by row, each diagonal then
    // its one upper neighbour: (1,1)=4, (1,2)=1, (2,2)=5, and so on, up to (5,6)=2 and (6,6)=9.
    // (2,1) reads 1 by symmetry.
    const Block b = read_block(
        "approx cm 1 0 0 0 1 0 values 1 2 3 4 matrix 6 1 "
        "4 1  5 0  6 0  7 0  8 2  9 next");
    EXPECT_TRUE(b.has_cm);
    ASSERT_EQ(b.covariance.rows(), 6u);
    EXPECT_EQ(b.covariance.bandwidth(), 1u);
    EXPECT_EQ(b.covariance(1, 1), 4);
    EXPECT_EQ(b.covariance(2, 1), 1);
    EXPECT_EQ(b.covariance(5, 6), 2);
    EXPECT_EQ(b.covariance(6, 6), 9);
    EXPECT_EQ(b.approx.dim(), 4u);
    EXPECT_EQ(b.next, "next");
}

TEST(JobBlock, BrokenCovarianceIsRefusedAndTheReaderGoesOn) {
    struct Case {
        const char* band;
        const char* description;
        const char* next;
    };
    // Two points in space: the covariance must have dimension 6.
    const Case cases[] = {
        {"x 0 1 2 3 4 5 6 plane", "The covariance matrix couldn't be read: its dimension and band "
                                  "width must be two integers", "x"},
        {"-6 0 1 2 3 4 5 6 plane", "The covariance matrix couldn't be read: its dimension and band "
                                   "width must not be negative", "plane"},
        {"6 -1 1 2 3 4 5 6 plane", "The covariance matrix couldn't be read: its dimension and band "
                                   "width must not be negative", "plane"},
        {"5 0 1 2 3 4 5 plane", "The dimension of the covariance matrix (5) isn't the number of "
                                "coordinates (6)", "plane"},
        {"99999999999999999999 0 1 plane", "The covariance matrix couldn't be read: its dimension "
                                           "and band width must be two integers", "99999999999999999999"},
        {"6 6 1 2 3 4 5 6 plane", "The band width of the covariance matrix (6) must be smaller "
                                  "than its dimension", "plane"},
        {"6 0 1 2 3 oops 5 6 plane", "An element of the covariance matrix couldn't be read", "oops"},
        // An unusable element fails the block, which is still read to its end.
        {"6 0 1 2 nan 4 inf 6 plane", "Element (3, 3) of the covariance matrix isn't a finite number",
         "plane"},
        {"6 1 1 2 3 4 5 6 7 8 9 -1e999 11 plane",
         "Element (5, 6) of the covariance matrix (-1e999) is beyond the range of 64-bit reals", "plane"},
        {"6 0 1 2 3 4 5", "An element of the covariance matrix couldn't be read", ""},
    };
    for (const Case& c : cases) {
        // "cm" and six coordinates make two points in space, and "matrix" introduces the band
        // given by the case.
        job_reader in(std::string("cm 1 2 3 4 5 6 matrix ") + c.band);
        Mat points;
        BandMat covariance;
        Vec constants, approx;
        SCOPED_TRACE(c.band);
        // The call must fail with a kelmo exception naming read_figure_block and carrying the
        // case's description, as checked by fit_test::expect_ke.
        fit_test::expect_ke([&] { read_figure_block(points, covariance, constants, approx, in, 3); },
                            "read_figure_block", c.description);
        // A refused covariance leaves the matrix empty.
        EXPECT_EQ(covariance.rows(), 0u) << c.band;
        std::string next;
        in.read_token(next);
        EXPECT_EQ(next, c.next) << c.band;
    }
}

// ---- the main routine ------------------------------------------------------------------------

// Masks what changes from run to run: the date line and the millisecond figure.
std::string masked(std::string text) {
    text = std::regex_replace(text, std::regex("Date and time of computation: [^\n]*\n"),
                              "Date and time of computation: <date>\n");
    text = std::regex_replace(text, std::regex("Computation time \\[ms\\]: [0-9]+"),
                              "Computation time [ms]: <ms>");
    return text;
}

// A shift figure whose ApproxSolution throws a linalg exception. The expected output shows the
// main routine reporting it and then going on with the next block of the job.
class test_matvec_failure : public shift_figure {
public:
    using shift_figure::shift_figure;
    void ApproxSolution() override {
        throw linalg::Exception::matvec(1, "Float& BandMat::operator()(Index r, Index s)");
    }
};

// Throws a kelmo exception that carries a linalg code and text. Its report has the kelmo head
// followed by a linalg line.
class test_gmv_failure : public shift_figure {
public:
    using shift_figure::shift_figure;
    void ApproxSolution() override {
        throw ke_exception_gmv("kelmo_implicit_base::outer_iteration()", "Inversion", 4,
                               "No convergence in SVD");
    }
};

class MainRoutine : public ::testing::Test {
protected:
    void SetUp() override {
        // Each entry gives a name, the number of constants the figure needs and its factory.
        // test_constant needs 2, as its error text in ErrorTextsAndWhatFollowsThem shows.
        register_figure_kind({"test_shift", 0, &make_figure<shift_figure>});
        register_figure_kind({"test_constant", 2, &make_figure<shift_figure>});
        register_figure_kind({"test_matvec", 0, &make_figure<test_matvec_failure>});
        register_figure_kind({"test_gmv", 0, &make_figure<test_gmv_failure>});
        // TearDown clears the log pointer again because the stream is a member of this fixture and
        // is destroyed with it.
        set_kelmo_log(&log);
    }
    void TearDown() override { set_kelmo_log(nullptr); }
    // Runs a whole job text through the main routine and returns what it writes as results.
    std::string run(const std::string& job) { return fit_test::run_job_text(job); }
    std::ostringstream log;
};

// The mean of the four points is (3,4,0), the same as the given values. The squared distances 9,
// 9, 5 and 5 sum to 28. With 4 points and 3 parameters, sqrt(28/1) is 5.2915. 28/4 = 7 on the
// diagonal gives standard errors of sqrt(7) = 2.64575.
const char* const solved_job = "test_shift approx 1 2 1  5 6 -1  2 4 2  4 4 -2 values 3 4 0\n";

// The heading of the test figure, in the log and in the result block, and what follows it
// in the block of a solved figure.
const std::string shift_heading =
    "\ntest_shift (test figure)"
    "\nThe foot point of every point is the shift"
    "\nComputed parameters are (in order X0,Y0,Z0)";
const std::string solved_heading =
    separator + shift_heading +
    "\nSolved."
    "\n(Numbers smaller than 1e-50 will be displayed as \"0\")\n";

// Each parameter line holds the value and its standard error. The block ends with the masked date
// and time and the 3 by 3 covariance.
const std::string solved_block =
    solved_heading +
    "\n3  2.64575  "
    "\n4  2.64575  "
    "\n0  2.64575  "
    "\n\nNumber of points is: 4"
    "\nThe covariant matrix of measuring is UNKNOWN"
    "\nMean standard error (a posteriori) sig0apo: 5.2915"
    "\nNumber of iterations is: 1"
    "\nDate and time of computation: <date>\n"
    "Computation time [ms]: <ms>"
    "\nAnd their covariant matrix is: \n"
    "3 3\n\n7 0 0 \n0 7 0 \n0 0 7 \n"
    "\n\n";

TEST_F(MainRoutine, ResultBlockAndIterationLog) {
    EXPECT_EQ(masked(run(solved_job)), solved_block);
    // The log: the heading, the fit from the job's approximate values, the figure's own start
    // after it, and which was kept.
    const std::string text = log.str();
    // The log starts with the heading, then one iteration from the job's values, then the figure's
    // second start.
    const std::string given = "\n" + separator + shift_heading +
                              "\n\nStart 1 of 2: the approximate values given in the job"
                              "\n\niter.      time[ms]            sig0        sig0cont     parameter01"
                              "     parameter02     parameter03"
                              "\n  1               0       5.2915026       5.2915026               3"
                              "               4               0"
                              "\n\nStart 1 of 2 converged, sig0apo 5.2915026"
                              "\n\nStart 2 of 2: test start 1";
    EXPECT_EQ(text.substr(0, given.size()), given);
    const std::string kept = "\n\nKept start 1 of 2: the approximate values given in the job";
    // Guards substr against a log shorter than the expected ending.
    ASSERT_GE(text.size(), kept.size());
    EXPECT_EQ(text.substr(text.size() - kept.size()), kept);
}

TEST_F(MainRoutine, ExactlyTheNecessaryPoints) {
    // Three points of a three-parameter figure: values only.
    EXPECT_EQ(masked(run("test_shift approx 1 2 3 4 5 6 7 8 9 v 4 5 6")),
              solved_heading +
                  "\n4  \n5  \n6  "
                  "\n\nNumber of points is: 3"
                  "\nThere is only necessary number of points, standard deviation can't be "
                  "computed.\n\n");
}

TEST_F(MainRoutine, ErrorTextsAndWhatFollowsThem) {
    struct Case {
        std::string job, expected;
    };
    // The head of every kelmo exception report, followed by the method that threw.
    const std::string ke_head = "\n\nKelmo exception was called from (class::method): ";
    // An empty job prints nothing. An unknown figure ends the run, so nothing of the job after it
    // is read or solved, not even a solved block. A failing figure other than test_gmv still lets
    // the next block be solved.
    const Case cases[] = {
        {"", ""},
        {"bogus 1 2 3", "\nUnknown figure"},
        {std::string(solved_job) + "bogus " + solved_job, solved_block + "\nUnknown figure"},
        {"bogus cm 1 2 3 m 6 0 1 1 1 1 1 1 " + std::string(solved_job), "\nUnknown figure"},
        {"test_shift 1 2 3 4 5 6",
         ke_head + "kelmo_base::solve\nThe desctription of exception: There is no enough points "
                   "to create the asked figure\nHas been called for figure: test_shift\n"},
        {"test_shift approx 1 2 3 4 5 6 7 8 9 10 11 12 v 1 2",
         ke_head + "kelmo_base::solve\nThe desctription of exception: The number of approximate "
                   "values isn't correct\nHas been called for figure: test_shift\n"},
        {"test_constant 1 2 3 4 5 6 7 8 9 10 11 12 constants 1",
         ke_head + "create_figure\nThe desctription of exception: There are not enough constants "
                   "for the asked figure (2 needed, 1 given)\nHas been called for figure: "
                   "test_constant\n"},
        // The linalg texts end without a line end: the next separator continues the line.
        {std::string("test_matvec 1 2 3 4 5 6 7 8 9 10 11 12 ") + solved_job,
         "\n\nHas been called for figure: test_matvec\nlinalg exception: 1  Float& "
         "BandMat::operator()(Index r, Index s)" + solved_block},
        {"test_gmv 1 2 3 4 5 6 7 8 9 10 11 12",
         ke_head + "kelmo_implicit_base::outer_iteration()\nThe desctription of exception: "
                   "Inversion\nHas been called for figure: test_gmv\nlinalg exception: 4  No "
                   "convergence in SVD"},
        // A refused covariance fails its block only.
        {std::string("test_shift cm 1 2 3 4 5 6 7 8 9 10 11 12 m 11 0 1 1 1 1 1 1 1 1 1 1 1 ") +
             solved_job,
         ke_head + "read_figure_block\nThe desctription of exception: The dimension of the "
                   "covariance matrix (11) isn't the number of coordinates (12)\nHas been called "
                   "for figure: test_shift\n" + solved_block},
    };
    // Each job runs on a fresh fixture, and the masking removes the date and timing so the texts
    // compare exactly.
    for (const Case& c : cases) EXPECT_EQ(masked(run(c.job)), c.expected) << c.job;
}

TEST_F(MainRoutine, TwoBlocksGiveTwoResultsInOrder) {
    // Two copies of the same job give two identical result blocks, in job order.
    EXPECT_EQ(masked(run(std::string(solved_job) + solved_job)), solved_block + solved_block);
}

}  // namespace

// Symmetric band matrix: element access, band text form, products against NumPy, the L D L^T
// decomposition and its solve, and the refusal of bad sizes.
#include <gtest/gtest.h>

#include <sstream>

#include "fixtures.h"
#include "linalg.h"

using namespace linalg;
using namespace fixtures;

namespace {

// The band of a dense symmetric matrix.
BandMat band_of(const Mat& dense, Index width) {
    // reset need not define the storage's content, so set_zero clears it, spare positions
    // included, before the band is copied in.
    BandMat b;
    b.reset(dense.rows(), width);
    b.set_zero();
    for (Index i = 1; i <= dense.rows(); ++i)
        for (Index j = i; j <= dense.rows() && j <= i + width; ++j) b(i, j) = dense(i, j);
    return b;
}

}  // namespace

TEST(BandMat, DefaultIsEmpty) {
    BandMat b;
    EXPECT_EQ(b.rows(), 0u);
    EXPECT_EQ(b.bandwidth(), 0u);
    // 1e-8 is the default pivot tolerance that cholDec uses when no argument is given (see
    // Faults).
    EXPECT_EQ(b.tolerance, 1e-8);
    // The text form is the size line "dim width", a blank line, then one line per row of the band.
    EXPECT_EQ(text_of(b), "0 0\n\n");
}

TEST(BandMat, ReadGivesTheSymmetricMatrixAndZeroesSparePositions) {
    // Dimension 2, width 1: row 1 holds 4 and 1, row 2 holds 9, giving {{4,1},{1,9}} in 2 x (1 +
    // 1) = 4 stored elements.
    const BandMat b = band_from("2 1 4 1 9");
    EXPECT_EQ(b.rows(), 2u);
    EXPECT_EQ(b.cols(), 2u);
    EXPECT_EQ(b.bandwidth(), 1u);
    EXPECT_EQ(max_diff(b, mat({{4, 1}, {1, 9}})), 0);
    EXPECT_EQ(b.size(), 4u);
    EXPECT_EQ(b.begin()[3], 0);  // spare position of row 2
}

TEST(BandMat, ElementAccess) {
    // Row 1 holds (1,1)=1 and (1,2)=2, row 2 holds (2,2)=3 and (2,3)=4, and row 3 holds (3,3)=5
    // plus an unused spare slot that would be column 4.
    BandMat b = band_from("3 1  1 2  3 4  5");
    const BandMat& cb = b;
    EXPECT_EQ(cb(2, 1), cb(1, 2));
    EXPECT_EQ(cb(1, 3), 0);  // outside the band
    EXPECT_EQ(cb(3, 1), 0);
    EXPECT_EQ(cb(3, 4), 0);  // outside the matrix: never a spare position
    b(3, 2) = 40;            // the lower part is the upper part
    EXPECT_EQ(cb(2, 3), 40);

    const struct {
        Index r, s;
        const char* what;
    } refused[] = {
        {1, 3, "outside the band"},
        {3, 1, "outside the band, lower part"},
        {3, 4, "in the band's spare position, outside the matrix"},
        {4, 4, "diagonal past the dimension"},
        {0, 1, "row 0"},
    };
    // Each refused write goes to a copy, which must still equal b afterwards.
    for (const auto& c : refused) {
        BandMat copy = b;
        expect_matvec([&] { copy(c.r, c.s) = 1; }, 1, "Float& BandMat::operator()(Index r, Index s)",
                      c.what);
        EXPECT_EQ(max_diff(copy, b), 0) << c.what;
    }
}

TEST(BandMat, WriteOnlyTheStoredBand) {
    const BandMat b = band_from("2 1 4 1 9");
    // The stream width applies to every number, the size line included, and each band value is
    // followed by a space.
    EXPECT_EQ(text_of(b), "2 1\n\n4 1 \n9 \n");
    EXPECT_EQ(text_of(b, 6, 3), "  2   1\n\n  4   1 \n  9 \n");
    // Near the end the rows get shorter: with width 2, row 3 holds 2 values and row 4 holds 1.
    EXPECT_EQ(text_of(band_from("4 2  1 2 3  4 5 6  7 8  9")),
              "4 2\n\n1 2 3 \n4 5 6 \n7 8 \n9 \n");
}

TEST(BandMat, TextRoundTrip) {
    BandMat b;
    b.reset(5, 2);
    b.set_zero();
    for (Index i = 1; i <= 5; ++i)
        for (Index j = i; j <= 5 && j <= i + 2; ++j) b(i, j) = 1.0 / (i + 3.0 * j) - 0.01 * j;
    const BandMat back = fixtures::text_round_trip(b);
    EXPECT_EQ(back.bandwidth(), 2u);
    EXPECT_EQ(max_diff(back, b), 0);
}

TEST(BandMat, BadSizes) {
    const fixtures::BadSize cases[] = {
        {"", false},
        {"3", false},
        {"-2 1", true},
        {"2 -1", true},
        {"4294967296 0", true},     // a dimension beyond 32 bits must not wrap to 0
        {"100000 100000", true},    // width clamped to 99999: 10^10 elements do not fit
        {"3000000000 1", true},     // 6 * 10^9 elements
    };
    // "" and "3" only fail the stream, the other cases throw; either way the matrix made by the
    // lambda must be left unchanged.
    fixtures::expect_bad_sizes_refused([] { return band_from("2 1 4 1 9"); }, cases, "BandMat::read(std::istream&)");
}

TEST(BandMat, WidthBeyondTheMatrixIsClamped) {
    // The rows of the text are the same for every width >= dim - 1.
    const BandMat b = band_from("2 5 4 1 9");
    EXPECT_EQ(b.bandwidth(), 1u);
    EXPECT_EQ(max_diff(b, mat({{4, 1}, {1, 9}})), 0);
    const BandMat empty = band_from("0 3");
    EXPECT_EQ(empty.bandwidth(), 0u);
    EXPECT_EQ(empty.size(), 0u);
}

TEST(BandMat, ShortTextLeavesTheStreamFailed) {
    // Row 2 gets 3 before the text runs out, so dimension 3 and (2,2) are already set when the
    // stream fails.
    const BandMat b = fixtures::read_text<BandMat>("3 1  1 2  3", false);
    EXPECT_EQ(b.rows(), 3u);
    EXPECT_EQ(static_cast<const BandMat&>(b)(2, 2), 3);
}

TEST(BandMat, ResetAndScale) {
    BandMat b = band_from("2 1 4 1 9");
    const Float* storage = b.begin();
    // Resetting to the same dimension and width keeps the block and its values.
    b.reset(2, 1);
    EXPECT_EQ(b.begin(), storage);
    EXPECT_EQ(static_cast<const BandMat&>(b)(2, 2), 9);

    BandMat c = b;
    c *= 2;  // every stored value, the spare position included; the shared original stays
    EXPECT_EQ(max_diff(c, mat({{8, 2}, {2, 18}})), 0);
    EXPECT_EQ(max_diff(b, mat({{4, 1}, {1, 9}})), 0);

    // Width 0 stores only the diagonal: 3 elements for dimension 3.
    b.reset(3, 0);
    EXPECT_EQ(b.rows(), 3u);
    EXPECT_EQ(b.cols(), 3u);
    EXPECT_EQ(b.size(), 3u);
}

TEST(BandMat, ProductsMatchNumPy) {
    for (const auto& c : fixtures::read_cases("band.txt")) {
        const Mat& dense = c.blocks.at(0);
        // The band width comes as a 1 x 1 block.
        const Index width = static_cast<Index>(c.blocks.at(1)(1, 1));
        const BandMat B = band_of(dense, width);
        EXPECT_EQ(max_diff(B, dense), 0) << c.name << ": the band holds the whole matrix";

        const Mat& M = c.blocks.at(2);
        const Mat BM = B * M;
        EXPECT_LE(max_diff(BM, c.blocks.at(3)), 1e-14 * (1 + max_abs(c.blocks.at(3)))) << c.name;

        const Vec x = fixtures::as_vec(c.blocks.at(4));
        const Vec Bx = B * x;
        EXPECT_LE(max_diff(Bx, fixtures::as_vec(c.blocks.at(5))), 1e-14 * (1 + max_abs(Bx)))
            << c.name;

        // L shares B's block, so cholDec's writes make L private; the check at the end relies on
        // this.
        BandMat L = B;
        L.cholDec();
        Vec y = x;
        L.solve(y);
        const Vec expected = fixtures::as_vec(c.blocks.at(6));
        EXPECT_LE(max_diff(y, expected), 1e-13 * (1 + max_abs(expected))) << c.name;
        EXPECT_EQ(max_diff(B, dense), 0) << c.name << ": the decomposition works on a copy";
    }
}

TEST(BandMat, WidthZeroScalesRows) {
    const BandMat d = band_from("3 0  2 -1 0.5");
    const Mat m = mat({{1, 2}, {3, 4}, {5, 6}});
    // diag(2, -1, 0.5) scales each row of m, e.g. row 2 (3, 4) becomes (-3, -4).
    EXPECT_EQ(max_diff(d * m, mat({{2, 4}, {-3, -4}, {2.5, 3}})), 0);
    const Vec v = d * fixtures::vec({1, 3, 5});
    EXPECT_EQ(max_diff(v, fixtures::vec({2, -3, 2.5})), 0);
}

TEST(BandMat, Faults) {
    const BandMat b = band_from("2 1 4 1 9");
    expect_matvec([&] { (void)(b * Mat(3, 1)); }, 0, "Mat operator*(const BandMat&, const Mat&)",
                  "band 2 times 3x1");
    expect_matvec([] { BandMat e; e.cholDec(); }, 0,
                  "BandMat::cholDec(Float  tol) - zero dim matrix", "decompose dimension 0");
    const struct {
        const char* text;
        const char* what;
    } not_definite[] = {
        {"2 1 1 2 1", "second pivot negative"},
        {"2 1 1 1 1", "second pivot exactly 0"},
        {"2 0 -1 1", "first pivot negative"},
        {"3 0 1 1 1e-9", "last pivot below tol * B(1,1)"},
    };
    for (const auto& c : not_definite) {
        BandMat m = band_from(c.text);
        expect_matvec([&] { m.cholDec(); }, 6,
                      "BandMat::cholDec(Float  tol) - Matrix is not positive definite", c.what);
    }
    BandMat small = band_from("3 0 1 1 1e-9");
    // With tolerance 1e-10, the pivot 1e-9 is above 1e-10 times 1 and is accepted.
    EXPECT_NO_THROW(small.cholDec(1e-10));  // the argument tolerance counts
}

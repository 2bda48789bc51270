/*
 * Tests Matice and the functions on PMatice: sizes and zero fill, bounds checks on 1-based
 * indices, size queries and freeing, and copy, identity, transpose and product. MatSolve and
 * MatInverse are run on hand-worked systems, on shapes they refuse and on cases read from a
 * fixture file. Make builds a matrix from nested rows, and ExpectNear compares it element by
 * element. Both reach positions 1-based through SetValue, but read elements directly with 0-based
 * indices. MatSolve leaves the solution in B, or sets B to null when it refuses.
 */
#include "MATRIKS_new.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <vector>

#include "JPPM_new.h"

namespace {

using Rows = std::vector<std::vector<long double>>;

// The column count comes from the first row, so rows must not be empty. Each value goes in by
// SetValue at the 1-based position (i + 1, j + 1).
PMatice Make(const Rows& rows) {
  PMatice m = MatNew(static_cast<uint16_t>(rows.size()), static_cast<uint16_t>(rows[0].size()));
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (std::size_t j = 0; j < rows[i].size(); ++j)
      m->SetValue(static_cast<int32_t>(i + 1), static_cast<int32_t>(j + 1), rows[i][j]);
  return m;
}

// A size mismatch leaves only this helper, not the calling test. EXPECT_NEAR compares in double,
// so for values near 1 a tolerance of 1e-17 means the rounded doubles must be equal.
void ExpectNear(const Matice& m, const Rows& want, long double tol) {
  ASSERT_EQ(m.rows, want.size());
  ASSERT_EQ(m.cols, want[0].size());
  for (std::size_t i = 0; i < want.size(); ++i)
    for (std::size_t j = 0; j < want[i].size(); ++j)
      EXPECT_NEAR(static_cast<double>(m.elements[i][j]), static_cast<double>(want[i][j]),
                  static_cast<double>(tol))
          << "element (" << i + 1 << ", " << j + 1 << ")";
}

TEST(Matice, NewMatrixIsZeroAndResizingKeepsTheOverlap) {
  Matice m(2, 3);
  EXPECT_EQ(m.rows, 2);
  EXPECT_EQ(m.cols, 3);
  for (const auto& row : m.elements)
    for (long double v : row) EXPECT_EQ(v, 0.0L);
  m.SetValue(1, 1, 5);
  m.SetValue(2, 3, 7);
  // SetSize keeps only the elements in both shapes: (1, 1) keeps its 5, while (2, 3) lies outside
  // 3x2 and is dropped before the matrix grows back to 3x3.
  m.SetSize(3, 2);
  EXPECT_EQ(m.rows, 3);
  EXPECT_EQ(m.cols, 2);
  EXPECT_EQ(m.elements[0][0], 5.0L);
  EXPECT_EQ(m.elements[2][1], 0.0L);  // new element
  m.SetSize(3, 3);
  EXPECT_EQ(m.elements[1][2], 0.0L);  // (2, 3) was cut off, it does not come back
}

TEST(Matice, IndicesOutsideTheBoundsAreRefused) {
  struct Case {
    int32_t i, j;
    bool inside;
  };
  // Rows run 1 to 2 and columns 1 to 3; zero, a negative index and one past either end are
  // refused.
  const Case cases[] = {{1, 1, true}, {2, 3, true}, {0, 1, false}, {3, 1, false},
                        {1, 0, false}, {1, 4, false}, {-1, 2, false}};
  for (const Case& c : cases) {
    Matice m(2, 3);
    // Starts at 42 so a refused GetValue can be seen to leave it alone.
    long double v = 42;
    EXPECT_EQ(m.SetValue(c.i, c.j, 9), c.inside) << c.i << "," << c.j;
    EXPECT_EQ(m.GetValue(c.i, c.j, v), c.inside) << c.i << "," << c.j;
    EXPECT_EQ(v, c.inside ? 9.0L : 42.0L);
    // Starts opposite to the expected answer, so the check proves MatGet set it.
    bool ok = !c.inside;
    MatGet(m, c.i, c.j, ok);
    EXPECT_EQ(ok, c.inside);
  }
}

TEST(JPPM, SizeOfNoMatrixIsFalseAndLeavesTheSizes) {
  uint16_t r = 7, c = 8;
  EXPECT_FALSE(MatSize(nullptr, r, c));
  EXPECT_EQ(r, 7);
  EXPECT_EQ(c, 8);
  PMatice m = MatNew(2, 5);
  EXPECT_TRUE(MatSize(m.get(), r, c));
  EXPECT_EQ(r, 2);
  EXPECT_EQ(c, 5);
  MatFree(m);
  // MatFree clears the caller's pointer.
  EXPECT_EQ(m, nullptr);
  MatFree(m);  // freeing nothing is harmless
}

TEST(JPPM, CopyIdentityTransposeAndProduct) {
  PMatice a = Make({{1, 2}, {3, 4}, {5, 6}});
  // An independent copy: changing a afterwards leaves c at the old values.
  PMatice c = MatCopy(*a);
  a->SetValue(1, 1, 100);
  ExpectNear(*c, {{1, 2}, {3, 4}, {5, 6}}, 0);
  ExpectNear(*MatIdentity(3), {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 0);
  ExpectNear(*MatTranspose(*c), {{1, 3, 5}, {2, 4, 6}}, 0);
  // A^T A for the columns (1, 3, 5) and (2, 4, 6): 1 + 9 + 25 = 35, 2 + 12 + 30 = 44, 4 + 16 + 36
  // = 56.
  PMatice p = MatMultiply(*MatTranspose(*c), *c);
  ExpectNear(*p, {{35, 44}, {44, 56}}, 0);
}

TEST(JPPM, ProductOfUnequalInnerSizesIsNoMatrix) {
  PMatice a = MatNew(3, 2);
  PMatice b = MatNew(3, 1);
  // A 3x2 times a 3x1 has inner sizes 2 and 3.
  EXPECT_EQ(MatMultiply(*a, *b), nullptr);
}

TEST(JPPM, SolveHandCheckableSystems) {
  struct Case {
    const char* name;
    Rows a, b, x;
  };
  // Each x checks by hand. For example, 2x + y = 3 and x + 3y = 5 give x = 0.8 and y = 1.4. The
  // two right-hand sides solve 4x + y = 5, 2x + 3y = 5 and 4x + y = 1, 2x + 3y = 0 at once.
  const Case cases[] = {
      // the pivot ordering brings 3 to (1, 1): rows and columns 1 and 2 change
      {"pivot moves", {{2, 1}, {1, 3}}, {{3}, {5}}, {{0.8L}, {1.4L}}},
      {"zero diagonal", {{0, 0, 1}, {0, 2, 0}, {3, 0, 0}}, {{1}, {2}, {3}}, {{1}, {1}, {1}}},
      {"two right-hand sides", {{4, 1}, {2, 3}}, {{5, 1}, {5, 0}}, {{1, 0.3L}, {1, -0.2L}}},
      // regular, but the pivot in column 2 vanishes during elimination
      {"pivot vanishes", {{1, 1, 0}, {1, 1, 1}, {0, 1, 1}}, {{2}, {3}, {2}}, {{1}, {1}, {1}}},
      {"one by one", {{4}}, {{2}}, {{0.5L}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PMatice a = Make(c.a);
    PMatice b = Make(c.b);
    MatSolve(*a, b);
    ASSERT_NE(b, nullptr);
    ExpectNear(*b, c.x, 1e-17L);
  }
}

TEST(JPPM, SolveRefusesShapesItCannotSolve) {
  PMatice a = MatNew(2, 3);
  PMatice b = Make({{1}, {2}});
  MatSolve(*a, b);
  EXPECT_EQ(b, nullptr) << "not square";

  // B of the wrong height would be read past its end
  PMatice sq = Make({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  PMatice shortB = Make({{1}, {2}});
  MatSolve(*sq, shortB);
  EXPECT_EQ(shortB, nullptr) << "B of 2 rows for a 3x3 A";

  EXPECT_EQ(MatInverse(*MatNew(2, 3)), nullptr);
}

TEST(JPPM, InverseTimesMatrixIsTheIdentity) {
  PMatice a = Make({{4, 1, 2}, {1, 5, 3}, {2, 3, 6}});
  PMatice inv = MatInverse(*a);
  ASSERT_NE(inv, nullptr);
  ExpectNear(*a, {{4, 1, 2}, {1, 5, 3}, {2, 3, 6}}, 0);  // A itself is not changed
  PMatice p = MatMultiply(*inv, *a);
  // Checked here in long double against 16 epsilons, a bound ExpectNear could not test since it
  // compares in double.
  const long double eps = std::numeric_limits<long double>::epsilon();
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      long double v = 0;
      p->GetValue(i, j, v);
      EXPECT_LE(std::fabs(v - (i == j ? 1.0L : 0.0L)), 16 * eps) << i << "," << j;
    }
}

TEST(JPPM, SingularMatrixGivesNonFiniteElementsNotNoMatrix) {
  // The second row is twice the first. MatInverse still returns a matrix, and the test asks only
  // that some element is NaN or infinite.
  PMatice inv = MatInverse(*Make({{1, 2}, {2, 4}}));
  ASSERT_NE(inv, nullptr);
  bool nonFinite = false;
  for (const auto& row : inv->elements)
    for (long double v : row) nonFinite |= !std::isfinite(v);
  EXPECT_TRUE(nonFinite);
}

// Systems from NumPy (make_small_matrix_fixtures.py): solution and inverse.
TEST(JPPM, SolveAndInverseMatchNumPy) {
  std::ifstream in(TEST_DATA_DIR "/small_matrix_cases.txt");
  ASSERT_TRUE(in) << "fixture missing";
  // The file holds the case count, then for each case n and m followed by A (n x n), B (n x m), X
  // (n x m) and the inverse (n x n), row by row.
  int cases = 0;
  in >> cases;
  ASSERT_GT(cases, 10);
  auto read = [&in](int n, int m) {
    Rows r(static_cast<std::size_t>(n), std::vector<long double>(static_cast<std::size_t>(m)));
    for (auto& row : r)
      for (long double& v : row) {
        // Read as double and widened, so the fixture values carry only double precision.
        double d = 0;
        in >> d;
        v = d;
      }
    return r;
  };
  for (int k = 0; k < cases; ++k) {
    int n = 0, m = 0;
    in >> n >> m;
    const Rows a = read(n, n), b = read(n, m), x = read(n, m), inv = read(n, n);
    // Checked after all four reads, so a short or malformed file stops the test here.
    ASSERT_TRUE(in) << "case " << k;
    SCOPED_TRACE("case " + std::to_string(k) + ", n = " + std::to_string(n));
    PMatice am = Make(a);
    PMatice xm = Make(b);
    MatSolve(*am, xm);
    ASSERT_NE(xm, nullptr);
    ExpectNear(*xm, x, 1e-11L);
    // Made afresh from the rows, so the inverse does not rest on the state am is left in after
    // MatSolve.
    PMatice im = MatInverse(*Make(a));
    ASSERT_NE(im, nullptr);
    ExpectNear(*im, inv, 1e-11L);
  }
}

}  // namespace

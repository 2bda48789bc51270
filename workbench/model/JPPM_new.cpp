#include "JPPM_new.h"

#include <cmath>
#include <exception>
#include <utility>

namespace {

using Row = std::vector<long double>;

// Elements by 1-based index, for the procedures that already know the bounds.
long double& At(Matice& m, int i, int j) {
  return m.elements[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
}

long double At(const Matice& m, int i, int j) {
  return m.elements[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
}

void SwapRows(Matice& m, int r1, int r2) {
  if (r1 != r2) std::swap(m.elements[static_cast<std::size_t>(r1 - 1)], m.elements[static_cast<std::size_t>(r2 - 1)]);
}

void SwapColumns(Matice& m, int c1, int c2) {
  if (c1 == c2) return;
  for (int i = 1; i <= m.rows; ++i) std::swap(At(m, i, c1), At(m, i, c2));
}

}  // namespace

PMatice MatNew(uint16_t rows, uint16_t cols) { return std::make_unique<Matice>(rows, cols); }

bool MatSize(const Matice* m, uint16_t& rows, uint16_t& cols) {
  if (m == nullptr) return false;
  rows = m->rows;
  cols = m->cols;
  return true;
}

long double MatGet(const Matice& m, int32_t i, int32_t j, bool& ok) {
  long double v = 0;
  ok = m.GetValue(i, j, v);
  return ok ? v : 0.0L;
}

bool MatSet(Matice& m, int32_t i, int32_t j, long double v) { return m.SetValue(i, j, v); }

void MatFree(PMatice& m) { m.reset(); }

PMatice MatCopy(const Matice& a) {
  PMatice c = MatNew(a.rows, a.cols);
  c->elements = a.elements;
  return c;
}

PMatice MatIdentity(uint16_t n) {
  PMatice m = MatNew(n, n);
  for (int i = 1; i <= n; ++i) At(*m, i, i) = 1.0L;
  return m;
}

PMatice MatTranspose(const Matice& a) {
  PMatice t = MatNew(a.cols, a.rows);
  for (int i = 1; i <= a.rows; ++i)
    for (int j = 1; j <= a.cols; ++j) At(*t, j, i) = At(a, i, j);
  return t;
}

PMatice MatMultiply(const Matice& a, const Matice& b) {
  if (a.cols != b.rows) return nullptr;
  PMatice c = MatNew(a.rows, b.cols);
  for (int i = 1; i <= a.rows; ++i)
    for (int j = 1; j <= b.cols; ++j) {
      long double sum = 0;
      for (int k = 1; k <= a.cols; ++k) sum += At(a, i, k) * At(b, k, j);
      At(*c, i, j) = sum;
    }
  return c;
}

void MatSolve(Matice& a, PMatice& b) {
  if (!b) return;
  // A right-hand side of another height would be read and written out of
  // bounds: refuse it like a non-square A.
  if (a.rows != a.cols || b->rows != a.rows) {
    b.reset();
    return;
  }
  const int n = a.rows;
  const int m = b->cols;
  Matice& x = *b;

  // perm(1, k): the caller's variable that column k of A now stands for.
  PMatice perm = MatNew(1, static_cast<uint16_t>(n));
  for (int k = 1; k <= n; ++k) At(*perm, 1, k) = k;

  // Pivot ordering, once, on the values before elimination; the first
  // largest element in row-major order wins.
  for (int k = 1; k <= n; ++k) {
    long double best = 0;
    int pr = 0;
    int pc = 0;
    for (int i = k; i <= n; ++i)
      for (int j = k; j <= n; ++j)
        if (std::fabs(At(a, i, j)) > best) {
          best = std::fabs(At(a, i, j));
          pr = i;
          pc = j;
        }
    if (pr == 0) continue;
    SwapRows(a, k, pr);
    SwapRows(x, k, pr);
    SwapColumns(a, k, pc);
    std::swap(At(*perm, 1, k), At(*perm, 1, pc));
  }

  try {
    for (int k = 1; k <= n - 1; ++k) {
      for (int i = k; i <= n; ++i) {
        const long double p = At(a, i, k);
        if (p == 0) continue;
        for (int j = k; j <= n; ++j) At(a, i, j) /= p;
        for (int j = 1; j <= m; ++j) At(x, i, j) /= p;
      }
      // A pivot that vanished during elimination would leave column k
      // uneliminated below it and divide by zero in the back substitution
      // even for a regular A: take a later row that has a 1 there instead.
      if (At(a, k, k) == 0) {
        for (int i = k + 1; i <= n; ++i)
          if (At(a, i, k) != 0) {
            SwapRows(a, k, i);
            SwapRows(x, k, i);
            break;
          }
      }
      for (int i = k + 1; i <= n; ++i) {
        if (At(a, i, k) == 0) continue;
        for (int j = 1; j <= n; ++j) At(a, i, j) -= At(a, k, j);
        for (int j = 1; j <= m; ++j) At(x, i, j) -= At(x, k, j);
      }
    }

    for (int k = n; k >= 1; --k)
      for (int s = 1; s <= m; ++s) {
        long double t = At(x, k, s);
        for (int j = n; j >= k + 1; --j) t -= At(a, k, j) * At(x, j, s);
        At(x, k, s) = t / At(a, k, k);
      }

    // Row k of X holds variable perm(1, k); bring variable i to row i.
    for (int i = 1; i <= n; ++i) {
      int j = 1;
      while (j <= n && At(*perm, 1, j) != i) ++j;
      if (j > n) continue;  // cannot happen: perm is a permutation
      SwapRows(x, i, j);
      std::swap(At(*perm, 1, i), At(*perm, 1, j));
    }
  } catch (const std::exception&) {
    b.reset();
  }
}

PMatice MatInverse(const Matice& a) {
  if (a.rows != a.cols) return nullptr;
  PMatice x = MatIdentity(a.rows);
  PMatice c = MatCopy(a);
  MatSolve(*c, x);
  return x;
}

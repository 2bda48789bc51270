// Procedures on the small matrix: copy, identity, transpose, product, the
// solution of A X = B by Gaussian elimination and the inverse.
//
// Every procedure that returns a matrix makes a new one that the caller owns;
// an empty handle stands for "no matrix" (a size mismatch or a failed solve).
#pragma once

#include <cstdint>
#include <memory>

#include "MATRIKS_new.h"

using PMatice = std::unique_ptr<Matice>;

PMatice MatNew(uint16_t rows, uint16_t cols);
// False when m is null (rows and cols untouched), else its sizes.
bool MatSize(const Matice* m, uint16_t& rows, uint16_t& cols);
// Element (i, j); ok is false (and the result 0) outside the bounds.
long double MatGet(const Matice& m, int32_t i, int32_t j, bool& ok);
bool MatSet(Matice& m, int32_t i, int32_t j, long double v);
void MatFree(PMatice& m);  // null stays null

PMatice MatCopy(const Matice& a);
PMatice MatIdentity(uint16_t n);
PMatice MatTranspose(const Matice& a);
// Null when a.cols differs from b.rows; each element is summed from 0 in the
// order k = 1, 2, ...
PMatice MatMultiply(const Matice& a, const Matice& b);

// Solves A X = B for an n x n matrix A and B of n rows (any number of
// columns): B becomes X, A is left in eliminated form.
//
// The rows and columns of A are first ordered once by complete pivot search
// on the original values (the largest remaining element to the diagonal,
// column exchanges recorded as a permutation of the variables). Elimination
// then scales every remaining row to 1 in the pivot column and subtracts the
// pivot row; a pivot that has become exactly 0 is exchanged with a later row
// that has a nonzero element in its column. Back substitution and undoing the
// column permutation give X in the caller's order of the variables.
//
// B becomes null when A is not square or B has not n rows. A singular A gives
// infinite or not-a-number elements, not null: floating-point exceptions are
// masked.
void MatSolve(Matice& a, PMatice& b);
// The inverse (A itself unchanged), or null when A is not square.
PMatice MatInverse(const Matice& a);

// The fitting program's linear algebra (namespace linalg): vectors, dense matrices, transposed
// views, symmetric band matrices and the singular value decomposition. All indices are 1-based;
// objects are held and passed by value and share their elements until one of them writes.
// Every failure is a linalg::Exception::matvec with a code and a description.
//
// Codes of linalg::Exception::matvec:
//   0  sizes or shapes of the operands differ, a matrix to invert is not square, a size read
//      from text is negative or too large, a band decomposition of dimension 0
//   1  a writable reference to a band element outside the band (or outside the matrix)
//   2  Gauss-Jordan inversion met an exactly zero pivot (singular matrix)
//   4  "No convergence in SVD" (also for a matrix holding a value that is not finite)
//   6  band decomposition: a pivot not above the tolerance (not positive definite)
//   7  transpose or invert on a kind of matrix that does not provide it
//
// Note: the non-const element access of a shared object takes a private copy first, even
// for a read. Read large shared matrices through a const reference.
//
// This is the one header to include.
#pragma once

#include "linalg_vec.h"
#include "linalg_mat.h"
#include "linalg_band.h"
#include "linalg_svd.h"

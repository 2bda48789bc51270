// The fitting program's linear algebra (namespace linalg): vectors, dense matrices, transposed
// views, symmetric band matrices and the singular value decomposition. All indices are 1-based;
// objects are held and passed by value and share their elements until one of them writes.
// Every failure is a linalg::Exception::matvec with a code and a description.
//
// This is the one header to include.
#pragma once

#include "linalg_vec.h"
#include "linalg_mat.h"
#include "linalg_band.h"
#include "linalg_svd.h"

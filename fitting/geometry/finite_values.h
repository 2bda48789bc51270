// Whether every element of a vector or matrix is a finite number: the one test the engine
// makes before it trusts a step, a start or a row of the design matrix.
#pragma once

#include <cmath>

#include "linalg.h"

inline bool all_finite(const linalg::Vec& V) {
    const linalg::Float* p = V.begin();
    for (linalg::Index k = 0; k < V.dim(); ++k)
        if (!std::isfinite(p[k])) return false;
    return true;
}

inline bool all_finite(const linalg::Mat& M) {
    for (linalg::Index r = 1; r <= M.rows(); ++r)
        for (linalg::Index c = 1; c <= M.cols(); ++c)
            if (!std::isfinite(M(r, c))) return false;
    return true;
}

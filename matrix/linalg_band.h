// Symmetric band matrix: only the diagonal and `width` super-diagonals are stored.
// Include "linalg.h", not this file.
//
// Row i of the storage holds (i, i), (i, i+1), ..., (i, i+width); in the last `width` rows the
// positions past column dim are spare. An element (r, s) with r > s is element (s, r).
//
// Band text form: "dim width", an empty line, then row i with the min(width, dim-i) + 1 stored
// elements (i, i) .. (i, min(i+width, dim)), each followed by one blank.
#pragma once

#include "linalg_mat.h"

namespace linalg {

// Decomposition interface of the band matrix (B = L D L^T within the band).
class CholDec {
public:
    explicit CholDec(Float tol = 1e-8) : tolerance(tol) {}
    virtual ~CholDec() = default;
    virtual void cholDec(Float tol) = 0;
    virtual void solve(Vec& b) = 0;

    Float tolerance;

protected:
    CholDec(const CholDec&) = default;
    CholDec& operator=(const CholDec&) = default;
};

class BandMat : public MatBase, public CholDec {
public:
    BandMat() = default;
    BandMat(const BandMat&) = default;
    BandMat& operator=(const BandMat&) = default;

    // 0 outside the band (and outside the matrix).
    Float operator()(Index r, Index s) const final;
    // Code 1 for an element outside the band or outside the matrix; else the stored element
    // (storage made private first).
    Float& operator()(Index r, Index s) final;
    // The second argument is the band width. Same dimension and width: content kept.
    void reset(Index dim, Index width) final;
    std::istream& read(std::istream& in) final;
    std::ostream& write(std::ostream& out) const final;

    Index bandwidth() const { return width; }

    // Every stored value (spare positions included) times f.
    BandMat& operator*=(Float f);
    // B x; x must have at least dim elements.
    Vec operator*(const Vec& x) const;

    // In-place L D L^T within the band; the pivots must exceed |tol * B(1,1)|.
    // Code 0 for dimension 0, code 6 for a pivot not above the threshold.
    void cholDec(Float tol) final;
    void cholDec() { cholDec(tolerance); }
    // Overwrites b with the solution of the decomposed system.
    void solve(Vec& b) final;

private:
    Index width = 0;
};

// B M, summed over the band of each row of B.
Mat operator*(const BandMat& B, const Mat& M);

}  // namespace linalg

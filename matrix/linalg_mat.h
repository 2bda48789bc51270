// Abstract matrix, dense row-major matrix, transposed view, products, Gauss-Jordan inversion
// and the text form of matrices. Include "linalg.h", not this file.
//
// Text form: "rows cols", an empty line, then one line per row with every element followed by
// one blank. The field width set on the stream when the write begins goes before every number;
// precision and notation are the stream's.
#pragma once

#include <istream>
#include <ostream>

#include "linalg_vec.h"

namespace linalg {

class MatBase : public MatVecBase {
public:
    MatBase() = default;
    MatBase(Index r, Index c);
    virtual ~MatBase() = default;

    virtual Float operator()(Index r, Index c) const = 0;
    virtual Float& operator()(Index r, Index c) = 0;
    // Same shape: nothing changes. Otherwise the new shape with undefined content.
    virtual void reset(Index r, Index c);
    // Not provided by every kind of matrix: code 7.
    virtual void transpose();
    virtual void invert();
    // Text read and write (see above). A read that fails on the sizes leaves the matrix
    // unchanged; element failures are left in the stream's state for the caller.
    virtual std::istream& read(std::istream& in);
    virtual std::ostream& write(std::ostream& out) const;

    Index rows() const { return nrows; }
    Index cols() const { return ncols; }

protected:
    MatBase(const MatBase&) = default;
    MatBase& operator=(const MatBase&) = default;

    Index nrows = 0;
    Index ncols = 0;
};

// Dense matrix, element (r, c) at storage position (r-1)*cols + (c-1). No index is checked.
class Mat : public MatBase {
public:
    Mat() = default;
    Mat(Index r, Index c);
    Mat(const Mat& other) = default;
    Mat& operator=(const Mat& other) = default;
    // A dense copy of any kind of matrix, read through its value access.
    Mat(const MatBase& source);  // NOLINT: implicit on purpose (Mat M = transposed(A) * B)

    Float operator()(Index r, Index c) const final { return begin()[(r - 1) * ncols + (c - 1)]; }
    Float& operator()(Index r, Index c) final { return wbegin()[(r - 1) * ncols + (c - 1)]; }

    // In place: the matrix becomes its transpose (cols x rows).
    void transpose() final;
    // In place Gauss-Jordan inversion with complete pivoting. Code 0 when not square,
    // code 2 when a pivot is exactly 0 (the matrix is then left partly transformed).
    void invert() final;

    Mat operator*(Float f) const;
    Mat operator+(const Mat& M) const;
    Mat operator-(const Mat& M) const;

private:
    Float* elements = nullptr;  // the private array during an inversion
};

// Transposed view of a dense matrix: shares its storage, reads element (c, r) of the source
// for its element (r, c). Writing through a view makes its storage private first, so the
// viewed matrix never changes.
class TransMat : public MatBase {
public:
    TransMat() = default;
    explicit TransMat(const Mat& source);

    Float operator()(Index r, Index c) const final { return begin()[(c - 1) * nrows + (r - 1)]; }
    Float& operator()(Index r, Index c) final { return wbegin()[(c - 1) * nrows + (r - 1)]; }
};

// A view of a dense matrix without copying; any other kind of matrix is viewed through a
// dense copy of it (its own layout is not the dense one).
TransMat transposed(const MatBase& M);

Mat operator*(const Mat& A, const Mat& B);
Mat operator*(const TransMat& T, const Mat& B);  // A^T B for T = transposed(A)
Mat operator*(const Mat& A, const TransMat& T);  // A B^T for T = transposed(B)
Vec operator*(const Mat& A, const Vec& v);
Mat operator*(Float f, const MatBase& M);

// A copy of A, inverted; A is unchanged. Codes as Mat::invert.
Mat inverse(const Mat& A);

// Writes any matrix in its own text form (a band matrix in the band form).
std::ostream& operator<<(std::ostream& out, const MatBase& M);

}  // namespace linalg

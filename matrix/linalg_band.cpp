#include "linalg_band.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace linalg {

Float BandMat::operator()(Index r, Index s) const {
    if (r > s) std::swap(r, s);
    if (r < 1 || s > nrows || s - r > width) return 0;
    return begin()[static_cast<std::size_t>(r - 1) * (width + 1) + (s - r)];
}

Float& BandMat::operator()(Index r, Index s) {
    if (r > s) std::swap(r, s);
    // Outside the band, and also outside the matrix: a spare position or memory past the
    // array is never handed out.
    if (r < 1 || s > nrows || s - r > width)
        throw Exception::matvec(1, "Float& BandMat::operator()(Index r, Index s)");
    return wbegin()[static_cast<std::size_t>(r - 1) * (width + 1) + (s - r)];
}

void BandMat::reset(Index dim, Index w) {
    if (dim == nrows && w == width) return;
    const std::uint64_t n = static_cast<std::uint64_t>(dim) * (static_cast<std::uint64_t>(w) + 1);
    if (n > std::numeric_limits<Index>::max())
        throw Exception::matvec(0, "BandMat::reset(Index dim, Index width)");
    resize(static_cast<Index>(n));
    nrows = ncols = dim;
    width = w;
}

std::istream& BandMat::read(std::istream& in) {
    // Signed and wide, so that "-1" or a huge size is seen instead of wrapping.
    std::int64_t dim = 0, w = 0;
    in >> dim >> w;
    if (!in) return in;
    if (dim < 0 || w < 0 || dim > std::numeric_limits<Index>::max())
        throw Exception::matvec(0, "BandMat::read(std::istream&)");
    // A band wider than the matrix holds nothing more: the rows of the text are the same.
    if (dim == 0)
        w = 0;
    else if (w >= dim)
        w = dim - 1;
    if (static_cast<std::uint64_t>(dim) * static_cast<std::uint64_t>(w + 1) >
        std::numeric_limits<Index>::max())
        throw Exception::matvec(0, "BandMat::read(std::istream&)");
    reset(static_cast<Index>(dim), static_cast<Index>(w));
    Float* p = wbegin();
    for (Index i = 1; i <= nrows; ++i)
        for (Index j = i; j <= i + width; ++j, ++p) {
            if (j > nrows) {
                *p = 0;
            } else if (!(in >> *p)) {
                return in;  // the rest stays unwritten; the caller sees the failure
            }
        }
    return in;
}

std::ostream& BandMat::write(std::ostream& out) const {
    const std::streamsize w = out.width();
    out.width(w);
    out << nrows << ' ';
    out.width(w);
    out << width << "\n\n";
    const Float* p = begin();
    for (Index i = 1; i <= nrows; ++i) {
        const Float* row = p + static_cast<std::size_t>(i - 1) * (width + 1);
        const Index last = (nrows - i < width) ? nrows : i + width;
        for (Index j = i; j <= last; ++j) {
            out.width(w);
            out << row[j - i] << ' ';
        }
        out << '\n';
    }
    return out;
}

BandMat& BandMat::operator*=(Float f) {
    Float* p = wbegin();
    for (Index k = 0, n = size(); k < n; ++k) p[k] *= f;
    return *this;
}

Vec BandMat::operator*(const Vec& x) const {
    const Index n = nrows, w1 = width + 1;
    Vec r(n);
    Float* out = r.wbegin();
    const Float* b = begin();
    const Float* v = x.begin();
    for (Index i = 1; i <= n; ++i) {
        Float s = 0;
        // lower part through symmetry: B(k, i) for k < i
        for (Index k = (i > width ? i - width : 1); k < i; ++k)
            s += b[static_cast<std::size_t>(k - 1) * w1 + (i - k)] * v[k - 1];
        const Index last = (n - i < width) ? n : i + width;
        const Float* row = b + static_cast<std::size_t>(i - 1) * w1;
        for (Index j = i; j <= last; ++j) s += row[j - i] * v[j - 1];
        out[i - 1] = s;
    }
    return r;
}

Mat operator*(const BandMat& B, const Mat& M) {
    if (B.rows() != M.rows())
        throw Exception::matvec(0, "Mat operator*(const BandMat&, const Mat&)");
    const Index n = B.rows(), w = B.bandwidth(), w1 = w + 1, m = M.cols();
    Mat C(n, m);
    Float* c = C.wbegin();
    const Float* b = B.begin();
    const Float* a = M.begin();
    for (Index i = 1; i <= n; ++i) {
        Float* crow = c + static_cast<std::size_t>(i - 1) * m;
        const Index first = i > w ? i - w : 1;
        const Index last = (n - i < w) ? n : i + w;
        // B(i, k) as the value access gives it, read straight from the band storage
        auto bik = [&](Index k) {
            return k < i ? b[static_cast<std::size_t>(k - 1) * w1 + (i - k)]
                         : b[static_cast<std::size_t>(i - 1) * w1 + (k - i)];
        };
        // the first term initialises the row (0 + x, so that -0 sums come out as +0)
        {
            const Float f = bik(first);
            const Float* arow = a + static_cast<std::size_t>(first - 1) * m;
            for (Index j = 0; j < m; ++j) crow[j] = 0 + f * arow[j];
        }
        for (Index k = first + 1; k <= last; ++k) {
            const Float f = bik(k);
            const Float* arow = a + static_cast<std::size_t>(k - 1) * m;
            for (Index j = 0; j < m; ++j) crow[j] += f * arow[j];
        }
    }
    return C;
}

// L D L^T within the band: after the decomposition the diagonal holds D and the upper band
// holds L^T (unit diagonal implied).
void BandMat::cholDec(Float tol) {
    if (nrows == 0) throw Exception::matvec(0, "BandMat::cholDec(Float  tol) - zero dim matrix");
    const Index n = nrows, w1 = width + 1;
    Float* b = wbegin();
    const Float threshold = std::fabs(tol * b[0]);
    for (Index i = 1; i <= n; ++i) {
        Float* rowi = b + static_cast<std::size_t>(i - 1) * w1;
        const Float pivot = rowi[0];
        if (!(pivot > threshold))
            throw Exception::matvec(6, "BandMat::cholDec(Float  tol) - Matrix is not positive definite");
        const Index last = (n - i < width) ? n : i + width;
        for (Index k = i + 1; k <= last; ++k) {
            const Float f = rowi[k - i] / pivot;
            Float* rowk = b + static_cast<std::size_t>(k - 1) * w1;
            for (Index j = k; j <= last; ++j) rowk[j - k] -= f * rowi[j - i];
        }
        for (Index k = i + 1; k <= last; ++k) rowi[k - i] /= pivot;
    }
}

void BandMat::solve(Vec& bv) {
    const Index n = nrows, w1 = width + 1;
    const Float* b = begin();
    Float* x = bv.wbegin();
    // forward: L y = b, L(k, i) = stored (i, k)
    for (Index k = 2; k <= n; ++k) {
        Float s = x[k - 1];
        for (Index i = (k > width ? k - width : 1); i < k; ++i)
            s -= b[static_cast<std::size_t>(i - 1) * w1 + (k - i)] * x[i - 1];
        x[k - 1] = s;
    }
    for (Index i = 1; i <= n; ++i) x[i - 1] /= b[static_cast<std::size_t>(i - 1) * w1];
    // backward: L^T x = z
    for (Index i = n; i >= 1; --i) {
        const Index last = (n - i < width) ? n : i + width;
        Float s = x[i - 1];
        for (Index k = i + 1; k <= last; ++k)
            s -= b[static_cast<std::size_t>(i - 1) * w1 + (k - i)] * x[k - 1];
        x[i - 1] = s;
    }
}

}  // namespace linalg

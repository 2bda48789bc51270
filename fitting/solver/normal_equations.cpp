#include "normal_equations.h"

#include <cmath>
#include <cstddef>
#include <utility>

#include "finite_values.h"

using linalg::BandMat;
using linalg::Float;
using linalg::Mat;
using linalg::Vec;

namespace {

// The small loops over the parameters run for every row of A; at -O2 they stay rolled
// unless told. Unrolling keeps every sum in its order, so the results stay the same.
#define KELMO_UNROLL _Pragma("GCC unroll 16")

// Without covariance P is diagonal: N = A^T P A and atpw = A^T P w come from one pass over
// the rows of A (O(rows u^2), nothing of the size of A is built), and the same pass checks
// that A and w are finite. U is the number of parameters when fixed at compile time (0:
// only known at run time). False when some element of A or w is not finite; N and atpw
// are then meaningless.
template <int U>
bool diagonal_normal_equations(const BandMat& P, const Mat& A, const Vec& w, Mat& N,
                               std::vector<Float>& atpw) {
    const int rows = static_cast<int>(A.rows());
    const int u = U > 0 ? U : static_cast<int>(A.cols());
    // With U fixed the sums live in local arrays, which the compiler knows apart from A and
    // keeps in registers; otherwise on the heap.
    constexpr int fixed = U > 0 ? U : 1;
    Float fixed_acc[fixed * fixed] = {}, fixed_atpw[fixed] = {};
    std::vector<Float> heap_acc(U > 0 ? 0 : static_cast<std::size_t>(u) * static_cast<std::size_t>(u), 0.0);
    Float* const accp = U > 0 ? fixed_acc : heap_acc.data();
    Float* const atpwp = U > 0 ? fixed_atpw : atpw.data();
    const Float* p = P.begin();
    const Float* arow = A.begin();
    const Float* wp = w.begin();
    // x - x is 0 for every finite x and NaN otherwise: one probe for the whole pass.
    Float probe = 0;
    // Leading rows of weight 1 (every coordinate without covariance): their terms
    // (1 a_ij) a_ik and (1 a_ik) a_ij are the same double, so while only such rows have
    // been summed, N is symmetric to the last bit and its upper triangle is enough.
    int i = 0;
    for (; i < rows && p[i] == 1; ++i, arow += u) {
        const Float wi = wp[i];
        probe += wi - wi;
        KELMO_UNROLL
        for (int j = 0; j < u; ++j) {
            probe += arow[j] - arow[j];
            const Float paj = 1 * arow[j];
            Float* accrow = accp + static_cast<std::size_t>(j) * static_cast<std::size_t>(u);
            KELMO_UNROLL
            for (int k = j; k < u; ++k) accrow[k] += paj * arow[k];
            atpwp[j] += paj * wi;
        }
    }
    for (int j = 0; j < u; ++j)
        for (int k = 0; k < j; ++k)
            accp[static_cast<std::size_t>(j) * static_cast<std::size_t>(u) + static_cast<std::size_t>(k)] =
                accp[static_cast<std::size_t>(k) * static_cast<std::size_t>(u) + static_cast<std::size_t>(j)];
    // The other rows (constraints, or weights from a covariance) in full.
    for (; i < rows; ++i, arow += u) {
        const Float pi = p[i];
        const Float wi = wp[i];
        probe += wi - wi;
        KELMO_UNROLL
        for (int j = 0; j < u; ++j) {
            probe += arow[j] - arow[j];
            // No test for a zero factor: for finite values a zero term leaves every sum as
            // it is (a sum that starts at +0 is never -0), and sums over values that are not
            // finite are thrown away below. Without the branch the loop stays straight.
            const Float paj = pi * arow[j];
            Float* accrow = accp + static_cast<std::size_t>(j) * static_cast<std::size_t>(u);
            KELMO_UNROLL
            for (int k = 0; k < u; ++k) accrow[k] += paj * arow[k];
            atpwp[j] += paj * wi;
        }
    }
    if (!(probe == 0)) return false;
    for (int j = 1; j <= u; ++j) {
        for (int k = 1; k <= u; ++k)
            N(j, k) = accp[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(u) + static_cast<std::size_t>(k - 1)];
        // The caller's sums start at 0 as these did.
        if (U > 0) atpw[static_cast<std::size_t>(j - 1)] = fixed_atpw[j - 1];
    }
    return true;
}

// v = w - A dx and, for a diagonal P, both sums of the standard errors in the same pass:
// sum_v = v^T P v over all rows, sum_w = w^T P w over the first `coordinates` rows (each
// summed in row order, as unit_weight_error does).
template <int U>
void residual_rows(const BandMat& P, const Mat& A, const Vec& w, const Vec& dx, Vec& v,
                   int coordinates, Float& sum_v, Float& sum_w) {
    const int rows = static_cast<int>(A.rows());
    const int u = U > 0 ? U : static_cast<int>(A.cols());
    const bool diagonal = P.bandwidth() == 0;
    const Float* p = P.begin();
    const Float* arow = A.begin();
    const Float* wp = w.begin();
    const Float* dxp = dx.begin();
    Float* vp = v.wbegin();
    Float sv = 0, sw = 0;
    for (int i = 0; i < rows; ++i, arow += u) {
        Float sum = 0;
        KELMO_UNROLL
        for (int j = 0; j < u; ++j) sum += arow[j] * dxp[j];
        const Float vi = wp[i] - sum;
        vp[i] = vi;
        if (diagonal) {
            sv += vi * p[i] * vi;
            if (i < coordinates) sw += wp[i] * p[i] * wp[i];
        }
    }
    sum_v = sv;
    sum_w = sw;
}

#undef KELMO_UNROLL

// The parameter counts of the figures get their own unrolled copies.
template <template <int> class Kernel, class... Args>
auto by_parameter_count(int u, Args&&... args) {
    switch (u) {
        case 2: return Kernel<2>::run(std::forward<Args>(args)...);
        case 3: return Kernel<3>::run(std::forward<Args>(args)...);
        case 4: return Kernel<4>::run(std::forward<Args>(args)...);
        case 5: return Kernel<5>::run(std::forward<Args>(args)...);
        case 6: return Kernel<6>::run(std::forward<Args>(args)...);
        case 7: return Kernel<7>::run(std::forward<Args>(args)...);
        case 8: return Kernel<8>::run(std::forward<Args>(args)...);
        default: return Kernel<0>::run(std::forward<Args>(args)...);
    }
}

template <int U>
struct diagonal_normal_equations_kernel {
    template <class... Args>
    static bool run(Args&&... args) { return diagonal_normal_equations<U>(std::forward<Args>(args)...); }
};

template <int U>
struct residuals_kernel {
    template <class... Args>
    static void run(Args&&... args) { residual_rows<U>(std::forward<Args>(args)...); }
};

}  // namespace

// sqrt(q / r), or sqrt(q) without redundancy, with q = z^T P z for the vector z that equals
// `vec` in its first `used` rows and 0 below them.
Float unit_weight_error(const BandMat& P, const Vec& vec, int used, int redundancy) {
    const int order = static_cast<int>(P.rows());
    Float sum = 0;
    if (P.bandwidth() == 0) {
        const Float* p = P.begin();  // width 0: the diagonal, one element per row
        const Float* z = vec.begin();
        for (int k = 0; k < used; ++k) sum += z[k] * p[k] * z[k];
    } else {
        Vec z(static_cast<linalg::Index>(order));
        for (int k = 1; k <= order; ++k) z(k) = k <= used ? vec(k) : 0.0;
        const Vec Pz = P * z;
        for (int k = 1; k <= order; ++k) sum += z(k) * Pz(k);
    }
    return redundancy < 1 ? std::sqrt(sum) : std::sqrt(sum / redundancy);
}

// w^T P w over all rows: the sum the adjustment minimises, constraint rows included. Its
// coordinate rows alone go to `coordinate_sum`.
Float weighted_square_sum(const BandMat& P, const Vec& w, int coordinates, Float& coordinate_sum) {
    const int order = static_cast<int>(P.rows());
    Float sum = 0;
    if (P.bandwidth() == 0) {
        const Float* p = P.begin();
        const Float* z = w.begin();
        for (int k = 0; k < coordinates; ++k) sum += z[k] * p[k] * z[k];
        coordinate_sum = sum;
        for (int k = coordinates; k < order; ++k) sum += z[k] * p[k] * z[k];
        return sum;
    }
    // Band P: the constraint rows have only their diagonal (setup_weights).
    Vec z(static_cast<linalg::Index>(order));
    for (int k = 1; k <= order; ++k) z(k) = k <= coordinates ? w(k) : 0.0;
    const Vec Pz = P * z;
    for (int k = 1; k <= order; ++k) sum += z(k) * Pz(k);
    coordinate_sum = sum;
    for (int k = coordinates + 1; k <= order; ++k) sum += w(k) * P(k, k) * w(k);
    return sum;
}

// N = A^T P A and atpw = A^T P w when A and w are finite (false otherwise). A band P goes
// through the product P A, since (P A)^T w = A^T P w for a symmetric P.
bool normal_equations(const BandMat& P, const Mat& A, const Vec& w, Mat& N,
                      std::vector<Float>& atpw) {
    const int rows = static_cast<int>(A.rows()), u = static_cast<int>(A.cols());
    if (P.bandwidth() == 0)
        return by_parameter_count<diagonal_normal_equations_kernel>(u, P, A, w, N, atpw);
    if (!all_finite(w) || !all_finite(A)) return false;
    const Mat PA = P * A;
    N = linalg::transposed(A) * PA;
    for (int i = 1; i <= rows; ++i) {
        const Float wi = w(i);
        for (int j = 1; j <= u; ++j) atpw[static_cast<std::size_t>(j - 1)] += PA(i, j) * wi;
    }
    return true;
}

void residuals(const BandMat& P, const Mat& A, const Vec& w, const Vec& dx, Vec& v, int coordinates,
               Float& sum_v, Float& sum_w) {
    by_parameter_count<residuals_kernel>(static_cast<int>(A.cols()), P, A, w, dx, v, coordinates, sum_v, sum_w);
}

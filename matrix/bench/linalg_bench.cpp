// Speed of the fitting engine's matrix work: the normal matrix A^T (P A) of a tall design
// matrix with a diagonal weight band, the inversion of an 8 x 8 normal matrix, and the SVD of
// a 3000 x 8 matrix.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "linalg.h"

using namespace linalg;

namespace {

constexpr Index kDim = 3;   // coordinates per point
constexpr Index kNc = 2;    // constraint rows
constexpr Index kU = 8;     // parameters

Mat design_matrix(Index rows, Index cols, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::normal_distribution<Float> normal;
    Mat A(rows, cols);
    Float* p = A.wbegin();
    for (Index k = 0; k < rows * cols; ++k) p[k] = normal(gen);
    return A;
}

BandMat weights(Index order) {
    BandMat P;
    P.reset(order, 0);
    P.set_all(1);
    for (Index i = order - kNc + 1; i <= order; ++i) P(i, i) = 1.0e7;
    return P;
}

// N = A^T (P A): the product P A reads A once and writes a matrix of A's size; the view
// product reads A and P A once more. No copy of A is made (the view shares its storage).
void BM_NormalMatrix(benchmark::State& state) {
    const Index n = static_cast<Index>(state.range(0));
    const Index rows = n * kDim + kNc;
    const Mat A = design_matrix(rows, kU, 1);
    const BandMat P = weights(rows);
    const Float* storage = A.begin();
    for (auto _ : state) {
        Mat N = transposed(A) * (P * A);
        benchmark::DoNotOptimize(N.begin());
    }
    if (A.begin() != storage || A.use_count() != 1) state.SkipWithError("A was copied");
    state.SetComplexityN(n);
    state.counters["points"] = n;
}
BENCHMARK(BM_NormalMatrix)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The two halves of the hot path on their own, at n = 10^6.
void BM_BandTimesDesign(benchmark::State& state) {
    const Index rows = 1000000 * kDim + kNc;
    const Mat A = design_matrix(rows, kU, 2);
    const BandMat P = weights(rows);
    for (auto _ : state) {
        Mat PA = P * A;
        benchmark::DoNotOptimize(PA.begin());
    }
}
BENCHMARK(BM_BandTimesDesign)->Unit(benchmark::kMillisecond);

void BM_ViewTimesDense(benchmark::State& state) {
    const Index rows = 1000000 * kDim + kNc;
    const Mat A = design_matrix(rows, kU, 3);
    const Mat B = design_matrix(rows, kU, 4);
    for (auto _ : state) {
        Mat N = transposed(A) * B;
        benchmark::DoNotOptimize(N.begin());
    }
}
BENCHMARK(BM_ViewTimesDense)->Unit(benchmark::kMillisecond);

void BM_Invert8x8(benchmark::State& state) {
    const Mat D = design_matrix(40, kU, 5);
    const Mat N = transposed(D) * D;  // a well-conditioned normal matrix
    for (auto _ : state) {
        Mat Q = inverse(N);
        benchmark::DoNotOptimize(Q.begin());
    }
}
BENCHMARK(BM_Invert8x8);

void BM_SVD3000x8(benchmark::State& state) {
    const Mat A = design_matrix(3000, kU, 6);
    for (auto _ : state) {
        SVD svd(A);
        svd.decompose();
        benchmark::DoNotOptimize(svd.tol());
    }
}
BENCHMARK(BM_SVD3000x8)->Unit(benchmark::kMicrosecond);

void BM_PseudoInverse8x8(benchmark::State& state) {
    const Mat D = design_matrix(40, kU, 7);
    const Mat N = transposed(D) * D;
    for (auto _ : state) {
        Mat Q = pseudo_inverse(N);
        benchmark::DoNotOptimize(Q.begin());
    }
}
BENCHMARK(BM_PseudoInverse8x8);

}  // namespace

BENCHMARK_MAIN();

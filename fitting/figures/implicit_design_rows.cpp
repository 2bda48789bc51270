// The design rows of the implicit family (kelmo_implicit_base::outer_iteration): for every
// point the derivatives of its foot point in input coordinates by every parameter.
//
// Per point, with g the gradient of F at the foot point x, p the local measured point and
// H the second derivatives of F there (see kelmo_implicit_base.h for the conditions f):
//     B   = d f / d g            (the parallel conditions by the gradient; first row 0)
//     G   = d f / d x through p - x (first row g^T)
//     Cdx = d f / d x = B H + G, condition_dp = d f / d p = -G with its first row 0
//     W5  = d f / d shape at fixed points = [e1 | B] [dF/dshape; d g/dshape]
//     O   = -(condition_dp work3 + W5), work3 = d p / d params
//     J   = least-squares solution of Cdx J = O (d x / d params)
//     rows of A = R^T J + the shift columns + dR_m^T x in the angle columns.
// Each step below is one named operation on small fixed-size matrices (small_mat.h); the
// sums run in one fixed order, so the rows are the same to the last bit on every thread.
#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "kelmo_implicit_base.h"
#include "small_mat.h"

namespace {

constexpr Float determinant_limit = 1e-30;
constexpr int max_parameters = max_implicit_parameters;

// What the rows of every point share within one iteration (read only while they are built).
template <int dim>
struct design_data {
    int n = 0, a = 0, c = 0, u = 0;
    int shift_col = 0;  // columns shift_col+1 .. shift_col+dim
    int angle_col = 0;  // columns angle_col+1 .. angle_col+c
    small_mat<dim, dim> rot{}, dRm[3]{};
    Float shift[3] = {};
    const Float* pts = nullptr;
    const Float* local = nullptr;
    const Float* foot = nullptr;
    Float* rows = nullptr;
};

// What the rows of one point need for themselves; one per thread.
//
// Thread safety: matrices and vectors share storage under a plain reference count, so no
// handle may be copied, assigned or destroyed on two threads at once. The worker threads
// of design_rows touch no matrix of the figure: they read plain arrays (design_data's
// copies and raw pointers, the gathered outputs of linearize) and write disjoint rows of A
// through a raw pointer. The only handles they use are this struct's: each is made with
// storage of its own (never a copy of another handle), belongs to exactly one thread from
// its construction on, and the handles it shares storage with (the SVD's copy of a local
// matrix) are made on that thread too. The main thread reads them again only after join.
template <int dim>
struct design_scratch {
    static constexpr int conditions = dim == 3 ? 4 : 2;
    explicit design_scratch(const Mat& work3, int u)
        : column(static_cast<linalg::Index>(conditions)),
          solution(static_cast<linalg::Index>(dim)) {
        const Float* w = work3.begin();
        for (int r = 0; r < dim; ++r)
            for (int j = 0; j < u; ++j) w3(r, j) = w[r * u + j];
    }
    small_mat<dim, max_parameters> w3;  // work3; the angle columns are the current point's
    linalg::SVD svd;
    Vec column, solution;
    // The blocks of point n, which the family's matrices keep.
    bool has_last = false;
    small_mat<conditions, dim> G, Cdx;
    small_mat<conditions, max_parameters> W5;
    small_mat<dim, max_parameters> J;
};

// B and G of the foot-point conditions at foot point x of local point p, gradient g.
template <int dim>
void condition_blocks(const Float* g, const Float* p, const Float* x,
                      small_mat<dim == 3 ? 4 : 2, dim>& B, small_mat<dim == 3 ? 4 : 2, dim>& G) {
    if constexpr (dim == 3) {
        B = {{{0, 0, 0},
              {p[1] - x[1], x[0] - p[0], 0},
              {x[2] - p[2], 0, p[0] - x[0]},
              {0, p[2] - x[2], x[1] - p[1]}}};
        G = {{{g[0], g[1], g[2]}, {g[1], -g[0], 0}, {-g[2], 0, g[0]}, {0, g[2], -g[1]}}};
    } else {
        B = {{{0, 0}, {p[1] - x[1], x[0] - p[0]}}};
        G = {{{g[0], g[1]}, {g[1], -g[0]}}};
    }
}

// W5 = [e1 | B] [W2 | 0], W2 the (dim+1) x a block [dF/dshape; d g/dshape] in rows of a:
// only the shape columns are non-zero.
template <int conditions, int dim>
small_mat<conditions, max_parameters> shape_columns(const small_mat<conditions, dim>& B,
                                                    const Float* W2, int a, int u) {
    small_mat<conditions, max_parameters> W5;
    KELMO_UNROLL
    for (int r = 0; r < conditions; ++r)
        KELMO_UNROLL
        for (int j = 0; j < u; ++j) {
            Float sum = 0;
            if (j < a) {
                sum = r == 0 ? W2[j] : 0;
                KELMO_UNROLL
                for (int l = 0; l < dim; ++l) sum += B(r, l) * W2[(l + 1) * a + j];
            }
            W5(r, j) = sum;
        }
    return W5;
}

// The angle columns of work3 for point k: dR_m (X - shift), X the input point.
template <int dim>
void rotation_columns(const design_data<dim>& d, int k, small_mat<dim, max_parameters>& w3) {
    small_mat<dim, 1> dp;
    KELMO_UNROLL
    for (int j = 0; j < dim; ++j) dp(j, 0) = d.pts[(k - 1) * dim + j] - d.shift[j];
    for (int m = 0; m < d.c; ++m) {
        const small_mat<dim, 1> column = product(d.dRm[m], dp);
        KELMO_UNROLL
        for (int r = 0; r < dim; ++r) w3(r, d.angle_col + m) = column(r, 0);
    }
}

// O = -(condition_dp work3 + W5), condition_dp = -G with its first row 0.
template <int conditions, int dim>
small_mat<conditions, max_parameters> right_hand_side(
    const small_mat<conditions, max_parameters>& W5, const small_mat<conditions, dim>& G,
    const small_mat<dim, max_parameters>& w3, int u) {
    small_mat<conditions, max_parameters> O;
    KELMO_UNROLL
    for (int r = 0; r < conditions; ++r)
        KELMO_UNROLL
        for (int j = 0; j < u; ++j) {
            Float sum = W5(r, j);
            if (r > 0)
                KELMO_UNROLL
                for (int l = 0; l < dim; ++l) sum -= G(r, l) * w3(l, j);
            O(r, j) = -sum;
        }
    return O;
}

// J by the singular value decomposition of Cdx, column by column of O.
template <int dim, int conditions>
small_mat<dim, max_parameters> svd_solution(const small_mat<conditions, dim>& Cdx,
                                            const small_mat<conditions, max_parameters>& O,
                                            int u, design_scratch<dim>& sc) {
    small_mat<dim, max_parameters> J;
    try {
        Mat cdx(static_cast<linalg::Index>(conditions), static_cast<linalg::Index>(dim));
        for (int r = 0; r < conditions; ++r)
            for (int s = 0; s < dim; ++s) cdx(r + 1, s + 1) = Cdx(r, s);
        sc.svd.reset(cdx);
        sc.svd.decompose();
        for (int j = 0; j < u; ++j) {
            for (int r = 0; r < conditions; ++r) sc.column(r + 1) = O(r, j);
            sc.svd.solve(sc.column, sc.solution);
            for (int r = 0; r < dim; ++r) J(r, j) = sc.solution(r + 1);
        }
    } catch (const linalg::Exception::matvec& e) {
        throw ke_exception_gmv("kelmo_implicit_base::outer_iteration()", "Inversion", e.code,
                               e.description);
    }
    return J;
}

// J = least-squares solution of Cdx J = O: (Cdx^T Cdx)^-1 Cdx^T O when the normal matrix is
// clearly regular, else by the singular value decomposition. The SVD route also serves
// small figures, whose normal matrices have tiny determinants although they are well
// conditioned; no point ever borrows the previous point's derivatives.
template <int dim, int conditions>
small_mat<dim, max_parameters> foot_point_derivatives(
    const small_mat<conditions, dim>& Cdx, const small_mat<conditions, max_parameters>& O,
    int u, design_scratch<dim>& sc) {
    small_mat<dim, dim> M = transposed_product(Cdx, Cdx);
    if (!(std::fabs(determinant(M)) >= determinant_limit) || !invert(M))
        return svd_solution(Cdx, O, u, sc);
    return product(M, transposed_product(Cdx, O, u), u);
}

// The dim rows of point k in A: the derivatives of R^T x + shift, i.e. R^T J plus the
// shift columns and, for the angles, dR_m^T x.
template <int dim>
void foot_point_rows(const design_data<dim>& d, int k, const small_mat<dim, max_parameters>& J,
                     const small_mat<dim, 1>& x, int u) {
    small_mat<dim, max_parameters> rows = transposed_product(d.rot, J, u);
    KELMO_UNROLL
    for (int r = 0; r < dim; ++r) rows(r, d.shift_col + r) += 1;
    for (int m = 0; m < d.c; ++m) {
        const small_mat<dim, 1> turned = transposed_product(d.dRm[m], x);
        KELMO_UNROLL
        for (int r = 0; r < dim; ++r) rows(r, d.angle_col + m) += turned(r, 0);
    }
    Float* out = d.rows + static_cast<std::size_t>(k - 1) * dim * u;
    KELMO_UNROLL
    for (int r = 0; r < dim; ++r)
        KELMO_UNROLL
        for (int j = 0; j < u; ++j) out[r * u + j] = rows(r, j);
}

// The rows of point k (1-based) of A from linearize's outputs gp (gradient), H (work1) and
// W2 (work2), with the dimension fixed at compile time so that the many small loops per
// point unroll; U is the number of parameters when it is fixed as well (the common
// figures), 0 when it is only known at run time.
template <int dim, int U>
void point_rows(const design_data<dim>& d, design_scratch<dim>& sc, int k, const Float* gp,
                const Float* H, const Float* W2) {
    constexpr int conditions = dim == 3 ? 4 : 2;
    const int u = U > 0 ? U : d.u;
    const Float* p = d.local + (k - 1) * dim;
    small_mat<dim, 1> x;
    small_mat<dim, dim> hessian;
    KELMO_UNROLL
    for (int j = 0; j < dim; ++j) {
        x(j, 0) = d.foot[(k - 1) * dim + j];
        KELMO_UNROLL
        for (int s = 0; s < dim; ++s) hessian(j, s) = H[j * dim + s];
    }

    small_mat<conditions, dim> B, G;
    condition_blocks<dim>(gp, p, &x(0, 0), B, G);
    const small_mat<conditions, dim> Cdx = plus_product(G, B, hessian);
    const small_mat<conditions, max_parameters> W5 = shape_columns(B, W2, d.a, u);
    if (d.c > 0) rotation_columns(d, k, sc.w3);
    const small_mat<conditions, max_parameters> O = right_hand_side(W5, G, sc.w3, u);
    const small_mat<dim, max_parameters> J = foot_point_derivatives(Cdx, O, u, sc);
    foot_point_rows(d, k, J, x, u);

    if (k == d.n) {
        sc.has_last = true;
        for (int r = 0; r < conditions; ++r) {
            for (int col = 0; col < dim; ++col) {
                sc.G(r, col) = G(r, col);
                sc.Cdx(r, col) = Cdx(r, col);
            }
            for (int j = 0; j < u; ++j) sc.W5(r, j) = W5(r, j);
        }
        for (int r = 0; r < dim; ++r)
            for (int j = 0; j < u; ++j) sc.J(r, j) = J(r, j);
    }
}

// Below this many points the rows are built on the calling thread alone.
constexpr int parallel_minimum = 20000;
// Points whose linearize outputs are gathered before the threads build their rows.
constexpr int block_points = 65536;

}  // namespace

// The steps of outer_iteration; a friend of kelmo_implicit_base, as they read the figure's
// matrices of this iteration and write its design rows and work matrices.
struct implicit_design_rows {
    // What the rows of all points share, read from the figure's matrices of this iteration;
    // work3's shift columns (-R: the local measured point R (X - shift)) are set first.
    template <int dim, int U>
    static design_data<dim> iteration_data(kelmo_implicit_base& f) {
        design_data<dim> d;
        d.n = f.n;
        d.a = f.a;
        d.c = f.c;
        d.u = U > 0 ? U : f.u;
        d.shift_col = f.a;
        d.angle_col = f.a + dim;
        const Mat& R = f.R;
        for (int k = 1; k <= dim; ++k)
            for (int j = 1; j <= dim; ++j) f.work3(k, d.shift_col + j) = -R(k, j);

        const Mat* dR_space[3] = {&f.dR_domega, &f.dR_dfi, &f.dR_dkappa};
        const Vec& shift = f.shift;
        for (int r = 0; r < dim; ++r) {
            d.shift[r] = shift(r + 1);
            for (int s = 0; s < dim; ++s) {
                d.rot(r, s) = R(r + 1, s + 1);
                for (int m = 0; m < d.c; ++m) {
                    const Mat& dR = dim == 3 ? *dR_space[m] : static_cast<const Mat&>(f.dR2);
                    d.dRm[m](r, s) = dR(r + 1, s + 1);
                }
            }
        }
        d.pts = f.points.begin();
        d.local = f.local_points.begin();
        d.foot = f.foot_local.begin();
        d.rows = f.A.wbegin();
        return d;
    }

    // Many points: linearize's outputs of a block of points are gathered on this thread, then
    // the threads build the rows of their shares of the block side by side.
    template <int dim, int U>
    static void threaded_rows(kelmo_implicit_base& f, const design_data<dim>& d,
                       std::vector<design_scratch<dim>>& scratch) {
        const int n = d.n, a = d.a;
        const int threads = static_cast<int>(scratch.size());
        const kelmo_implicit_base& outputs = f;  // linearize's results, read without copying
        // Per point: gradient (dim), work1 (dim x dim), work2 ((dim+1) x a).
        const std::size_t h_at = dim, w2_at = dim + dim * dim;
        const std::size_t stride = w2_at + static_cast<std::size_t>((dim + 1) * a);
        // Every element is written before it is read: no zeroing needed.
        const std::unique_ptr<Float[]> gathered(
            new Float[stride * static_cast<std::size_t>(std::min(n, block_points))]);
        for (int first = 1; first <= n; first += block_points) {
            const int last = std::min(n, first + block_points - 1);
            for (int k = first; k <= last; ++k) {
                f.linearize(k);
                Float* out = gathered.get() + stride * static_cast<std::size_t>(k - first);
                const Float* g = outputs.gradient.begin();
                const Float* H = outputs.work1.begin();
                const Float* W2 = outputs.work2.begin();
                std::copy(g, g + dim, out);
                std::copy(H, H + dim * dim, out + h_at);
                std::copy(W2, W2 + (dim + 1) * a, out + w2_at);
            }
            // Thread t builds the rows of its share of the block; a failure is kept with its
            // point, and the first point's failure is the one passed on.
            const int count = last - first + 1;
            std::vector<std::exception_ptr> failure(static_cast<std::size_t>(threads));
            auto work = [&](int t) {
                const long long share = count;
                const int from = first + static_cast<int>(share * t / threads);
                const int to = first + static_cast<int>(share * (t + 1) / threads);
                try {
                    for (int k = from; k < to; ++k) {
                        const Float* in =
                            gathered.get() + stride * static_cast<std::size_t>(k - first);
                        point_rows<dim, U>(d, scratch[static_cast<std::size_t>(t)], k, in,
                                           in + h_at, in + w2_at);
                    }
                } catch (...) {
                    failure[static_cast<std::size_t>(t)] = std::current_exception();
                }
            };
            // scratch[t] is thread t's alone (see design_scratch); the vector was filled up
            // front, so no element moves while the threads run.
            // A thread that cannot be started (no room for its stack) leaves its share to
            // this one: the rows come out the same, only slower.
            std::vector<std::thread> helpers;
            helpers.reserve(static_cast<std::size_t>(threads));
            int started = 1;
            try {
                for (; started < threads; ++started) helpers.emplace_back(work, started);
            } catch (const std::system_error&) {
            }
            work(0);
            for (int t = started; t < threads; ++t) work(t);
            for (std::thread& helper : helpers) helper.join();
            for (const std::exception_ptr& e : failure)
                if (e) std::rethrow_exception(e);
        }
    }

    // The family's matrices keep the last point's blocks, work3 its angle columns.
    template <int dim>
    static void keep_last_point(kelmo_implicit_base& f, const design_data<dim>& d,
                         const design_scratch<dim>& s) {
        constexpr int conditions = dim == 3 ? 4 : 2;
        const int u = d.u;
        for (int r = 0; r < conditions; ++r) {
            for (int col = 0; col < dim; ++col) {
                f.condition_dx(r + 1, col + 1) = s.Cdx(r, col);
                f.condition_dp(r + 1, col + 1) = r == 0 ? 0 : -s.G(r, col);
            }
            for (int j = 0; j < u; ++j) f.work5(r + 1, j + 1) = s.W5(r, j);
        }
        for (int r = 0; r < dim; ++r)
            for (int j = 0; j < u; ++j) f.work4(r + 1, j + 1) = s.J(r, j);
        if (d.c > 0) {
            Float* w3 = f.work3.wbegin();
            for (int r = 0; r < dim; ++r)
                for (int m = 0; m < d.c; ++m)
                    w3[r * u + d.angle_col + m] = s.w3(r, d.angle_col + m);
        }
    }

    // The rows of all points. linearize works on the figure's own members, so it runs for one
    // point after the other on this thread; with many points its outputs are gathered for a
    // block, whose rows the threads then build side by side (each point's arithmetic is the
    // same, so the rows are the same to the last bit).
    template <int dim, int U>
    static void design_rows(kelmo_implicit_base& f) {
        const design_data<dim> d = iteration_data<dim, U>(f);
        const int threads = d.n >= parallel_minimum ? std::max(1, kelmo_threads()) : 1;
        std::vector<design_scratch<dim>> scratch;
        scratch.reserve(static_cast<std::size_t>(threads));
        const kelmo_implicit_base& outputs = f;  // linearize's results, read without copying
        for (int t = 0; t < threads; ++t) scratch.emplace_back(outputs.work3, d.u);

        if (threads == 1) {
            design_scratch<dim>& s = scratch[0];
            for (int k = 1; k <= d.n; ++k) {
                f.linearize(k);
                point_rows<dim, U>(d, s, k, outputs.gradient.begin(), outputs.work1.begin(),
                                   outputs.work2.begin());
            }
        } else {
            threaded_rows<dim, U>(f, d, scratch);
        }

        for (const design_scratch<dim>& s : scratch)
            if (s.has_last) keep_last_point(f, d, s);
    }

    // The parameter counts of the implicit figures get their own unrolled copy.
    template <int dim>
    static void design_rows_for(kelmo_implicit_base& f) {
        switch (f.u) {
            case 3: return design_rows<dim, 3>(f);
            case 4: return design_rows<dim, 4>(f);
            case 5: return design_rows<dim, 5>(f);
            case 6: return design_rows<dim, 6>(f);
            case 7: return design_rows<dim, 7>(f);
            case 8: return design_rows<dim, 8>(f);
            default: return design_rows<dim, 0>(f);
        }
    }
};

void kelmo_implicit_base::outer_iteration() {
    if (dim == 3)
        implicit_design_rows::design_rows_for<3>(*this);
    else
        implicit_design_rows::design_rows_for<2>(*this);
}

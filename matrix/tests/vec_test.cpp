// Storage sharing and the vector: copy on write, resize, element-wise operations and their codes.
#include <gtest/gtest.h>

#include <functional>

#include "fixtures.h"
#include "linalg.h"

using namespace linalg;
using namespace fixtures;

// A copy shares the original's block and both report a use count of 2. The first write through the
// non-const element access moves only the writer onto a private block.
TEST(MemRep, CopiesShareUntilOneWrites) {
    Vec v = vec({1, 2, 3});
    const Float* before = v.begin();
    Vec w = v;
    EXPECT_EQ(v.use_count(), 2);
    EXPECT_EQ(w.begin(), before);

    w(1) = 10;  // the copy leaves the block, the original keeps it
    EXPECT_EQ(v(1), 1);
    EXPECT_EQ(v.begin(), before);
    EXPECT_NE(w.begin(), before);
    // After the split each vector holds its block alone, so both counts drop back to 1.
    EXPECT_EQ(v.use_count(), 1);
    EXPECT_EQ(w.use_count(), 1);
    // The private block starts as a full copy, so the elements not written keep their values.
    EXPECT_EQ(w(2), 2);
    EXPECT_EQ(w(3), 3);

    const Float* private_block = w.begin();
    w(2) = 20;  // a second write into private storage copies nothing
    EXPECT_EQ(w.begin(), private_block);
}

// Reads through a const reference leave a shared block shared, and assigning a vector to itself
// through an alias changes neither its count nor its contents.
TEST(MemRep, ReadsNeverCopyAndSelfAssignmentIsHarmless) {
    Vec v = vec({4, 5});
    Vec w = v;
    const Vec& cv = v;
    EXPECT_EQ(cv(2), 5);
    EXPECT_EQ(v.use_count(), 2);  // the read-only access did not leave the block

    Vec& alias = v;
    v = alias;
    EXPECT_EQ(v.use_count(), 2);
    EXPECT_EQ(v(1), 4);

    // The same rules hold for the bare storage: after b = a, assigning b back to a keeps the one
    // shared block with a count of 2.
    MemRep<Index> a(3), b;
    b = a;
    a = b;
    EXPECT_EQ(a.use_count(), 2);
}

// Dimension zero, by default or by Vec(0), means no array and a null begin(). The dot product of
// two empty vectors is the empty sum, 0.
TEST(MemRep, EmptyStorageHasNoArray) {
    Vec empty;
    Vec zero(0);
    EXPECT_EQ(empty.dim(), 0u);
    EXPECT_EQ(empty.begin(), nullptr);
    EXPECT_EQ(zero.begin(), nullptr);
    EXPECT_EQ(empty.dot(zero), 0);
    EXPECT_EQ(empty * zero, 0);
}

TEST(Vec, ResetKeepsContentOnlyForTheSameDimension) {
    Vec v = vec({1, 2, 3});
    Vec shared = v;
    // A reset to the same dimension keeps the block, even a shared one, and its values.
    v.reset(3);
    EXPECT_EQ(static_cast<const Vec&>(v)(3), 3);
    EXPECT_EQ(v.begin(), shared.begin());
    // Another dimension gives v a new block.
    v.reset(5);
    EXPECT_EQ(v.dim(), 5u);
    EXPECT_EQ(shared(3), 3);  // a resize releases the old block, it never writes into it
    v.set_zero();
    for (Index i = 1; i <= 5; ++i) EXPECT_EQ(v(i), 0);
    // Resetting to zero releases the array, so begin() is null again.
    v.reset(0);
    EXPECT_EQ(v.begin(), nullptr);
}

TEST(Vec, Arithmetic) {
    const Vec v = vec({1, -2, 3});
    const Vec w = vec({0.5, 4, -1});

    Vec s = v + w;
    EXPECT_EQ(s(1), 1.5);
    EXPECT_EQ(s(2), 2);
    EXPECT_EQ(s(3), 2);

    Vec z = v * 0.0;  // a new vector of zeros; the operand is unchanged
    EXPECT_EQ(z.dim(), 3u);
    for (Index i = 1; i <= 3; ++i) EXPECT_EQ(z(i), 0);
    EXPECT_EQ(v(2), -2);
    EXPECT_NE(z.begin(), v.begin());

    // 1*0.5 + (-2)*4 + 3*(-1) = -10.5, the same through the member, the operator and the free
    // function.
    EXPECT_EQ(v.dot(w), 0.5 - 8 - 3);
    EXPECT_EQ(v * w, 0.5 - 8 - 3);
    EXPECT_EQ(dot(v, w), 0.5 - 8 - 3);

    Vec d(3);
    // d = v - w element by element: 1-0.5, -2-4 and 3-(-1).
    v.sub(w, d);
    EXPECT_EQ(d(1), 0.5);
    EXPECT_EQ(d(2), -6);
    EXPECT_EQ(d(3), 4);

    // copy_of shares the block rather than duplicating it.
    Vec c = copy_of(v);
    EXPECT_EQ(c.begin(), v.begin());

    Vec all(2);
    Vec all_shared = all;
    all.set_all(7);  // writes make shared storage private first
    EXPECT_EQ(all(1), 7);
    EXPECT_NE(all.begin(), all_shared.begin());
}

// With itself as the target, a shared vector first takes a private block, so other keeps 2. Then
// add(v, v) doubles: 6 + 6 = 12.
TEST(Vec, TargetMayBeTheOperand) {
    Vec v = vec({1, 2});
    Vec other = v;
    v.mul(3, v);
    EXPECT_EQ(v(1), 3);
    EXPECT_EQ(v(2), 6);
    EXPECT_EQ(other(2), 2);
    v.add(v, v);
    EXPECT_EQ(v(2), 12);
}

TEST(Vec, SizeMismatchesThrowCodeZero) {
    const Vec v2(2), v3 = vec({1, 2, 3}), v4 = vec({1, 2, 3, 4});
    Vec x3(3);
    const struct {
        const char* what;
        std::function<void()> f;
        const char* description;
    } cases[] = {
        {"sum of dimensions 3 and 4", [&] { (void)(v3 + v4); },
         "MatVecBase::add(const MatVecBase&, MatVecBase&)"},
        {"add into a target of another size", [&] { Vec x(2); v3.add(v3, x); },
         "MatVecBase::add(const MatVecBase&, MatVecBase&)"},
        {"sub of dimensions 3 and 4", [&] { v3.sub(v4, x3); },
         "MatVecBase::sub(const MatVecBase&, MatVecBase&)"},
        {"sub into a target of another size", [&] { Vec x(4); v3.sub(v3, x); },
         "MatVecBase::sub(const MatVecBase&, MatVecBase&)"},
        {"mul into a target of another size", [&] { Vec x(4); v3.mul(2, x); },
         "MatVecBase::mul(Float f, MatVecBase& X)"},
        {"dot of dimensions 2 and 3", [&] { (void)v2.dot(v3); },
         "Float VecBase::dot(const VecBase&) const"},
        {"free dot of dimensions 2 and 3", [&] { (void)dot(v2, v3); },
         "Float VecBase::dot(const VecBase&) const"},
        {"vector times vector", [&] { (void)(v3 * v4); }, "Float operator*(const Vec&, const Vec&)"},
    };
    // Each case must throw code 0 with the named function as its description.
    for (const auto& c : cases) expect_matvec(c.f, 0, c.description, c.what);
    EXPECT_EQ(x3.use_count(), 1);
}

/*
 * Element-wise arithmetic over the raw storage of any vector or matrix, plus the vector products.
 * Each operation first checks that the sizes agree and throws code 0 otherwise. Operands are read
 * through begin(), so a shared block is never copied, and the target is written through wbegin(),
 * which gives it a private block first when it shares one. The Vec operators build a fresh result
 * of the same dimension and hand it to mul or add.
 */
#include "linalg_vec.h"

namespace linalg {

void MatVecBase::mul(Float f, MatVecBase& X) const {
    if (size() != X.size()) throw Exception::matvec(0, "MatVecBase::mul(Float f, MatVecBase& X)");
    Float* x = X.wbegin();
    const Float* a = begin();
    for (Index k = 0, n = size(); k < n; ++k) x[k] = f * a[k];
}

void MatVecBase::add(const MatVecBase& B, MatVecBase& X) const {
    if (size() != B.size() || size() != X.size())
        throw Exception::matvec(0, "MatVecBase::add(const MatVecBase&, MatVecBase&)");
    Float* x = X.wbegin();
    const Float* a = begin();
    const Float* b = B.begin();
    for (Index k = 0, n = size(); k < n; ++k) x[k] = a[k] + b[k];
}

void MatVecBase::sub(const MatVecBase& B, MatVecBase& X) const {
    if (size() != B.size() || size() != X.size())
        throw Exception::matvec(0, "MatVecBase::sub(const MatVecBase&, MatVecBase&)");
    Float* x = X.wbegin();
    const Float* a = begin();
    const Float* b = B.begin();
    for (Index k = 0, n = size(); k < n; ++k) x[k] = a[k] - b[k];
}

void MatVecBase::set_all(Float x) {
    Float* p = wbegin();
    for (Index k = 0, n = size(); k < n; ++k) p[k] = x;
}

// Goes through set_all, so it gets the same writable access and private copy.
void MatVecBase::set_zero() { set_all(0); }

Float VecBase::dot(const VecBase& w) const {
    if (size() != w.size()) throw Exception::matvec(0, "Float VecBase::dot(const VecBase&) const");
    const Float* a = begin();
    const Float* b = w.begin();
    Float s = 0;
    for (Index k = 0, n = size(); k < n; ++k) s += a[k] * b[k];
    return s;
}

// R is new and unshared, so mul writes into it without copying anything.
Vec Vec::operator*(Float f) const {
    Vec R(dim());
    mul(f, R);
    return R;
}

Vec Vec::operator+(const Vec& w) const {
    Vec R(dim());
    add(w, R);
    return R;
}

Float operator*(const Vec& v, const Vec& w) {
    if (v.dim() != w.dim()) throw Exception::matvec(0, "Float operator*(const Vec&, const Vec&)");
    const Float* a = v.begin();
    const Float* b = w.begin();
    Float s = 0;
    for (Index k = 0, n = v.dim(); k < n; ++k) s += a[k] * b[k];
    return s;
}

// The arguments are taken by value, but a Vec copy only shares the block, so no elements are
// copied.
Float dot(Vec v, Vec w) { return v.dot(w); }

// The result shares v's block; the first write through either handle copies the elements.
Vec copy_of(const Vec& v) { return v; }

}  // namespace linalg

// seatable_ref: a read-only reference to a matrix or vector that can be pointed at another
// one. A figure reads its job's points and approximate values through it; for one solve
// coordinate_reduction points it at reduced copies (so the solver and nested fits read the
// reduced values through the same member) and back again, and the caller's matrices are
// never written. Reads go through the const access of the target, which never copies.
#pragma once

#include "linalg.h"

template <class T>
class seatable_ref {
public:
    explicit seatable_ref(const T& target) : target(&target) {}

    // Points the reference at `other` from now on; `other` must outlive its use.
    void seat(const T& other) { target = &other; }

    const T& get() const { return *target; }
    operator const T&() const { return *target; }  // NOLINT: passes on as the target

    // The target's read access (only those of T's kind are used).
    linalg::Float operator()(linalg::Index i) const { return (*target)(i); }
    linalg::Float operator()(linalg::Index r, linalg::Index c) const { return (*target)(r, c); }
    linalg::Index rows() const { return target->rows(); }
    linalg::Index cols() const { return target->cols(); }
    linalg::Index dim() const { return target->dim(); }
    const linalg::Float* begin() const { return target->begin(); }
    const linalg::Float* end() const { return target->end(); }

private:
    const T* target;
};

// Scalar and index types, the coded exception, shared copy-on-write storage and the vector.
//
// Every vector and matrix of the library is a handle to a reference-counted block of elements.
// Copies, assignments and returns by value share the block; the first write through a handle
// whose block is shared copies the elements into a private block. Reads never copy.
// Include "linalg.h", not this file.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace linalg {

using Float = double;         // element type: 64-bit IEEE real
using Index = std::uint32_t;  // dimensions and 1-based indices

namespace Exception {

// The one exception of the library: a code (the table is in linalg.h) and the text naming the
// operation that failed.
class matvec {
public:
    matvec(std::int32_t code_, std::string description_)
        : code(code_), description(std::move(description_)) {}
    std::int32_t code;
    std::string description;
};

}  // namespace Exception

// Reference-counted element storage. The reference count is a plain integer: objects sharing
// storage must stay on one thread (the threaded design rows of the fitting engine keep to
// this, see design_scratch there; its test runs under ThreadSanitizer).
template <class T>
class MemRep {
public:
    MemRep() : rep(new Block{nullptr, 0, 1}) {}
    explicit MemRep(Index n) : rep(new Block{n > 0 ? new T[n] : nullptr, n, 1}) {}
    MemRep(const MemRep& other) : rep(other.rep) { ++rep->count; }
    MemRep& operator=(const MemRep& other) {
        if (other.rep == rep) return *this;  // same block: nothing to count
        ++other.rep->count;
        release();
        rep = other.rep;
        return *this;
    }
    ~MemRep() { release(); }

    Index size() const { return rep->size; }

    // Read-only access: never copies.
    const T* begin() const { return rep->data; }
    const T* end() const { return rep->data + rep->size; }

    // Writable access: takes a private copy first when the block is shared.
    T* wbegin() {
        make_private();
        return rep->data;
    }
    T* wend() {
        make_private();
        return rep->data + rep->size;
    }

    // A different size gives a fresh block with undefined content; the same size keeps it.
    void resize(Index n) {
        if (n == rep->size) return;
        Block* fresh = new Block{nullptr, n, 1};
        if (n > 0) {
            try {
                fresh->data = new T[n];
            } catch (...) {
                delete fresh;
                throw;
            }
        }
        release();
        rep = fresh;
    }

    // Number of handles sharing this block.
    std::int32_t use_count() const { return rep->count; }

private:
    struct Block {
        T* data;
        Index size;
        std::int32_t count;
    };

    void release() {
        if (--rep->count == 0) {
            delete[] rep->data;
            delete rep;
        }
    }
    void make_private() {
        if (rep->count > 1) {
            Block* fresh = new Block{nullptr, rep->size, 1};
            if (rep->size > 0) {
                try {
                    fresh->data = new T[rep->size];
                } catch (...) {
                    delete fresh;
                    throw;
                }
                for (Index k = 0; k < rep->size; ++k) fresh->data[k] = rep->data[k];
            }
            --rep->count;
            rep = fresh;
        }
    }

    Block* rep;
};

// Operations on all stored elements at once, in storage order, whatever the shape.
// The target X must already have the right size; it is written through writable access.
class MatVecBase : public MemRep<Float> {
public:
    MatVecBase() = default;
    explicit MatVecBase(Index n) : MemRep<Float>(n) {}

    void mul(Float f, MatVecBase& X) const;                     // X = f * this
    void add(const MatVecBase& B, MatVecBase& X) const;         // X = this + B
    void sub(const MatVecBase& B, MatVecBase& X) const;         // X = this - B
    void set_all(Float x);
    void set_zero();
};

class VecBase : public MatVecBase {
public:
    VecBase() = default;
    explicit VecBase(Index n) : MatVecBase(n) {}

    // Scalar product, summed from the first element on.
    Float dot(const VecBase& w) const;
};

// Vector with 1-based elements; its dimension is the storage size. No index is checked.
class Vec : public VecBase {
public:
    Vec() = default;
    explicit Vec(Index n) : VecBase(n) {}

    Index dim() const { return size(); }
    Float& operator()(Index i) { return wbegin()[i - 1]; }
    Float operator()(Index i) const { return begin()[i - 1]; }
    // Keeps the elements only when n equals the dimension.
    void reset(Index n) { resize(n); }

    Vec operator*(Float f) const;
    Vec operator+(const Vec& w) const;
};

Float operator*(const Vec& v, const Vec& w);
Float dot(Vec v, Vec w);
Vec copy_of(const Vec& v);  // shares the argument's storage

}  // namespace linalg

// Feeds arbitrary text to the dense and band matrix readers, then runs whatever was read
// through the inversion, the SVD and the pseudo-inverse. Every failure must be a matrix
// exception (or a stream failure), never a crash, a hang or a read outside an array.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "linalg.h"

namespace {

// The readers accept up to 2^32 - 1 elements; the harness keeps to small matrices so that
// the run measures parsing and arithmetic, not the allocator.
bool small_sizes(const std::string& text) {
    std::istringstream in(text);
    long long a = 0, b = 0;
    if (!(in >> a >> b)) return true;  // the reader fails on its own
    return a >= -1000 && a <= 64 && b >= -1000 && b <= 64;
}

void exercise(const linalg::Mat& m) {
    using namespace linalg;
    try {
        (void)inverse(m);
    } catch (const Exception::matvec&) {
    }
    try {
        SVD svd(m);
        Vec x;
        svd.solve(Vec(m.rows()), x);
        (void)pseudo_inverse(m);
        (void)(transposed(m) * m);
    } catch (const Exception::matvec&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!small_sizes(text)) return 0;
    using namespace linalg;
    {
        std::istringstream in(text);
        Mat m;
        try {
            m.read(in);
            // elements that could not be read are undefined: give them a value
            if (!in) m.set_zero();
            exercise(m);
        } catch (const Exception::matvec&) {
        }
    }
    {
        std::istringstream in(text);
        BandMat b;
        try {
            b.read(in);
            if (!in) b.set_zero();
            std::ostringstream out;
            out << b;
            Mat dense(b);
            exercise(dense);
            (void)(b * dense);
            BandMat l = b;
            l.cholDec();
            Vec y(b.rows());
            y.set_all(1);
            l.solve(y);
        } catch (const Exception::matvec&) {
        }
    }
    return 0;
}

// Fuzzes the job-file reader: any text is read block by block as the main routine reads it
// (without building or solving figures). Refused covariance blocks throw ke_exception; any
// other escape, crash or sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "figure_factory.h"
#include "job_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    job_reader in(std::string(reinterpret_cast<const char*>(data), size));
    std::string keyword;
    Mat points;
    BandMat covariance;
    Vec constants, approx;
    while (in.read_token(keyword)) {
        try {
            constants.reset(0);
            approx.reset(0);
            const int dim = keyword_dim(keyword);
            const bool has_cm = read_figure_block(points, covariance, constants, approx, in, dim);
            if (has_cm && covariance.rows() != points.rows() * static_cast<linalg::Index>(dim))
                __builtin_trap();  // an accepted covariance always fits the points
            if (points.cols() != static_cast<linalg::Index>(dim)) __builtin_trap();
        } catch (const ke_exception&) {
        }
    }
    return 0;
}

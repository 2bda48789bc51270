// The result block of a solved figure in "output.txt".
#include <cmath>
#include <ctime>
#include <sstream>

#include "finite_output.h"
#include "kelmo_base.h"

namespace {

constexpr Float display_limit = 1e-50;


// A value, or the single digit 0 when it is too small to mean anything.
void write_value(std::ostream& out, Float value) {
    if (std::fabs(value) < display_limit)
        out << '0';
    else
        out << value;
}

// The standard deviation from a variance, or 0 when it is too small to mean anything.
void write_deviation(std::ostream& out, Float variance) {
    const Float deviation = kelmo_base::deviation_of(variance);
    if (std::fabs(deviation) < display_limit)
        out << '0';
    else
        out << deviation;
}

}  // namespace

// The inverse of a singular normal matrix holds no figure that means anything.
const char* const kelmo_singular_deviations_text =
    "The normal matrix is numerically singular, the standard deviations and the covariant "
    "matrix can't be computed.";

std::ostream& kelmo_base::report(std::ostream& result) {
    if (!solved) {
        result << kelmo_separator;
        throw ke_exception("kelmo_base::report", "The figure hasn't been solved yet");
    }
    // The block is rendered first and written only when every number in it is finite: a
    // value that is not (a step through the pseudo-inverse gone wrong) makes the block an
    // error text instead of a result.
    long not_finite = 0;
    std::ostringstream out;
    out.copyfmt(result);
    guard_finite_output(out, &not_finite);
    out << kelmo_separator;
    write_heading(out);
    out << "\n" << "(Numbers smaller than 1e-50 will be displayed as \"0\")" << "\n";
    if (redundancy() == 0) {
        for (int k = 1; k <= u; ++k) {
            out << "\n";
            write_value(out, x(k));
            out << "  ";
        }
        out << "\n\nNumber of points is: " << n;
        out << "\nThere is only necessary number of points, standard deviation can't be computed.";
    } else {
        const Mat& cxx = Cxx;
        bool without_deviations = deviations_unknown;
        for (int k = 1; k <= u; ++k) without_deviations = without_deviations || cxx(k, k) < 0;
        for (int k = 1; k <= u; ++k) {
            out << "\n";
            write_value(out, x(k));
            out << "  ";
            if (without_deviations) continue;
            write_deviation(out, cxx(k, k));
            out << "  ";
        }
        out << "\n\nNumber of points is: " << n;
        out << "\n"
            << (covariance_known ? "The covariant matrix of measuring is KNOWN"
                                 : "The covariant matrix of measuring is UNKNOWN");
        out << "\nMean standard error (a posteriori) sig0apo: " << sig0apo;
        if (covariance_known) {
            out << "\nMean standard error (a priori) sig0apr: " << sig0apr;
            out << "\nm0aposteriori^2/m0apriori^2: " << sig0apo * sig0apo / (sig0apr * sig0apr);
        }
        out << "\nNumber of iterations is: " << iterations;
        // ctime's fixed 25-character form ends with its own line end.
        out << "\nDate and time of computation: " << std::ctime(&start_time);
        out << "Computation time [ms]: " << (clock_end - clock_start);
        if (without_deviations)
            out << "\n" << kelmo_singular_deviations_text;
        else
            out << "\nAnd their covariant matrix is: " << "\n" << Cxx;
    }
    out << "\n\n";
    if (not_finite != 0)
        throw ke_exception("kelmo_base::report",
                           "The solution holds a value that isn't a finite number, it can't be used");
    result << out.str();
    return result;
}

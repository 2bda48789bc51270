// Kelmo's output never shows "nan" or "inf": its streams format numbers through this facet,
// which writes a value that is not finite as the word "undefined" (in the field's width)
// and counts it. The report renders into a guarded buffer and refuses a result block that
// needed the word; the iteration log keeps it, as a record of a failed step.
#pragma once

#include <locale>
#include <ostream>

class finite_num_put : public std::num_put<char> {
public:
    // `count`, when given, is raised by one for every value that is not finite; it must
    // outlive every stream that uses the facet.
    explicit finite_num_put(long* count = nullptr) : count(count) {}

protected:
    iter_type do_put(iter_type out, std::ios_base& str, char_type fill,
                     double value) const override;
    iter_type do_put(iter_type out, std::ios_base& str, char_type fill,
                     long double value) const override;

private:
    iter_type put_undefined(iter_type out, std::ios_base& str, char_type fill) const;
    long* count;
};

// Gives `out` the classic number format with the facet above.
void guard_finite_output(std::ostream& out, long* count = nullptr);

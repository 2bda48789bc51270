/*
 * A number facet that writes any non-finite double or long double as "undefined" and lets finite
 * values through unchanged. put_undefined pads the word to the stream's width on the side set by
 * adjustfield, and raises the optional counter. guard_finite_output installs the facet into a
 * classic locale.
 */
#include "finite_output.h"

#include <cmath>
#include <cstring>

namespace {
const char* const undefined_text = "undefined";
}  // namespace

finite_num_put::iter_type finite_num_put::put_undefined(iter_type out, std::ios_base& str,
                                                        char_type fill) const {
    if (count != nullptr) ++*count;
    const std::streamsize length = static_cast<std::streamsize>(std::strlen(undefined_text));
    // Padding only when the width exceeds the word's 9 characters: a width of 12 gives 3 fill
    // characters. Internal adjustment pads like right adjustment.
    const std::streamsize pad = str.width() > length ? str.width() - length : 0;
    // Cleared, as for any number, so the width does not carry over to the next field.
    str.width(0);
    const bool left = (str.flags() & std::ios_base::adjustfield) == std::ios_base::left;
    if (!left)
        for (std::streamsize k = 0; k < pad; ++k) *out++ = fill;
    for (const char* p = undefined_text; *p != '\0'; ++p) *out++ = *p;
    if (left)
        for (std::streamsize k = 0; k < pad; ++k) *out++ = fill;
    return out;
}

finite_num_put::iter_type finite_num_put::do_put(iter_type out, std::ios_base& str,
                                                 char_type fill, double value) const {
    if (!std::isfinite(value)) return put_undefined(out, str, fill);
    return std::num_put<char>::do_put(out, str, fill, value);
}

finite_num_put::iter_type finite_num_put::do_put(iter_type out, std::ios_base& str,
                                                 char_type fill, long double value) const {
    if (!std::isfinite(value)) return put_undefined(out, str, fill);
    return std::num_put<char>::do_put(out, str, fill, value);
}

void guard_finite_output(std::ostream& out, long* count) {
    // A facet built with the default reference count of 0 is deleted by the locale once no locale
    // refers to it.
    out.imbue(std::locale(std::locale::classic(), new finite_num_put(count)));
}

// The job-file reader and the main routine of the fitting program.
#include "job_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <memory>
#include <new>
#include <vector>

#include "figure_factory.h"
#include "finite_output.h"
#include "kelmo_weights.h"
#include "output_file.h"

namespace {

// ' ', or one of '\t' '\n' '\v' '\f' '\r' (the codes 9 to 13).
bool is_blank(char ch) {
    return ch == ' ' || static_cast<unsigned char>(ch - '\t') <= '\r' - '\t';
}

bool is_digit(char ch) { return static_cast<unsigned char>(ch - '0') <= 9; }

const char* const block_reader = "read_figure_block";

}  // namespace

// ---- job_reader ----------------------------------------------------------------------------

namespace {

// Windows editors begin a UTF-8 text with the byte-order mark EF BB BF: it is no part of the job.
std::size_t after_byte_order_mark(const std::string& text) {
    return text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
}

}  // namespace

job_reader::job_reader(std::string text_) : text(std::move(text_)), pos(after_byte_order_mark(text)) {}

job_reader::job_reader(std::istream& in)
    : text(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), pos(after_byte_order_mark(text)) {}

void job_reader::skip_blanks() {
    while (pos < text.size() && is_blank(text[pos])) ++pos;
}

void job_reader::release_consumed() {
    // Only when more than half is consumed, so that a job of many blocks copies its text
    // a bounded number of times in all.
    if (pos <= text.size() / 2) return;
    std::string rest(text, std::min(pos, text.size()));
    text.swap(rest);
    pos = 0;
}

bool job_reader::read_token(std::string& token) {
    skip_blanks();
    if (pos >= text.size()) return false;
    const std::size_t start = pos;
    while (pos < text.size() && !is_blank(text[pos])) ++pos;
    token.assign(text, start, pos - start);
    return true;
}

namespace {

// Exact powers of ten as doubles (10^22 is the largest one a double holds exactly).
constexpr Float exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

bool job_reader::read_number(Float& value) {
    std::size_t end = 0;
    if (scan_number(value, end) != scanned::number) return false;
    pos = end;
    return true;
}

job_reader::unusable job_reader::read_unusable_number(std::string& number) {
    Float ignored = 0;
    std::size_t end = 0;
    const scanned kind = scan_number(ignored, end);
    if (kind != scanned::out_of_range && kind != scanned::not_finite) return unusable::none;
    skip_blanks();
    number.assign(text, pos, end - pos);
    pos = end;
    return kind == scanned::out_of_range ? unusable::beyond_range : unusable::not_finite;
}

namespace {

// `ch` is the letter `lower` in either case.
bool is_letter(char ch, char lower) { return (ch | 0x20) == lower; }

bool is_word_character(char ch) {
    const char lower = static_cast<char>(ch | 0x20);
    return is_digit(ch) || (lower >= 'a' && lower <= 'z') || ch == '_';
}

// The length of the word at `p` that the C library reads as infinite or not a number
// ("inf", "infinity", "nan", "nan(chars)", in any case) when a blank or the end of the text
// `end` follows it; otherwise 0. The text's terminating '\0' stops every comparison.
std::size_t non_finite_word_length(const char* p, const char* end) {
    const auto matches = [p](const char* word) {
        std::size_t k = 0;
        while (word[k] != '\0' && is_letter(p[k], word[k])) ++k;
        return word[k] == '\0' ? k : 0;
    };
    std::size_t length = matches("infinity");
    if (length == 0) length = matches("inf");
    if (length == 0) length = matches("nan");
    if (length == 3 && p[3] == '(') {
        std::size_t k = 4;
        while (is_word_character(p[k])) ++k;
        if (p[k] == ')') length = k + 1;
    }
    if (length == 0 || (p + length != end && !is_blank(p[length]))) return 0;
    return length;
}

}  // namespace

job_reader::scanned job_reader::scan_number(Float& value, std::size_t& end) const {
    // The text ends in the string's terminating '\0', which is neither a blank, a sign, a
    // digit, a point nor an exponent mark: every scan below stops at it without a bounds
    // check, and no index passes it.
    if (pos >= text.size()) return scanned::none;
    const char* const data = text.c_str();
    std::size_t p = pos;
    while (is_blank(data[p])) ++p;
    const std::size_t start = p;
    const bool plus = data[p] == '+', minus = data[p] == '-';
    if (plus || minus) ++p;
    // The digits are gathered on the way for the fast path below.
    std::uint64_t mantissa = 0;
    std::size_t digits = 0, fraction_digits = 0;
    while (is_digit(data[p])) {
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(data[p] - '0');
        ++p, ++digits;
    }
    if (data[p] == '.') {
        ++p;
        while (is_digit(data[p])) {
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(data[p] - '0');
            ++p, ++digits, ++fraction_digits;
        }
    }
    if (digits == 0) {
        // Met once at the end of a run, never on the way through one.
        const std::size_t word = start + (plus || minus ? 1 : 0);
        const std::size_t length = non_finite_word_length(data + word, data + text.size());
        if (length == 0) return scanned::none;
        end = word + length;
        return scanned::not_finite;
    }
    bool has_exponent = false;
    if (data[p] == 'e' || data[p] == 'E') {
        std::size_t q = p + 1;
        if (data[q] == '+' || data[q] == '-') ++q;
        if (is_digit(data[q])) {
            while (is_digit(data[q])) ++q;
            p = q;
            has_exponent = true;
        }
    }
    // Fast path for the common plain decimals of a point cloud (up to 19 digits, at most 22
    // of them after the point, mantissa below 2^53): mantissa and power of ten are both exact
    // doubles, so the one division rounds correctly and gives the very value from_chars
    // gives. A job file of a million points spends most of its reading time here.
    if (!has_exponent && digits <= 19 && fraction_digits <= 22 &&
        mantissa <= (std::uint64_t{1} << 53)) {
        const Float magnitude =
            static_cast<Float>(mantissa) / exact_powers_of_ten[fraction_digits];
        value = minus ? -magnitude : magnitude;
        end = p;
        return scanned::number;
    }
    const char* first = data + start + (plus ? 1 : 0);
    const char* last = data + p;
    Float parsed = 0;
    const auto result = std::from_chars(first, last, parsed, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Too small numbers become 0 (or a subnormal); too large ones are no number.
        const std::string copy(first, last);
        parsed = std::strtod(copy.c_str(), nullptr);
        if (!std::isfinite(parsed)) {
            end = p;
            return scanned::out_of_range;
        }
    } else if (result.ec != std::errc() || result.ptr != last) {
        return scanned::none;
    }
    value = parsed;
    end = p;
    return scanned::number;
}

bool job_reader::read_integer(long long& value) {
    std::size_t p = pos;
    while (p < text.size() && is_blank(text[p])) ++p;
    std::size_t start = p;
    if (p < text.size() && text[p] == '+') start = ++p;
    else if (p < text.size() && text[p] == '-') ++p;
    if (p >= text.size() || !is_digit(text[p])) return false;
    while (p < text.size() && is_digit(text[p])) ++p;
    long long parsed = 0;
    const auto result = std::from_chars(text.data() + start, text.data() + p, parsed);
    if (result.ec != std::errc()) return false;
    value = parsed;
    pos = p;
    return true;
}

bool job_reader::probe_marker(const char* marker) {
    const std::size_t remembered = pos;
    std::string token;
    if (read_token(token) && token == marker) return true;
    pos = remembered;
    return false;
}

std::size_t job_reader::skip_numbers() {
    std::size_t count = 0;
    Float ignored = 0;
    std::string number;
    while (read_number(ignored) || read_unusable_number(number) != unusable::none) ++count;
    return count;
}

// ---- Block reader ---------------------------------------------------------------------------

namespace {

const char* const beyond_range_text = " is beyond the range of 64-bit reals";
const char* const not_finite_text = " isn't a finite number";

// Reads a number of a run into `value`. With `read_unusable`, an unusable number is read
// too, as 0: `kind` says which it is and `number` holds its text.
bool read_run_number(job_reader& in, Float& value, bool read_unusable, job_reader::unusable& kind,
                     std::string& number) {
    kind = job_reader::unusable::none;
    if (in.read_number(value)) return true;
    if (!read_unusable) return false;
    kind = in.read_unusable_number(number);
    value = 0;
    return kind != job_reader::unusable::none;
}

// The description of an unusable coordinate (`index` counts from 0 over the run).
std::string unusable_coordinate(job_reader::unusable kind, const std::string& number,
                                std::size_t index, int dim) {
    const std::string point = std::to_string(index / static_cast<std::size_t>(dim) + 1);
    if (kind == job_reader::unusable::beyond_range)
        return "The coordinate " + number + " of point " + point + beyond_range_text;
    // The word itself ("nan", "inf") is not repeated: no report of kelmo holds one.
    const char axis = "xyz"[index % static_cast<std::size_t>(dim)];
    return std::string("The ") + axis + " coordinate of point " + point + not_finite_text;
}

std::string unusable_element(job_reader::unusable kind, const std::string& number,
                             const std::string& element) {
    if (kind == job_reader::unusable::beyond_range)
        return element + " (" + number + ")" + beyond_range_text;
    return element + not_finite_text;
}

}  // namespace

void read_points(Mat& points, job_reader& in, int dim, std::string* first_unusable) {
    std::vector<Float> values;
    // Every number takes at least two characters (a digit and a blank or the end): room for
    // all of them at once, so that a large job is not copied on every growth. Pages never
    // written are never touched.
    values.reserve(in.remaining() / 2 + 1);
    std::size_t after_last_point = in.position();
    Float value = 0;
    int in_point = 0;
    job_reader::unusable kind = job_reader::unusable::none;
    std::string number;
    while (read_run_number(in, value, first_unusable != nullptr, kind, number)) {
        if (kind != job_reader::unusable::none && first_unusable->empty())
            *first_unusable = unusable_coordinate(kind, number, values.size(), dim);
        values.push_back(value);
        if (++in_point == dim) {
            in_point = 0;
            after_last_point = in.position();
        }
    }
    const std::size_t count = values.size() / static_cast<std::size_t>(dim);
    points.reset(static_cast<linalg::Index>(count), static_cast<linalg::Index>(dim));
    // The matrix is row-major like the run of numbers: one copy of the whole points.
    std::copy(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(count * static_cast<std::size_t>(dim)),
              points.wbegin());
    in.set_position(after_last_point);
}

void read_number_vector(Vec& vec, job_reader& in, const char* what, std::string* first_unusable) {
    std::vector<Float> values;
    Float value = 0;
    job_reader::unusable kind = job_reader::unusable::none;
    std::string number;
    while (read_run_number(in, value, first_unusable != nullptr, kind, number)) {
        if (kind != job_reader::unusable::none && first_unusable->empty())
            *first_unusable = unusable_element(
                kind, number, "Element " + std::to_string(values.size() + 1) + " of the " + what);
        values.push_back(value);
    }
    vec.reset(static_cast<linalg::Index>(values.size()));
    for (std::size_t k = 0; k < values.size(); ++k) vec(static_cast<linalg::Index>(k + 1)) = values[k];
}

void read_band_matrix(BandMat& covariance, job_reader& in, long long expected_dim) {
    long long size = 0, width = 0;
    if (!in.read_integer(size) || !in.read_integer(width))
        throw ke_exception(block_reader,
                           "The covariance matrix couldn't be read: its dimension and band width "
                           "must be two integers");
    if (size < 0 || width < 0) {
        in.skip_numbers();
        throw ke_exception(block_reader,
                           "The covariance matrix couldn't be read: its dimension and band width "
                           "must not be negative");
    }
    if (size != expected_dim) {
        in.skip_numbers();
        throw ke_exception(block_reader, "The dimension of the covariance matrix (" +
                                             std::to_string(size) +
                                             ") isn't the number of coordinates (" +
                                             std::to_string(expected_dim) + ")");
    }
    if (width > (size > 0 ? size - 1 : 0)) {
        in.skip_numbers();
        throw ke_exception(block_reader, "The band width of the covariance matrix (" +
                                             std::to_string(width) +
                                             ") must be smaller than its dimension");
    }
    if (size * (width + 1) > 0x7fffffffLL) {
        in.skip_numbers();
        throw ke_exception(block_reader, "The covariance matrix is too large");
    }

    // Row i holds min(width, size - i) + 1 numbers: the diagonal and the band to its right.
    std::vector<Float> values;
    Float value = 0;
    for (long long i = 1; i <= size; ++i)
        for (long long j = i; j <= std::min(i + width, size); ++j) {
            if (in.read_number(value)) {
                values.push_back(value);
                continue;
            }
            std::string number;
            const job_reader::unusable kind = in.read_unusable_number(number);
            if (kind == job_reader::unusable::none)
                throw ke_exception(block_reader, "An element of the covariance matrix couldn't be read");
            // The rest of the matrix is read, so that the next block reads as it stands.
            in.skip_numbers();
            throw ke_exception(block_reader,
                               unusable_element(kind, number,
                                                "Element (" + std::to_string(i) + ", " +
                                                    std::to_string(j) + ") of the covariance matrix"));
        }
    BandMat read;
    read.reset(static_cast<linalg::Index>(size), static_cast<linalg::Index>(width));
    read.set_zero();
    std::size_t next = 0;
    for (long long i = 1; i <= size; ++i)
        for (long long j = i; j <= std::min(i + width, size); ++j)
            read(static_cast<linalg::Index>(i), static_cast<linalg::Index>(j)) = values[next++];
    // A covariance that is not positive definite gives no weights; its band factorisation
    // finds that in O(size width^2), before anything is fitted.
    if (const long bad = first_unsafe_pivot(read); bad != 0)
        throw ke_exception(block_reader, not_positive_definite_text(bad));
    covariance = read;
}

bool read_figure_block(Mat& points, BandMat& covariance, Vec& constants, Vec& approx,
                       job_reader& in, int dim) {
    const bool has_approx = in.probe_marker("approx");
    const bool has_cm = in.probe_marker("cm");
    // An unusable number is an error of its block, which is read to its end first, so that
    // the next block is read as it stands.
    std::string first_unusable;
    read_points(points, in, dim, &first_unusable);
    if (in.probe_marker("constants")) read_number_vector(constants, in, "constants", &first_unusable);
    std::string ignored;
    if (has_approx) {
        in.read_token(ignored);
        read_number_vector(approx, in, "approximate values", &first_unusable);
    }
    if (has_cm) {
        in.read_token(ignored);
        read_band_matrix(covariance, in, static_cast<long long>(points.rows()) * dim);
    }
    if (!first_unusable.empty()) throw ke_exception(block_reader, first_unusable);
    return has_cm;
}

// ---- Main routine ----------------------------------------------------------------------------

job_out_of_memory::job_out_of_memory(const std::string& keyword_, std::size_t points_)
    : points(points_) {
    keyword_.copy(keyword, sizeof keyword - 1);
}

job_out_of_memory::job_out_of_memory(std::size_t job_bytes_) : job_bytes(job_bytes_) {}

namespace {

// The points of the block that begins at `block_start` (after its keyword), counted
// without reading them into memory.
std::size_t count_block_points(job_reader& in, std::size_t block_start, int dim) {
    in.set_position(block_start);
    in.probe_marker("approx");
    in.probe_marker("cm");
    return in.skip_numbers() / static_cast<std::size_t>(dim);
}

}  // namespace

void run_job(job_reader& in, std::ostream& output) {
    std::string keyword;
    Mat points;
    BandMat covariance;
    Vec constants;
    Vec approx;
    while (in.read_token(keyword)) {
        const std::size_t block_start = in.position();
        bool block_read = false;
        try {
            constants.reset(0);
            approx.reset(0);
            bool has_cm = false;
            try {
                has_cm = read_figure_block(points, covariance, constants, approx, in,
                                           keyword_dim(keyword));
            } catch (const ke_exception&) {
                // A refused covariance must not hide that the keyword names no figure: the
                // run still ends here, as for any other block of an unknown keyword.
                const figure_kind* kind = find_figure_kind(keyword);
                if (kind == nullptr || kind->create == nullptr) {
                    output << "\n" << "Unknown figure";
                    return;
                }
                throw;
            }
            block_read = true;
            in.release_consumed();
            std::unique_ptr<kelmo_base> figure =
                create_figure(keyword, points, has_cm ? &covariance : nullptr, constants, approx);
            if (!figure) {
                output << "\n" << "Unknown figure";
                return;
            }
            figure->solve();
            figure->report(output);
        } catch (const ke_exception_gmv& e) {
            // Before its base: it says more.
            output << "\n\nKelmo exception was called from (class::method): " << e.where
                   << "\nThe desctription of exception: " << e.description
                   << "\nHas been called for figure: " << keyword
                   << "\nlinalg exception: " << e.linalg_code << "  " << e.linalg_description;
        } catch (const ke_exception& e) {
            output << "\n\nKelmo exception was called from (class::method): " << e.where
                   << "\nThe desctription of exception: " << e.description
                   << "\nHas been called for figure: " << keyword << "\n";
        } catch (const linalg::Exception::matvec& e) {
            output << "\n\nHas been called for figure: " << keyword
                   << "\nlinalg exception: " << e.code << "  " << e.description;
        } catch (const std::bad_alloc&) {
            const std::size_t count =
                block_read ? static_cast<std::size_t>(points.rows())
                           : count_block_points(in, block_start, keyword_dim(keyword));
            throw job_out_of_memory(keyword, count);
        }
    }
}

int kelmo_main(std::string job) {
    // The results are written whole or not at all; a failure is said on standard error
    // and in the exit status, so that a caller never takes lost results for written ones.
    output_file output("output.txt");
    if (!output.open()) {
        std::cerr << "kelmo: the results can't be written: " << output.error() << "\n";
        return output_failed_status;
    }
    guard_finite_output(output.stream());
    job_reader reader(std::move(job));
    run_job(reader, output.stream());
    if (!output.commit()) {
        std::cerr << "kelmo: the results couldn't be written: " << output.error() << "\n";
        return output_failed_status;
    }
    return 0;
}

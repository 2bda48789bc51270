// The job file "input.txt": a stream of white-space separated tokens read block by block.
//
// A block: keyword, optional "approx", optional "cm", a run of point coordinates (dim
// numbers per point; a trailing incomplete point stays unread), optional "constants" and a
// run of numbers, then (with "approx") one ignored token and the approximate values, and
// (with "cm") one ignored token and the covariance band matrix: dimension, band width and
// the upper band row by row. Numbers are in the classic C notation with '.' as the only
// decimal mark, whatever the locale; a token that does not begin such a number ends a run.
// Two kinds of numbers give no usable value and refuse their block instead of ending its
// run: one beyond the range of 64-bit reals (1e309), and a word the C library reads as
// infinite or not a number ("inf", "-Infinity", "NAN", "nan(1)", in any case).
#pragma once

#include <cstddef>
#include <istream>
#include <string>

#include "kelmo_base.h"

// A read position in the whole text of a job file. A failed read leaves the position where
// it was, so the token is met again by the next read.
class job_reader {
public:
    explicit job_reader(std::string text);
    // Reads everything that is left in the stream.
    explicit job_reader(std::istream& in);

    // The next token (maximal run of non-blank characters); false at the end of the text.
    bool read_token(std::string& token);
    // The next number, when the text at the read position begins one.
    bool read_number(Float& value);
    enum class unusable { none, beyond_range, not_finite };
    // When the text at the read position begins a number that read_number leaves unread
    // because it gives no usable value (see above): reads it, gives its text and says which
    // kind it is. Otherwise reads nothing and gives unusable::none.
    unusable read_unusable_number(std::string& number);
    // A decimal integer (optional sign, digits) that fits 64 bits.
    bool read_integer(long long& value);
    // Reads the next token when it equals `marker`; otherwise leaves it unread.
    bool probe_marker(const char* marker);
    // Reads numbers, unusable ones too, until one cannot be read; leaves the position after
    // the last.
    std::size_t skip_numbers();

    // Forgets the text before the read position (positions then count from there) when
    // that is most of the text: a job of a million points need not keep its whole text
    // while the figure is solved. The rest of the text reads exactly as before.
    void release_consumed();

    std::size_t position() const { return pos; }
    // Characters from the read position to the end of the text.
    std::size_t remaining() const { return pos < text.size() ? text.size() - pos : 0; }
    void set_position(std::size_t p) { pos = p; }

private:
    enum class scanned { number, none, out_of_range, not_finite };
    // The number at the read position and the position after it; the position is kept.
    scanned scan_number(Float& value, std::size_t& end) const;
    void skip_blanks();
    std::string text;
    std::size_t pos = 0;
};

// An unusable number in a run (beyond the range, or not finite): with `first_unusable`
// given it is read as a member of the run (as 0) and, when that is still empty, described
// there, so that the block can be read to its end and then refused; without, it ends the
// run.
//
// Step 4: a run of c numbers gives c / dim points, row by row.
void read_points(Mat& points, job_reader& in, int dim, std::string* first_unusable = nullptr);
// One run of numbers into a vector (its length is the length of the run); `what` names the
// vector in the description.
void read_number_vector(Vec& vec, job_reader& in, const char* what = "numbers",
                        std::string* first_unusable = nullptr);
// The covariance band matrix, checked: its sizes must be non-negative integers, its
// dimension `expected_dim` (n * dim), its band width below the dimension, every element
// a usable number, and the matrix positive definite. Otherwise a ke_exception refuses the block
// (after skipping the rest of the numbers when the sizes were readable), and `covariance`
// is left as it was.
void read_band_matrix(BandMat& covariance, job_reader& in, long long expected_dim);
// Steps 2 to 7 of one block (the keyword has been read). Returns true when "cm" was given.
bool read_figure_block(Mat& points, BandMat& covariance, Vec& constants, Vec& approx,
                       job_reader& in, int dim);

// The main routine over a job: every block read, built, solved and reported into `output`
// (or its error text written there) until the end of the job or an unknown keyword.
void run_job(job_reader& in, std::ostream& output);

// Exit status when "output.txt" or "output_details.txt" couldn't be written.
inline constexpr int output_failed_status = 2;
// Exit status when "input.txt" couldn't be read: a file of the job failed, as above.
inline constexpr int input_failed_status = output_failed_status;
// Exit status when the job does not fit in memory.
inline constexpr int out_of_memory_status = 3;

// Thrown by the main routine when a block (or the job file itself) does not fit in
// memory. It owns no memory of its own: it is made when there is none to spare.
struct job_out_of_memory {
    job_out_of_memory(const std::string& keyword, std::size_t points);
    explicit job_out_of_memory(std::size_t job_bytes);
    char keyword[32] = {};        // the block's keyword, empty for the job file
    std::size_t points = 0;       // the block's points
    std::size_t job_bytes = 0;    // the size of input.txt when it could not be read
};

// The program's work on the text of "input.txt": its results to "output.txt" in the
// current directory. Returns the exit status: 0, or output_failed_status (said on standard
// error). Throws job_out_of_memory when the job does not fit in memory.
int kelmo_main(std::string job);

// A file buffer that keeps the system's reason for its first failed write ("File too
// large", "No space left on device"), which a stream forgets: it only sets its badbit.
#pragma once

#include <cerrno>
#include <fstream>
#include <ios>

class failure_keeping_filebuf : public std::filebuf {
public:
    // The errno of the first failed write or flush; 0 when none failed or none was given.
    int failure() const { return reason; }

protected:
    int_type overflow(int_type ch) override {
        errno = 0;
        const int_type result = std::filebuf::overflow(ch);
        if (traits_type::eq_int_type(result, traits_type::eof())) keep();
        return result;
    }
    std::streamsize xsputn(const char_type* text, std::streamsize count) override {
        errno = 0;
        const std::streamsize written = std::filebuf::xsputn(text, count);
        if (written < count) keep();
        return written;
    }
    int sync() override {
        errno = 0;
        const int result = std::filebuf::sync();
        if (result != 0) keep();
        return result;
    }

private:
    void keep() {
        if (reason == 0) reason = errno;
    }
    int reason = 0;
};

#include "output_file.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

output_file::output_file(std::string target_) : target(std::move(target_)) {}

output_file::~output_file() { discard(); }

void output_file::discard() {
    if (out.is_open()) out.close();
    if (!temporary.empty()) std::remove(temporary.c_str());
    temporary.clear();
}

bool output_file::open() {
    std::error_code ignored;
    if (std::filesystem::is_directory(target, ignored)) {
        why = target + " is a folder";
        return false;
    }
    std::string name = target + ".XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        why = "no file can be created beside " + target + ": " + std::strerror(errno);
        return false;
    }
    // mkstemp makes the file private; the report is an ordinary file of the user's.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    (void)::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    temporary = name;
    out.open(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
        why = "the temporary file " + temporary + " can't be opened";
        discard();
        return false;
    }
    return true;
}

bool output_file::commit() {
    if (temporary.empty()) return false;
    out.flush();
    const bool written = static_cast<bool>(out);
    out.close();
    if (!written || out.fail()) {
        // The stream keeps no errno; a full disk is by far the common cause.
        why = "writing " + target + " failed (is the disk full?)";
        discard();
        return false;
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        why = target + " can't be replaced: " + std::strerror(errno);
        discard();
        return false;
    }
    temporary.clear();
    return true;
}

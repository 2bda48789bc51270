#include "output_file.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "output_target.h"

namespace fs = std::filesystem;

output_file::output_file(std::string target_) : target(std::move(target_)) {}

output_file::~output_file() { discard(); }

void output_file::discard() {
    if (buffer.is_open()) buffer.close();
    if (!temporary.empty()) std::remove(temporary.c_str());
    temporary.clear();
}

bool output_file::open() {
    why = output_target_refusal(target);
    if (!why.empty()) return false;
    // Renamed over a link, the text would replace the link; it replaces the linked file.
    std::error_code error;
    destination = target;
    if (fs::is_symlink(target, error)) {
        const fs::path linked = fs::canonical(target, error);
        if (!error) destination = linked.string();
    }
    const fs::file_status old = fs::status(destination, error);
    std::string name = destination + ".XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        why = "no file can be created beside " + target + ": " + std::strerror(errno);
        return false;
    }
    if (fs::is_regular_file(old)) {
        // A replaced file keeps its mode.
        ::close(fd);
        fs::permissions(name, old.permissions() & fs::perms::mask, error);
    } else {
        // mkstemp makes the file private; the report is an ordinary file of the user's.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        (void)::fchmod(fd, 0666 & ~mask);
        ::close(fd);
    }
    temporary = name;
    if (buffer.open(temporary, std::ios::out | std::ios::binary | std::ios::trunc) == nullptr) {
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
    const bool closed = buffer.close() != nullptr;
    if (!written || !closed) {
        why = "writing " + target + " failed";
        // Without a reason from the system, a full disk is by far the common cause.
        why += buffer.failure() != 0 ? std::string(": ") + std::strerror(buffer.failure())
                                     : std::string(" (is the disk full?)");
        discard();
        return false;
    }
    if (std::rename(temporary.c_str(), destination.c_str()) != 0) {
        why = target + " can't be replaced: " + std::strerror(errno);
        discard();
        return false;
    }
    temporary.clear();
    return true;
}

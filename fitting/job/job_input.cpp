#include "job_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "job_file.h"

namespace {

const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a folder";
    if (S_ISFIFO(mode)) return "it is a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device";
    if (S_ISSOCK(mode)) return "it is a socket";
    return "it is no regular file";
}

// Closes the file on every way out.
struct file_descriptor {
    explicit file_descriptor(int fd_) : fd(fd_) {}
    ~file_descriptor() {
        if (fd >= 0) ::close(fd);
    }
    file_descriptor(const file_descriptor&) = delete;
    file_descriptor& operator=(const file_descriptor&) = delete;
    int fd;
};

// Reads up to `count` bytes to `at`; the count read (0 at the end), or -1 with errno set.
ssize_t read_some(int fd, char* at, std::size_t count) {
    ssize_t got;
    do got = ::read(fd, at, count);
    while (got < 0 && errno == EINTR);
    return got;
}

}  // namespace

std::string read_job_input(const char* path, std::string& text) {
    // Without O_NONBLOCK a FIFO would block the open until something writes to it.
    const file_descriptor file(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.fd < 0) return std::strerror(errno);
    struct stat st{};
    if (::fstat(file.fd, &st) != 0) return std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return kind_of(st.st_mode);
    (void)::fcntl(file.fd, F_SETFL, ::fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);
    // One read of the whole file when its size is known (a large job reads many times
    // faster into one piece of memory); what follows (a file that grew, or one that tells
    // no size) is read in pieces.
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    try {
        text.resize(size);
    } catch (const std::bad_alloc&) {
        throw job_out_of_memory(size);
    }
    std::size_t filled = 0;
    ssize_t got = 1;
    while (filled < size && (got = read_some(file.fd, text.data() + filled, size - filled)) > 0)
        filled += static_cast<std::size_t>(got);
    text.resize(filled);
    char piece[65536];
    while (got > 0 && (got = read_some(file.fd, piece, sizeof piece)) > 0) {
        try {
            text.append(piece, static_cast<std::size_t>(got));
        } catch (const std::bad_alloc&) {
            throw job_out_of_memory(text.size() + static_cast<std::size_t>(got));
        }
    }
    if (got < 0) {
        const int reason = errno;
        text.clear();
        return std::strerror(reason);
    }
    return "";
}

#include "output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "output_target.h"

namespace {

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a write to `path` lands in: symbolic links followed, a relative link target
// taken from the link's own folder. A link to a file that does not exist yet names the
// file to create. Empty (errno set) when a link can't be followed.
std::string followed_links(const std::string& path) {
    std::string p = path;
    for (int hops = 0; hops < 40; ++hops) {  // the kernel's own limit
        struct stat st{};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(p.c_str(), target, sizeof target);
        if (n < 0 || static_cast<std::size_t>(n) == sizeof target) {
            if (n >= 0) errno = ENAMETOOLONG;
            return "";
        }
        const std::string next(target, static_cast<std::size_t>(n));
        p = next[0] == '/' ? next : folder_of(p) + next;
    }
    errno = ELOOP;
    return "";
}

}  // namespace

output_file::output_file(std::string target_) : target(std::move(target_)) {}

output_file::~output_file() { discard(); }

void output_file::discard() {
    if (buffer.is_open()) buffer.close();
    if (descriptor >= 0) ::close(descriptor);
    descriptor = -1;
    if (!temporary.empty()) std::remove(temporary.c_str());
    temporary.clear();
}

bool output_file::open() {
    why = output_target_refusal(target);
    if (!why.empty()) return false;
    // Renamed over a link, the text would replace the link; it replaces the linked file,
    // or creates it.
    destination = followed_links(target);
    if (destination.empty()) {
        why = target + ": " + std::strerror(errno);
        return false;
    }
    struct stat old{};
    const bool replaces_file = ::stat(destination.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    std::string name = destination + ".XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        why = "no file can be created beside " + target + ": " + std::strerror(errno);
        return false;
    }
    // A replaced file keeps its mode; mkstemp makes a new file private, and the report is
    // an ordinary file of the user's.
    mode_t mode = old.st_mode & 07777;
    if (!replaces_file) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    (void)::fchmod(fd, mode);
    // Kept open to sync the text to the disk before the rename.
    descriptor = fd;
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
    // On the disk before it takes the old file's place: after a power loss the report is
    // the old one or the new one whole, never an empty or torn file under the old name.
    const bool synced = written && closed && ::fsync(descriptor) == 0;
    const int sync_failure = errno;
    if (!written || !closed || !synced) {
        why = "writing " + target + " failed";
        const int reason = !written || !closed ? buffer.failure() : sync_failure;
        // Without a reason from the system, a full disk is by far the common cause.
        why += reason != 0 ? std::string(": ") + std::strerror(reason)
                           : std::string(" (is the disk full?)");
        discard();
        return false;
    }
    ::close(descriptor);
    descriptor = -1;
    if (std::rename(temporary.c_str(), destination.c_str()) != 0) {
        why = target + " can't be replaced: " + std::strerror(errno);
        discard();
        return false;
    }
    temporary.clear();
    // The rename itself lasts through a sync of the folder; a folder that can't be opened
    // or synced leaves the report written all the same.
    const std::string folder = folder_of(destination);
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return true;
}

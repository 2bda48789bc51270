#include "replacing_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace files {

namespace {

constexpr const char* template_suffix = ".XXXXXX";
constexpr std::size_t suffix_length = 7;
constexpr std::size_t random_length = 6;

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string name_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

bool is_template_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The file a write to `path` lands in: links followed, a relative target taken from the
// link's own folder; a dangling link names the file to create.
failure follow_links(const std::string& path, std::string& destination) {
    std::string p = path;
    for (int hops = 0; hops < 40; ++hops) {  // the kernel's own limit
        struct stat st{};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            destination = p;
            return {};
        }
        char target[PATH_MAX];
        const ssize_t n = ::readlink(p.c_str(), target, sizeof target);
        if (n < 0) return {failure::follow, errno};
        if (static_cast<std::size_t>(n) == sizeof target) return {failure::follow, ENAMETOOLONG};
        const std::string next(target, static_cast<std::size_t>(n));
        p = next[0] == '/' ? next : folder_of(p) + next;
    }
    return {failure::follow, ELOOP};
}

}  // namespace

std::string temporary_template(const std::string& name, long name_max) {
    std::size_t keep = name.size();
    const std::size_t room =
        name_max > static_cast<long>(suffix_length) ? static_cast<std::size_t>(name_max) - suffix_length : 0;
    if (keep > room) {
        keep = room;
        while (keep > 0 && is_continuation_byte(name[keep])) --keep;
    }
    return name.substr(0, keep) + template_suffix;
}

bool is_temporary_for(const std::string& entry, const std::string& name, long name_max) {
    const std::string pattern = temporary_template(name, name_max);
    const std::size_t stem = pattern.size() - random_length;
    if (entry.size() != pattern.size() || entry.compare(0, stem, pattern, 0, stem) != 0)
        return false;
    for (std::size_t i = stem; i < entry.size(); ++i)
        if (!is_template_letter(entry[i])) return false;
    return true;
}

long name_max_of_folder(const std::string& path) {
    const std::string folder = folder_of(path);
    const long max = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return max > 0 ? max : NAME_MAX;
}

replacing_file::~replacing_file() { discard(); }

void replacing_file::discard() {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

failure replacing_file::resolve(const std::string& path, link_use links) {
    if (links == link_use::replace) {
        destination_ = path;
        return {};
    }
    return follow_links(path, destination_);
}

failure replacing_file::create_temporary() {
    discard();
    std::string name = folder_of(destination_) +
                       temporary_template(name_of(destination_), name_max_of_folder(destination_));
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return {failure::create, errno};
    descriptor_ = fd;
    temporary_ = name;
    // mkstemp makes the file private: a replaced file keeps its own mode (and, where the
    // user may, its group; before the mode, as a change of group clears set-group-ID); a
    // new file gets the mode the umask gives.
    struct stat old{};
    if (::lstat(destination_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        (void)!::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
        (void)::fchmod(fd, old.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        (void)::fchmod(fd, 0666 & ~mask);
    }
    return {};
}

failure replacing_file::commit() {
    if (descriptor_ < 0) return {failure::write, EBADF};
    // On the disk before it takes the old file's place: a crash right after the rename must
    // not leave an empty or torn file under the old name.
    if (::fsync(descriptor_) != 0) {
        const failure failed{failure::write, errno};
        discard();
        return failed;
    }
    const int fd = descriptor_;
    descriptor_ = -1;
    if (::close(fd) != 0) {
        const failure failed{failure::write, errno};
        discard();
        return failed;
    }
    if (::rename(temporary_.c_str(), destination_.c_str()) != 0) {
        const failure failed{failure::rename, errno};
        discard();
        return failed;
    }
    temporary_.clear();
    const std::string folder = folder_of(destination_);
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return {};
}

}  // namespace files

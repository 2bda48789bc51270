#include "output_target.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

const char* kind_of(fs::file_type type) {
    switch (type) {
    case fs::file_type::directory: return "a folder";
    case fs::file_type::fifo: return "a FIFO";
    case fs::file_type::block:
    case fs::file_type::character: return "a device";
    case fs::file_type::socket: return "a socket";
    default: return "no regular file";
    }
}

}  // namespace

std::string output_target_refusal(const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found) return "";
    if (error) return path + ": " + error.message();
    if (status.type() != fs::file_type::regular) return path + " is " + kind_of(status.type());
    // open() ignores the mode bits for the superuser; the bits still say what the user meant.
    constexpr fs::perms any_write = fs::perms::owner_write | fs::perms::group_write |
                                    fs::perms::others_write;
    if ((status.permissions() & any_write) == fs::perms::none)
        return path + ": " + std::make_error_code(std::errc::permission_denied).message();
    // Opened for appending, the file keeps its text; only the answer counts.
    errno = 0;
    std::ofstream probe(path, std::ios::binary | std::ios::app);
    if (!probe) {
        const int reason = errno != 0 ? errno : EACCES;
        return path + ": " + std::strerror(reason);
    }
    return "";
}

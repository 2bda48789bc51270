// A file replaced whole or not at all, as both programs write their files: the new content
// goes to a temporary file in the folder of the file it replaces, reaches the disk, and only
// then is renamed over it; the rename is made lasting through the folder. A failure at any
// step leaves the old file as it was and no temporary file behind, and after a power loss
// the name holds the old file or the new one whole. Only the C++ standard library and POSIX.
#pragma once

#include <string>

namespace files {

// What a name that is a symbolic link stands for.
enum class link_use {
    follow,   // the file it leads to is replaced, or created; the link stays
    replace,  // the link itself gives way to the new file; what it led to is never touched
};

// The step of a replace that failed, with the system's reason.
struct failure {
    enum step { none, follow, create, write, rename } at = none;
    int error = 0;  // an errno value
    explicit operator bool() const { return at != none; }
};

class replacing_file {
public:
    replacing_file() = default;
    ~replacing_file();  // a temporary file never committed is removed
    replacing_file(const replacing_file&) = delete;
    replacing_file& operator=(const replacing_file&) = delete;

    // Names the file that `path` replaces (links followed or not, a relative link target
    // taken from the link's folder). Fails at `follow` when a link can't be followed.
    failure resolve(const std::string& path, link_use links);
    const std::string& destination() const { return destination_; }

    // Creates the temporary file beside the destination, with the mode and, where the
    // user may, the group of the regular file it replaces, or the mode the umask gives a
    // new file. Fails at `create`.
    failure create_temporary();
    const std::string& temporary() const { return temporary_; }
    int descriptor() const { return descriptor_; }

    // Syncs the temporary file to the disk and closes it (fails at `write`), renames it over
    // the destination (fails at `rename`), then syncs the folder; a folder that can't be
    // synced leaves the file replaced all the same. On failure the temporary file is gone.
    failure commit();
    // Closes and removes the temporary file.
    void discard();

private:
    std::string destination_, temporary_;
    int descriptor_ = -1;
};

// The temporary name made for a file `name` (no folder) in a folder whose names have at most
// `name_max` bytes: the name and ".XXXXXX" for mkstemp, the name cut at a character boundary
// where both would not fit, so that every valid name can be replaced.
std::string temporary_template(const std::string& name, long name_max);

// Whether `entry` of a folder is a temporary file made there for `name` (an interrupted
// replace leaves one).
bool is_temporary_for(const std::string& entry, const std::string& name, long name_max);

// The longest name the folder of `path` takes, in bytes.
long name_max_of_folder(const std::string& path);

}  // namespace files

// A result file written whole or not at all. The text goes to a temporary file in the
// target's folder; only when every write, the flush, the close and the sync to the disk
// succeeded is it renamed over the target. So a full disk or a target that cannot be
// replaced (a folder of that name) is detected and reported, and never leaves a
// half-written file or destroys the old one, and after a power loss the target is the old
// file or the new one whole. A target that is a symbolic link stays one: the file it points
// to is replaced, with the mode it had, or created when it does not exist yet.
#pragma once

#include <ostream>
#include <string>

#include "failure_keeping_filebuf.h"
#include "replacing_file.h"

class output_file {
public:
    explicit output_file(std::string target);
    // Removes the temporary file when the text was not committed.
    ~output_file();
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;

    // Creates the temporary file. False (error() says why) when the target may not be
    // written (see output_target.h) or no file can be created beside it.
    bool open();
    std::ostream& stream() { return out; }
    // Flushes, closes, syncs and renames over the target. False (error() says why) when any
    // write failed, the sync or the rename did; the target is then unchanged.
    bool commit();
    const std::string& error() const { return why; }

private:
    void discard();
    // target: the name the user knows (in the texts).
    std::string target, why;
    files::replacing_file file;  // the temporary file and the one it replaces
    failure_keeping_filebuf buffer;
    std::ostream out{&buffer};
};

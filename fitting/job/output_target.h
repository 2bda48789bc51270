// Whether a result file may be written where it is asked for. Kelmo writes only regular
// files: a FIFO in the way would block it for ever, a device or folder is no place for a
// report. A file that its user made read-only is refused as a plain open for writing
// refuses it, also when kelmo runs with the rights to override that.
#pragma once

#include <string>

// Empty when `path` may be written: it does not exist, or it is a regular file (also behind
// a symbolic link) that has a write permission bit and opens for writing. Otherwise the
// reason, beginning with the path ("output.txt is a FIFO", "output.txt: Permission denied").
std::string output_target_refusal(const std::string& path);

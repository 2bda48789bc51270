// The job file read whole before anything is written. A job that can't be read (missing,
// a folder, no permission, a read error of the disk) is no empty job: it is said, and the
// result files of an earlier job stay as they were, since no job ran.
#pragma once

#include <string>

// Reads the whole regular file `path` (also behind a symbolic link) into `text`. Returns
// an empty string, or why it can't be read: the system's reason ("No such file or
// directory", "Permission denied", "Input/output error") or what stands there instead of a
// file ("it is a folder", "it is a FIFO"). Throws job_out_of_memory when the text does not
// fit in memory.
std::string read_job_input(const char* path, std::string& text);

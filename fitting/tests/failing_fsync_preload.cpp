// Loaded into kelmo by a test (LD_PRELOAD): every fsync fails, as it does when the disk
// can't take the file's data.
#include <cerrno>

extern "C" int fsync(int) {
    errno = EIO;
    return -1;
}

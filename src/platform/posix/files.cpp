// Files on POSIX: there is no sharing mode to deny, so an unshared file is a plain one.
#include "platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvx::platform {

std::FILE *create_unshared_file(const char *name) { return std::fopen(name, "wb"); }

std::FILE *open_shared_file(const char *name, const char *mode) { return std::fopen(name, mode); }

std::FILE *open_regular_file(const char *name) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE *file = ::fdopen(fd, "rb");
    if (!file) ::close(fd);
    return file;
}

} // namespace qvx::platform

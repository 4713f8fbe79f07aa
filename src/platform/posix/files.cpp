// Files on POSIX: there is no sharing mode to deny, so an unshared file is a plain one.
#include "platform/platform.h"

#include <ctime>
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

std::optional<FileVersion> file_version(std::FILE *file) {
    struct stat st {};
    if (!file || ::fstat(::fileno(file), &st) != 0) return std::nullopt;
    FileVersion v;
    v.volume = static_cast<uint64_t>(st.st_dev);
    v.file = static_cast<uint64_t>(st.st_ino);
    v.size = static_cast<uint64_t>(st.st_size);
    v.written_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return v;
}

int64_t file_clock_now_ns() {
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace qvx::platform

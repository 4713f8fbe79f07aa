// Files on Windows, where the C runtime's opening takes a sharing mode: denying every other
// opener keeps a second trace (or anyone else) from writing into a trace file while it is
// attached; block text files stay open to everyone.
#include "platform/platform.h"

#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

namespace qvx::platform {

std::FILE *create_unshared_file(const char *name) { return _fsopen(name, "wb", _SH_DENYRW); }

std::FILE *open_shared_file(const char *name, const char *mode) {
    return _fsopen(name, mode, _SH_DENYNO);
}

std::FILE *open_regular_file(const char *name) {
    // A device name ("COM1", "NUL", "\\.\pipe\...") or a folder is no file to read.
    const DWORD attributes = GetFileAttributesA(name);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return nullptr;
    std::FILE *file = std::fopen(name, "rb");
    if (!file) return nullptr;
    struct _stat64 st {};
    if (_fstat64(_fileno(file), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG ||
        GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))) != FILE_TYPE_DISK) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

namespace {
// FILETIME counts 100 ns from 1601; file versions count nanoseconds from 1970.
int64_t unix_ns(FILETIME t) {
    const uint64_t ticks = static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime;
    return (static_cast<int64_t>(ticks) - 116444736000000000) * 100;
}
} // namespace

std::optional<FileVersion> file_version(std::FILE *file) {
    if (!file) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info {};
    if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))), &info))
        return std::nullopt;
    FileVersion v;
    v.volume = info.dwVolumeSerialNumber;
    v.file = static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    v.size = static_cast<uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    v.written_ns = unix_ns(info.ftLastWriteTime);
    return v;
}

int64_t file_clock_now_ns() {
    FILETIME now {};
    GetSystemTimeAsFileTime(&now);
    return unix_ns(now);
}

} // namespace qvx::platform

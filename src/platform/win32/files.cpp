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

} // namespace qvx::platform

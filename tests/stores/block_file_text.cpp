/*
 * Makes temporary files that vanish once closed. Two public functions choose between writable and
 * read-only and hand that choice to make_temporary_file, which has one form for Windows and one
 * for other systems. Both forms create a new file under a unique name, arrange for its removal,
 * and wrap the system's handle in a FILE, returning null when a step fails.
 */
#include "stores/block_file_text.h"

#if defined(_WIN32)
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#else
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#endif

namespace qvx::testing {
namespace {

#if defined(_WIN32)
std::FILE *make_temporary_file(bool writable) {
    char directory[MAX_PATH + 1] = {};
    if (GetTempPathA(sizeof directory, directory) == 0) return nullptr;
    static unsigned counter = 0;
    const DWORD access = GENERIC_READ | (writable ? GENERIC_WRITE : 0);
    // The name is this process's own; CREATE_NEW still refuses one that another process left.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = std::string(directory) + "qvx-" +
                                 std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(++counter) + ".tmp";
        HANDLE handle = CreateFileA(name.c_str(), access, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            return nullptr;
        }
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle),
                                       (writable ? _O_RDWR : _O_RDONLY) | _O_BINARY);
        if (fd < 0) {
            CloseHandle(handle);
            return nullptr;
        }
        std::FILE *file = _fdopen(fd, writable ? "w+b" : "rb");
        // The descriptor owns the handle by now, so closing it also closes the handle and deletes
        // the file.
        if (!file) _close(fd);
        return file;
    }
    return nullptr;
}
#else
std::FILE *make_temporary_file(bool writable) {
    std::string name = (std::filesystem::temp_directory_path() / "qvx-XXXXXX").string();
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return nullptr;
    ::unlink(name.c_str());
    // mkstemp opens the descriptor for reading and writing; the mode "rb" is what makes writes
    // through the FILE fail.
    std::FILE *file = ::fdopen(fd, writable ? "w+b" : "rb");
    if (!file) ::close(fd);
    return file;
}
#endif

} // namespace

std::FILE *temporary_file() { return make_temporary_file(true); }
std::FILE *read_only_temporary_file() { return make_temporary_file(false); }

} // namespace qvx::testing

// Opening and closing block text files for the application, so that the FILE * the
// transfer functions get belongs to this library's C runtime.
#include "platform/platform.h"
#include "qvx/qvx.h"

#include <cstdio>

extern "C" QVX_API FILE *QVX_CALL WFileOpen(const char *name, const char *mode) {
    if (!name || !mode) return nullptr;
    // Other programs may go on reading and writing the file while it is open here.
    return qvx::platform::open_shared_file(name, mode);
}

extern "C" QVX_API int32_t QVX_CALL WFileClose(FILE *file) {
    if (!file) return -1;
    return std::fclose(file) == 0 ? 0 : -1;
}

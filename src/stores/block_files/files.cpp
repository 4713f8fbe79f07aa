// Opening and closing block text files for the application, so that the FILE * the
// transfer functions get belongs to this library's C runtime.
#include "platform/platform.h"
#include "qvx/qvx.h"
#include "transport/boundary.h"

#include <cstdio>

extern "C" QVX_API FILE *QVX_CALL WFileOpen(const char *name, const char *mode) QVX_GUARD {
    if (!name || !mode) return nullptr;
    // Other programs may go on reading and writing the file while it is open here.
    return qvx::platform::open_shared_file(name, mode);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WFileClose(FILE *file) QVX_GUARD {
    if (!file) return -1;
    return std::fclose(file) == 0 ? 0 : -1;
} QVX_GUARD_END

// Notices on POSIX go to standard error; no box is shown, so the result is 0.
#include "platform/platform.h"

#include <cstdio>

namespace qvx::platform {

int32_t notice(void * /*owner*/, const char *caption, const char *text) {
    if (caption && *caption)
        std::fprintf(stderr, "%s: %s\n", caption, text ? text : "");
    else
        std::fprintf(stderr, "%s\n", text ? text : "");
    std::fflush(stderr);
    return 0;
}

} // namespace qvx::platform

// Notices on Windows: a modal message box with an OK button and the stop icon.
#include "platform/platform.h"

#include <windows.h>

namespace qvx::platform {

// A box that could not be shown (no desktop, a bad owner) counts as not shown: 0, which is
// also what MessageBoxA itself says on failure, although some hosts answer -1 there.
int32_t notice(void *owner, const char *caption, const char *text) {
    const int result =
        MessageBoxA(static_cast<HWND>(owner), text ? text : "", caption, MB_OK | MB_ICONSTOP);
    return result > 0 ? result : 0;
}

} // namespace qvx::platform

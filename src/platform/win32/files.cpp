// Files on Windows, where the C runtime's opening takes a sharing mode: denying every other
// opener keeps a second trace (or anyone else) from writing into a trace file while it is
// attached; block text files stay open to everyone.
#include "platform/platform.h"

#include <share.h>

namespace qvx::platform {

std::FILE *create_unshared_file(const char *name) { return _fsopen(name, "wb", _SH_DENYRW); }

std::FILE *open_shared_file(const char *name, const char *mode) {
    return _fsopen(name, mode, _SH_DENYNO);
}

} // namespace qvx::platform

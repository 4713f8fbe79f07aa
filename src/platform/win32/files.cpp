// Files on Windows: denying every other opener keeps a second trace (or anyone else) from
// writing into a trace file while it is attached.
#include "platform/platform.h"

#include <share.h>

namespace qvx::platform {

std::FILE *create_unshared_file(const char *name) { return _fsopen(name, "wb", _SH_DENYRW); }

} // namespace qvx::platform

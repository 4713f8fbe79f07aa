// Files on POSIX: there is no sharing mode to deny, so an unshared file is a plain one.
#include "platform/platform.h"

namespace qvx::platform {

std::FILE *create_unshared_file(const char *name) { return std::fopen(name, "wb"); }

std::FILE *open_shared_file(const char *name, const char *mode) { return std::fopen(name, mode); }

} // namespace qvx::platform

// The one system call through which the POSIX line raises and lowers RTS and DTR. Tests put a
// recorder in its place: a pseudo-terminal has no modem lines to read back.
#pragma once

namespace qvx::platform::posix {

// ioctl(fd, request, &bits) with request TIOCMBIS or TIOCMBIC; returns what ioctl returns and
// leaves errno as it does.
using ModemLineCall = int (*)(int fd, unsigned long request, int bits);

// Replaces the call (nullptr puts the system's back) and returns the one it replaced.
ModemLineCall replace_modem_line_call(ModemLineCall call);

} // namespace qvx::platform::posix

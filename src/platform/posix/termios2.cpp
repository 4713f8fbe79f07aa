// Arbitrary baud rates through termios2 (BOTHER). Kept apart from serial.cpp because the
// kernel's termbits header and the C library's <termios.h> cannot share a file.
#include "platform/posix/termios2.h"

#if defined(__linux__)
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace qvx::platform::posix {

bool set_baud_rate(int fd, uint32_t baud_rate) {
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0) return false;
    tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = baud_rate;
    tio.c_ospeed = baud_rate;
    return ioctl(fd, TCSETS2, &tio) == 0;
}

bool get_baud_rate(int fd, uint32_t &baud_rate) {
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0) return false;
    baud_rate = tio.c_ospeed;
    return true;
}

} // namespace qvx::platform::posix

#else
#include <termios.h>

namespace qvx::platform::posix {

// Without termios2 only the speeds that have a B-constant can be set.
bool set_baud_rate(int fd, uint32_t baud_rate) {
    struct termios tio {};
    if (tcgetattr(fd, &tio) != 0) return false;
    if (cfsetspeed(&tio, static_cast<speed_t>(baud_rate)) != 0) return false;
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

bool get_baud_rate(int fd, uint32_t &baud_rate) {
    struct termios tio {};
    if (tcgetattr(fd, &tio) != 0) return false;
    baud_rate = static_cast<uint32_t>(cfgetospeed(&tio));
    return true;
}

} // namespace qvx::platform::posix
#endif

// Serial devices on POSIX: termios in raw mode, termios2 for any baud rate, modem lines
// through TIOCMBIS/TIOCMBIC, reads and writes bounded by total time-outs.
#include "platform/platform.h"
#include "platform/posix/modem_lines.h"
#include "platform/posix/termios2.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace qvx::platform {

namespace posix {
namespace {
int system_modem_line_call(int fd, unsigned long request, int bits) {
    return ::ioctl(fd, request, &bits);
}
ModemLineCall g_modem_line_call = system_modem_line_call;
} // namespace

ModemLineCall replace_modem_line_call(ModemLineCall call) {
    const ModemLineCall previous = g_modem_line_call;
    g_modem_line_call = call ? call : system_modem_line_call;
    return previous;
}
} // namespace posix

namespace {

// Raises or lowers one modem line. A device without modem lines (a pseudo-terminal) has
// nothing to raise or lower, which counts as done.
bool set_modem_line(int fd, int bit, bool high) {
    if (posix::g_modem_line_call(fd, high ? TIOCMBIS : TIOCMBIC, bit) == 0) return true;
    return errno == EINVAL || errno == ENOTTY;
}

uint64_t now_ns() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

class PosixLine final : public Line {
  public:
    explicit PosixLine(int fd) : fd_(fd) {}
    ~PosixLine() override {
        if (fd_ >= 0) ::close(fd_);
    }

    bool apply(const LineSettings &settings) override {
        // A new speed or parity must not reach bytes still on their way out.
        drain_output();
        struct termios tio {};
        if (tcgetattr(fd_, &tio) != 0) return false;
        cfmakeraw(&tio);
        tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | ISTRIP);
        tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
#ifdef CMSPAR
        tio.c_cflag &= ~static_cast<tcflag_t>(CMSPAR);
#endif
        tio.c_cflag |= CS8 | CLOCAL | CREAD;
        switch (settings.parity) {
        case 0: break;
        case 1: tio.c_cflag |= PARENB | PARODD; break;
        case 2: tio.c_cflag |= PARENB; break;
#ifdef CMSPAR
        case 3: tio.c_cflag |= PARENB | PARODD | CMSPAR; break;
        case 4: tio.c_cflag |= PARENB | CMSPAR; break;
#endif
        default: return false;
        }
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        // A speed set through termios2 reads back as a code the C library refuses; any
        // standard code will do here, the real speed follows.
        cfsetispeed(&tio, B38400);
        cfsetospeed(&tio, B38400);
        if (tcsetattr(fd_, TCSANOW, &tio) != 0) return false;
        if (!posix::set_baud_rate(fd_, settings.baud_rate)) return false;
        // Start, 8 data bits, parity, stop.
        const uint64_t bits = settings.parity == 0 ? 10 : 11;
        byte_ns_ = settings.baud_rate ? bits * 1000000000u / settings.baud_rate : 0;
        return true;
    }

    bool current_baud_rate(uint32_t &baud_rate) override {
        return posix::get_baud_rate(fd_, baud_rate);
    }

    bool set_timeouts(uint32_t read_ms, uint32_t write_ms) override {
        read_ms_ = read_ms;
        write_ms_ = write_ms;
        return true;
    }

    // Waits for bytes with poll and reads what is there, and more than asked for when more
    // has come: the bytes of a whole answer arrive together, and a frame's header and data
    // are then one system call, not two. The time-out counts from the moment the last bytes
    // written are out on the line, as after a synchronous write.
    bool read(uint8_t *buffer, size_t n, size_t &got) override {
        got = take_buffered(buffer, n);
        if (got == n) return true;
        const uint64_t now = now_ns();
        const uint64_t deadline =
            (output_done_ns_ > now ? output_done_ns_ : now) + uint64_t{read_ms_} * 1000000u;
        while (got < n) {
            const uint64_t t = now_ns();
            const int wait_ms = t >= deadline ? 0 : static_cast<int>((deadline - t + 999999u) / 1000000u);
            struct pollfd p {fd_, POLLIN, 0};
            const int pr = ::poll(&p, 1, wait_ms);
            if (pr < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            if (pr == 0) break; // the time-out ended with what arrived
            if ((p.revents & (POLLHUP | POLLERR)) && !(p.revents & POLLIN)) {
                // Nothing will come; wait out the time-out as a silent line does.
                const uint64_t later = now_ns();
                if (later < deadline)
                    std::this_thread::sleep_for(std::chrono::nanoseconds(deadline - later));
                break;
            }
            const ssize_t r = ::read(fd_, ahead_, sizeof ahead_);
            if (r > 0) {
                ahead_begin_ = 0;
                ahead_end_ = static_cast<size_t>(r);
                got += take_buffered(buffer + got, n - got);
                continue;
            }
            if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                // A pseudo-terminal whose other end is gone reads EIO: the line is quiet.
                if (errno == EIO) return true;
                return false;
            }
            if (now_ns() >= deadline) break;
        }
        return true;
    }

    bool write(const uint8_t *bytes, size_t n, size_t &written) override {
        written = 0;
        const uint64_t deadline = now_ns() + uint64_t{write_ms_} * 1000000u;
        while (written < n) {
            ssize_t w = ::write(fd_, bytes + written, n - written);
            if (w > 0) {
                written += static_cast<size_t>(w);
                continue;
            }
            if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
            const uint64_t now = now_ns();
            if (now >= deadline) return false;
            struct pollfd p {fd_, POLLOUT, 0};
            if (::poll(&p, 1, static_cast<int>((deadline - now + 999999u) / 1000000u)) < 0 &&
                errno != EINTR)
                return false;
        }
        // A synchronous write on Windows returns once the bytes are out. Rather than wait for
        // that (tcdrain, a system call per exchange), the line notes when they will be out:
        // reads and sleeps count from then, and whatever must not overtake them (new line
        // settings, modem lines, the close) drains first.
        const uint64_t now = now_ns();
        output_done_ns_ = (output_done_ns_ > now ? output_done_ns_ : now) + written * byte_ns_;
        return true;
    }

    bool set_rts(bool high) override {
        drain_output();
        return set_modem_line(fd_, TIOCM_RTS, high);
    }
    bool set_dtr(bool high) override {
        drain_output();
        return set_modem_line(fd_, TIOCM_DTR, high);
    }

    bool purge() override {
        output_done_ns_ = 0;
        ahead_begin_ = ahead_end_ = 0;
        return tcflush(fd_, TCIOFLUSH) == 0;
    }
    bool clear_errors() override { return true; }
    bool purge_receive() override {
        ahead_begin_ = ahead_end_ = 0; // what was read ahead is received bytes too
        return tcflush(fd_, TCIFLUSH) == 0;
    }

    // The kernel sizes a terminal's buffers itself.
    bool set_buffer_sizes(uint32_t, uint32_t) override { return true; }

    bool read_configuration(DeviceConfiguration &configuration) override {
        struct termios tio {};
        if (tcgetattr(fd_, &tio) != 0) return false;
        if (!posix::get_baud_rate(fd_, configuration.settings.baud_rate)) return false;
        uint8_t parity = 0;
        if (tio.c_cflag & PARENB) parity = (tio.c_cflag & PARODD) ? 1 : 2;
#ifdef CMSPAR
        if ((tio.c_cflag & PARENB) && (tio.c_cflag & CMSPAR)) parity = (tio.c_cflag & PARODD) ? 3 : 4;
#endif
        configuration.settings.parity = parity;
        int bits = 0;
        // A device without modem lines reports them as low.
        if (ioctl(fd_, TIOCMGET, &bits) != 0 && errno != EINVAL && errno != ENOTTY) return false;
        configuration.dtr_control = (bits & TIOCM_DTR) != 0;
        configuration.rts_control = (bits & TIOCM_RTS) != 0;
        return true;
    }

    bool apply_configuration(const DeviceConfiguration &configuration) override {
        return apply(configuration.settings) && set_modem_line(fd_, TIOCM_DTR, configuration.dtr_control) &&
               set_modem_line(fd_, TIOCM_RTS, configuration.rts_control);
    }

    bool bytes_waiting(size_t &count) override {
        int n = 0;
        if (ioctl(fd_, TIOCINQ, &n) != 0) return false;
        // The bytes read ahead are waiting as much as those still in the driver.
        count = (n > 0 ? static_cast<size_t>(n) : 0) + (ahead_end_ - ahead_begin_);
        return true;
    }

    bool close() override {
        if (fd_ < 0) return true;
        drain_output();
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

    // A pause after a write counts from the moment its bytes are out.
    void sleep_ms(uint32_t ms) override {
        const uint64_t now = now_ns();
        const uint64_t from = output_done_ns_ > now ? output_done_ns_ : now;
        std::this_thread::sleep_for(std::chrono::nanoseconds(from - now + uint64_t{ms} * 1000000u));
    }
    uint64_t monotonic_ms() override { return host_monotonic_ms(); }
    uint64_t counter() override { return now_ns(); }
    uint64_t counter_frequency() override { return 1000000000u; }

  private:
    // Hands out bytes read ahead of the caller, oldest first.
    size_t take_buffered(uint8_t *buffer, size_t n) {
        const size_t count = std::min(n, ahead_end_ - ahead_begin_);
        std::memcpy(buffer, ahead_ + ahead_begin_, count);
        ahead_begin_ += count;
        return count;
    }

    // Waits until the bytes written are out, if they may not be yet.
    void drain_output() {
        if (output_done_ns_ == 0) return;
        if (now_ns() < output_done_ns_)
            while (tcdrain(fd_) != 0)
                if (errno != EINTR) break;
        output_done_ns_ = 0;
    }

    int fd_;
    uint64_t byte_ns_ = 0;        // line time of one byte at the current settings
    uint64_t output_done_ns_ = 0; // when the last bytes written will be out (0: nothing pending)
    // Bytes that came with an earlier read and nobody has asked for yet.
    uint8_t ahead_[512];
    size_t ahead_begin_ = 0, ahead_end_ = 0;
    uint32_t read_ms_ = 0;
    uint32_t write_ms_ = 0;
};

} // namespace

std::unique_ptr<Line> open_device(const std::string &device) {
    int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // Exclusive, as the port is on Windows: a second opener (even in this process) fails.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !isatty(fd)) {
        ::close(fd);
        return nullptr;
    }
    ioctl(fd, TIOCEXCL);
    // DTR is the phone's ignition: held low from here on, as on Windows, before any line
    // setting. (The kernel's open has already raised it for a moment; nothing can avoid that.)
    if (!set_modem_line(fd, TIOCM_DTR, false)) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<PosixLine>(fd);
}

} // namespace qvx::platform

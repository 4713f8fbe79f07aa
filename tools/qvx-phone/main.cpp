// qvx-phone --pty: the simulated phone on the master side of a pseudo-terminal, for a
// program that opens a real serial device (also a Windows program under wine). It prints the
// device path on the first line of standard output and serves until SIGINT or SIGTERM.
//
// A pseudo-terminal carries bytes only: no line speed, no parity and no modem lines. So the
// phone hears every byte as sent, at once and with the settings it listens with (its answers
// still take their line time at the phone's speed), and it cannot see DTR,
// its ignition line. The boot route still works: a switched-off phone that receives the
// wake-up byte 0x55 takes it as the ignition raised (the boot ROM wakes and answers 0xA0),
// and the first byte that is not 0x55 as the ignition lowered again, which is when the boot
// route sends the boot block. A running phone never sees its ignition change.
#include "sim/phone.h"
#include "sim/services/connection/lifecycle.h"
#include "sim/sim.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t stop_requested = 0;
void request_stop(int) { stop_requested = 1; }

constexpr uint8_t wake_up_byte = 0x55;

// Asked for (--help), the usage goes to standard output with success; given by a mistake, to
// standard error with status 2.
int usage(bool asked = false) {
    std::fprintf(asked ? stdout : stderr, "usage: qvx-phone --pty [--profile NAME] [--link PATH]\n"
                         "  NAME: service (default), off, running, blank, dropout, v28\n"
                         "  PATH: a symbolic link to the device, made while serving\n");
    return asked ? 0 : 2;
}

// The PC's end of the simulated cable, fed from the pseudo-terminal.
class PtyCable {
  public:
    explicit PtyCable(qvx::sim::Phone &phone) : phone_(phone), wire_(phone.wire()) {
        wire_.pc_open = true;
        wire_.pc_hears_everything = true;
    }

    // Bytes the program wrote to the device. The program's write returned once the bytes
    // were out, so they reach the phone now, as sent: a pseudo-terminal has no line time and
    // no line settings that could garble them.
    void from_program(const uint8_t *bytes, size_t n) {
        phone_.clock().advance(0);
        for (size_t i = 0; i < n; ++i) {
            infer_ignition(bytes[i]);
            if (wire_.on_phone_byte) wire_.on_phone_byte(bytes[i]);
        }
    }

    // Lets the phone's time run up to now and returns what it sent meanwhile.
    size_t to_program(uint8_t *buffer, size_t size) {
        phone_.clock().advance(0);
        const size_t n = std::min(size, wire_.pc_pending());
        return n ? wire_.pc_read(buffer, n, 0) : 0;
    }

  private:
    void infer_ignition(uint8_t byte) {
        using qvx::sim::Mode;
        const bool wake_up = byte == wake_up_byte;
        if (!wire_.dtr && wake_up && phone_.mode() == Mode::off) {
            set_ignition(true);
        } else if (wire_.dtr && !wake_up) {
            set_ignition(false);
        }
    }
    void set_ignition(bool high) { wire_.pc_set_modem_lines(high, wire_.rts); }

    qvx::sim::Phone &phone_;
    qvx::sim::Wire &wire_;
};

} // namespace

int main(int argc, char **argv) {
    bool pty = false;
    std::string profile, link;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") return usage(true);
        if (a == "--pty") pty = true;
        else if (a == "--profile" && i + 1 < argc) profile = argv[++i];
        else if (a == "--link" && i + 1 < argc) link = argv[++i];
        else return usage();
    }
    if (!pty) return usage();
    if (profile == "service") profile.clear();

    qvx::sim::Scheduler clock(qvx::sim::Scheduler::Mode::real_time);
    auto phone = qvx::sim::make_phone(profile, clock);
    if (!phone) {
        std::fprintf(stderr, "qvx-phone: no profile \"%s\"\n", profile.c_str());
        return 2;
    }

    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("qvx-phone: pseudo-terminal");
        return 1;
    }
    const std::string device = ptsname(master);
    // Holding the device open keeps the master readable while no program has it open (it
    // would report a hang-up otherwise); raw, so that the line discipline changes nothing.
    const int held = open(device.c_str(), O_RDWR | O_NOCTTY);
    termios raw{};
    if (held < 0 || tcgetattr(held, &raw) != 0) {
        std::perror("qvx-phone: opening the device");
        return 1;
    }
    cfmakeraw(&raw);
    tcsetattr(held, TCSANOW, &raw);
    if (!link.empty()) {
        unlink(link.c_str());
        if (symlink(device.c_str(), link.c_str()) != 0) std::perror("qvx-phone: --link");
    }
    std::printf("%s\n", device.c_str());
    std::fflush(stdout);

    std::signal(SIGINT, request_stop);
    std::signal(SIGTERM, request_stop);
    PtyCable cable(*phone);
    uint8_t buffer[512];
    while (!stop_requested) {
        pollfd p{master, POLLIN, 0};
        // A millisecond is finer than any wait the library makes on the line.
        const int ready = poll(&p, 1, 1);
        if (ready < 0 && errno != EINTR) break;
        if (ready > 0 && (p.revents & POLLIN)) {
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) cable.from_program(buffer, static_cast<size_t>(n));
        }
        for (size_t n; (n = cable.to_program(buffer, sizeof buffer)) > 0;) {
            for (size_t done = 0; done < n;) {
                const ssize_t w = write(master, buffer + done, n - done);
                if (w <= 0) break;
                done += static_cast<size_t>(w);
            }
        }
    }
    if (!link.empty()) unlink(link.c_str());
    close(held);
    close(master);
    return 0;
}

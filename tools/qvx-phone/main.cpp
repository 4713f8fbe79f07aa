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
//
// qvx-phone --rfc2217 PORT serves the phone to one connection at a time on 127.0.0.1 as a
// serial device server does, with the com-port option: the line settings the client sets are
// the PC's end of the simulated cable (a wrong speed or parity garbles as on a real line), and
// DTR and RTS reach the phone, so the boot route runs through the ignition line. --tcp PORT
// serves the bytes only, like the pseudo-terminal. PORT 0 takes a free port; the first line
// of standard output is "127.0.0.1:PORT".
//
// --wire-log FILE appends every byte of the simulated cable to FILE as it goes, in the form
// a port name's phone writes under $QVX_SIM_WIRE_LOG (sim/wire_log.h), so that a run through
// this server compares with the same run on a local simulated port.
#include "platform/network/telnet.h"
#include "sim/phone.h"
#include "sim/services/connection/lifecycle.h"
#include "sim/sim.h"
#include "sim/wire_log.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <string>
#include <type_traits>
#include <vector>
#include <termios.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t stop_requested = 0;
void request_stop(int) { stop_requested = 1; }

constexpr uint8_t wake_up_byte = 0x55;

// Asked for (--help), the usage goes to standard output with success; given by a mistake, to
// standard error with status 2.
int usage(bool asked = false) {
    std::fprintf(asked ? stdout : stderr, "usage: qvx-phone --pty [--profile NAME] [--link PATH] [--wire-log FILE]\n"
                         "       qvx-phone --rfc2217 PORT | --tcp PORT [--profile NAME] [--wire-log FILE]\n"
                         "  NAME: service (default), off, running, blank, dropout, v28\n"
                         "  PATH: a symbolic link to the device, made while serving\n"
                         "  FILE: every byte on the simulated cable is appended to it\n");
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
            wire_.pc_deliver(bytes[i]);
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

namespace telnet = qvx::platform::telnet;

// The PC's end of the simulated cable behind a device server with the com-port option: the
// client's settings and modem lines go to the wire, its data takes its line time there.
class ComPortCable : private telnet::Sink {
  public:
    ComPortCable(qvx::sim::Phone &phone, int connection) : phone_(phone), wire_(phone.wire()), connection_(connection) {
        wire_.pc_open = true;
        wire_.pc_hears_everything = false;
        for (uint8_t verb : {telnet::do_, telnet::will}) reply(telnet::negotiation(verb, telnet::option_binary));
    }
    ~ComPortCable() { wire_.pc_open = false; }

    void from_program(const uint8_t *bytes, size_t n) {
        phone_.clock().advance(0);
        decoder_.feed(bytes, n, *this);
        if (!data_.empty()) wire_.pc_write(data_.data(), data_.size());
        data_.clear();
    }

    size_t to_program(uint8_t *buffer, size_t size) {
        phone_.clock().advance(0);
        const size_t n = std::min(size, wire_.pc_pending());
        return n ? wire_.pc_read(buffer, n, 0) : 0;
    }

  private:
    void reply(const std::vector<uint8_t> &bytes) { send(connection_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

    void data(uint8_t byte) override { data_.push_back(byte); }
    void negotiation(uint8_t verb, uint8_t option) override {
        const bool known = option == telnet::option_binary || option == telnet::option_com_port;
        if (verb == telnet::will) reply(telnet::negotiation(known ? telnet::do_ : telnet::dont, option));
        if (verb == telnet::do_ && option != telnet::option_com_port)
            reply(telnet::negotiation(option == telnet::option_binary ? telnet::will : telnet::wont, option));
    }
    void subnegotiation(uint8_t option, const std::vector<uint8_t> &payload) override {
        if (option != telnet::option_com_port || payload.empty()) return;
        // Bytes before a setting went out with the settings before it.
        if (!data_.empty()) wire_.pc_write(data_.data(), data_.size()), data_.clear();
        std::vector<uint8_t> value(payload.begin() + 1, payload.end());
        const uint8_t command = payload[0];
        if (command == telnet::set_baudrate && value.size() == 4) {
            const uint32_t rate = uint32_t{value[0]} << 24 | uint32_t{value[1]} << 16 | uint32_t{value[2]} << 8 | value[3];
            if (rate != 0) wire_.pc_uart.baud_rate = rate;
            const uint32_t now = wire_.pc_uart.baud_rate;
            value = {uint8_t(now >> 24), uint8_t(now >> 16), uint8_t(now >> 8), uint8_t(now)};
        } else if (command == telnet::set_parity && value.size() == 1 && value[0] >= 1 && value[0] <= 5) {
            wire_.pc_uart.parity = uint8_t(value[0] - 1);
        } else if (command == telnet::set_control && value.size() == 1) {
            if (value[0] == telnet::control_dtr_on || value[0] == telnet::control_dtr_off)
                wire_.pc_set_modem_lines(value[0] == telnet::control_dtr_on, wire_.rts);
            if (value[0] == telnet::control_rts_on || value[0] == telnet::control_rts_off)
                wire_.pc_set_modem_lines(wire_.dtr, value[0] == telnet::control_rts_on);
        } else if (command == telnet::purge_data) {
            wire_.pc_purge();
        }
        // Data size and stop size are the phone's own (8, 1): confirmed as asked.
        reply(telnet::com_port(uint8_t(command + telnet::server_reply), value));
    }

    qvx::sim::Phone &phone_;
    qvx::sim::Wire &wire_;
    int connection_;
    telnet::Decoder decoder_;
    std::vector<uint8_t> data_;
};

// Listens on 127.0.0.1:port; -1 on failure. port is set to the port taken.
int listen_on_loopback(uint16_t &port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    socklen_t size = sizeof a;
    if (s < 0 || bind(s, reinterpret_cast<sockaddr *>(&a), size) != 0 || listen(s, 1) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr *>(&a), &size) != 0) {
        if (s >= 0) close(s);
        return -1;
    }
    port = ntohs(a.sin_port);
    return s;
}

// Moves bytes between fd and a cable until fd closes or a stop is asked for; the wire's bytes
// go to the log as they pass, if there is one.
template <class Cable> void serve(int fd, Cable &cable, bool stream, qvx::sim::Wire &wire, qvx::sim::WireLogFile *log) {
    uint8_t buffer[512];
    while (!stop_requested) {
        if (log) log->take(&wire);
        pollfd p{fd, POLLIN, 0};
        // A millisecond is finer than any wait the library makes on the line.
        const int ready = poll(&p, 1, 1);
        if (ready < 0 && errno != EINTR) break;
        if (ready > 0 && (p.revents & POLLIN)) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n > 0) cable.from_program(buffer, static_cast<size_t>(n));
            else if (stream) break; // the client closed the connection
        } else if (ready > 0 && stream && (p.revents & (POLLHUP | POLLERR))) {
            break;
        }
        for (size_t n; (n = cable.to_program(buffer, sizeof buffer)) > 0;) {
            std::vector<uint8_t> out;
            if (std::is_same_v<Cable, ComPortCable>) telnet::escape(buffer, n, out);
            else out.assign(buffer, buffer + n);
            for (size_t done = 0; done < out.size();) {
                const ssize_t w = stream ? send(fd, out.data() + done, out.size() - done, MSG_NOSIGNAL)
                                         : write(fd, out.data() + done, out.size() - done);
                if (w <= 0) break;
                done += static_cast<size_t>(w);
            }
        }
    }
}

} // namespace

int main(int argc, char **argv) {
    bool pty = false, com_port = false, tcp = false;
    long port = -1;
    std::string profile, link, wire_log;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") return usage(true);
        if (a == "--pty") pty = true;
        else if ((a == "--rfc2217" || a == "--tcp") && i + 1 < argc) {
            (a == "--tcp" ? tcp : com_port) = true;
            char *end = nullptr;
            port = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || port < 0 || port > 65535) return usage();
        } else if (a == "--profile" && i + 1 < argc) profile = argv[++i];
        else if (a == "--link" && i + 1 < argc) link = argv[++i];
        else if (a == "--wire-log" && i + 1 < argc) wire_log = argv[++i];
        else return usage();
    }
    if (int(pty) + int(com_port) + int(tcp) != 1) return usage();
    if (profile == "service") profile.clear();

    qvx::sim::Scheduler clock(qvx::sim::Scheduler::Mode::real_time);
    auto phone = qvx::sim::make_phone(profile, clock);
    if (!phone) {
        std::fprintf(stderr, "qvx-phone: no profile \"%s\"\n", profile.c_str());
        return 2;
    }

    std::unique_ptr<qvx::sim::WireLogFile> log;
    if (!wire_log.empty()) {
        std::FILE *f = std::fopen(wire_log.c_str(), "ab");
        if (!f) return std::perror("qvx-phone: --wire-log"), 1;
        std::fclose(f);
        log = std::make_unique<qvx::sim::WireLogFile>(wire_log);
    }
    std::signal(SIGINT, request_stop);
    std::signal(SIGTERM, request_stop);
    std::signal(SIGPIPE, SIG_IGN);
    if (com_port || tcp) {
        uint16_t taken = static_cast<uint16_t>(port);
        const int listener = listen_on_loopback(taken);
        if (listener < 0) {
            std::perror("qvx-phone: listening");
            return 1;
        }
        std::printf("127.0.0.1:%u\n", unsigned{taken});
        std::fflush(stdout);
        // One client at a time; the phone stays as it was between them.
        while (!stop_requested) {
            pollfd p{listener, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) {
                phone->clock().advance(0);
                continue;
            }
            const int connection = accept(listener, nullptr, nullptr);
            if (connection < 0) continue;
            const int on = 1;
            setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            if (com_port) {
                ComPortCable cable(*phone, connection);
                serve(connection, cable, true, phone->wire(), log.get());
            } else {
                PtyCable cable(*phone);
                serve(connection, cable, true, phone->wire(), log.get());
            }
            // The client's port closed: so does its line in the log.
            if (log) log->take(&phone->wire(), true);
            close(connection);
        }
        close(listener);
        return 0;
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

    PtyCable cable(*phone);
    serve(master, cable, false, phone->wire(), log.get());
    if (log) log->take(&phone->wire(), true);
    if (!link.empty()) unlink(link.c_str());
    close(held);
    close(master);
    return 0;
}

// The Linux side of the Windows serial tests: it opens a fresh pseudo-terminal, runs a
// command with the terminal's device name in $QVX_PTY_DEVICE (run_on_pty_port.sh makes a
// wine COM port of it) and answers on the other end until the command ends.
//
//   pty_peer COMMAND...
//
// The peer answers each QVX frame it receives:
//   0x7E 0x7E           -> 0x7E frame: 0x7E, baud rate (4 bytes, little-endian), data bits,
//                          parity (0 none, 1 odd, 2 even, 3 mark, 4 space), stop bits,
//                          hardware flow control, XON/XOFF output, XON/XOFF input
//   0x7D 0x7D bytes...  -> the bytes, unframed
//   any other           -> the same type, the first byte echoed, each other byte inverted
// and "AT...\r" with "\r\nOK\r\n". Everything else is dropped byte by byte.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

int master_fd = -1;
int slave_fd = -1;

void send(const Bytes &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(master_fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

void send_frame(unsigned char type, const Bytes &data) {
    Bytes frame{type, static_cast<unsigned char>(data.size()),
                static_cast<unsigned char>(type ^ data.size())};
    frame.insert(frame.end(), data.begin(), data.end());
    send(frame);
}

unsigned baud_of(speed_t speed) {
    static const struct { speed_t code; unsigned baud; } table[] = {
        {B50, 50},         {B75, 75},         {B110, 110},       {B300, 300},
        {B600, 600},       {B1200, 1200},     {B2400, 2400},     {B4800, 4800},
        {B9600, 9600},     {B19200, 19200},   {B38400, 38400},   {B57600, 57600},
        {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
    };
    for (const auto &row : table)
        if (row.code == speed) return row.baud;
    return 0;
}

// The line settings the Windows side applied, as the terminal holds them.
Bytes line_settings() {
    struct termios t {};
    tcgetattr(slave_fd, &t);
    const unsigned baud = baud_of(cfgetospeed(&t));
    unsigned char bits = 8;
    switch (t.c_cflag & CSIZE) {
    case CS5: bits = 5; break;
    case CS6: bits = 6; break;
    case CS7: bits = 7; break;
    default: break;
    }
    unsigned char parity = 0;
    if (t.c_cflag & PARENB) {
        const bool odd = t.c_cflag & PARODD;
#ifdef CMSPAR
        if (t.c_cflag & CMSPAR)
            parity = odd ? 3 : 4;
        else
#endif
            parity = odd ? 1 : 2;
    }
    return {0x7E,
            static_cast<unsigned char>(baud),
            static_cast<unsigned char>(baud >> 8),
            static_cast<unsigned char>(baud >> 16),
            static_cast<unsigned char>(baud >> 24),
            bits,
            parity,
            static_cast<unsigned char>(t.c_cflag & CSTOPB ? 2 : 1),
            static_cast<unsigned char>(t.c_cflag & CRTSCTS ? 1 : 0),
            static_cast<unsigned char>(t.c_iflag & IXON ? 1 : 0),
            static_cast<unsigned char>(t.c_iflag & IXOFF ? 1 : 0)};
}

void answer(unsigned char type, const Bytes &data) {
    if (type == 0x7E && data.size() == 1 && data[0] == 0x7E) {
        send_frame(0x7E, line_settings());
    } else if (type == 0x7D && !data.empty() && data[0] == 0x7D) {
        send(Bytes(data.begin() + 1, data.end()));
    } else {
        Bytes reply = data;
        for (size_t i = 1; i < reply.size(); ++i) reply[i] = static_cast<unsigned char>(~reply[i]);
        send_frame(type, reply);
    }
}

// Takes whatever complete requests the buffer holds.
void serve(Bytes &in) {
    for (;;) {
        if (in.empty()) return;
        if (in[0] == 'A') {
            auto end = std::find(in.begin(), in.end(), '\r');
            if (end == in.end()) return;
            in.erase(in.begin(), end + 1);
            send({'\r', '\n', 'O', 'K', '\r', '\n'});
            continue;
        }
        if (in.size() < 3) return;
        if ((in[0] ^ in[1]) != in[2] || in[1] == 0 || in[1] > 32) {
            in.erase(in.begin());
            continue;
        }
        const size_t n = in[1];
        if (in.size() < 3 + n) return;
        const unsigned char type = in[0];
        Bytes data(in.begin() + 3, in.begin() + 3 + static_cast<long>(n));
        in.erase(in.begin(), in.begin() + 3 + static_cast<long>(n));
        answer(type, data);
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s COMMAND...\n", argv[0]);
        return 2;
    }

    master_fd = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_fd < 0 || grantpt(master_fd) != 0 || unlockpt(master_fd) != 0) {
        std::perror("pseudo-terminal");
        return 2;
    }
    const std::string slave = ptsname(master_fd);
    // Held open (raw) for the whole run, so the terminal neither echoes nor hangs up
    // between the program's opens.
    slave_fd = open(slave.c_str(), O_RDWR | O_NOCTTY);
    struct termios raw {};
    if (slave_fd < 0 || tcgetattr(slave_fd, &raw) != 0) {
        std::perror(slave.c_str());
        return 2;
    }
    cfmakeraw(&raw);
    // Start from settings the library must change, so that what the peer later sees proves
    // the Windows side applied its own: 9600 baud, two stop bits, both kinds of flow control.
    cfsetspeed(&raw, B9600);
    raw.c_cflag |= CSTOPB | CRTSCTS;
    raw.c_iflag |= IXON | IXOFF;
    tcsetattr(slave_fd, TCSANOW, &raw);

    const pid_t child = fork();
    if (child == 0) {
        setenv("QVX_PTY_DEVICE", slave.c_str(), 1);
        execvp(argv[1], argv + 1);
        std::perror(argv[1]);
        _exit(127);
    }

    int status = 0;
    Bytes in;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        struct pollfd p {master_fd, POLLIN, 0};
        if (poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
            unsigned char buffer[256];
            const ssize_t n = read(master_fd, buffer, sizeof buffer);
            if (n > 0) {
                in.insert(in.end(), buffer, buffer + n);
                serve(in);
            }
        }
    }

    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 1;
}

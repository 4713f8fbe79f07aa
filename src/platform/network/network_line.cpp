// Lines to serial device servers on the network: "rfc2217://HOST:PORT" (Telnet with the
// com-port option, so line settings, DTR, RTS and purges reach the server's port) and
// "socket://HOST:PORT" (bytes only; the server's port settings are fixed). An optional
// "?timeout=MS" bounds connecting and each wait for the server's acknowledgement.
#include "platform/line.h"
#include "platform/network/telnet.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace qvx::platform {
namespace {

#if defined(_WIN32)
using Socket = SOCKET;
const Socket no_socket = INVALID_SOCKET;
void close_socket(Socket s) { ::closesocket(s); }
bool would_block() {
    const int e = WSAGetLastError();
    return e == WSAEWOULDBLOCK || e == WSAEINPROGRESS || e == WSAEINTR;
}
bool start_sockets() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}
bool set_non_blocking(Socket s) {
    u_long on = 1;
    return ::ioctlsocket(s, FIONBIO, &on) == 0;
}
// 1 ready, 0 time-out, -1 failure.
int wait_socket(Socket s, bool for_write, int ms) {
    fd_set set, failed;
    FD_ZERO(&set);
    FD_ZERO(&failed);
    FD_SET(s, &set);
    FD_SET(s, &failed);
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    const int r = ::select(0, for_write ? nullptr : &set, for_write ? &set : nullptr, &failed, &tv);
    if (r < 0) return -1;
    if (r > 0 && FD_ISSET(s, &failed)) return -1;
    return r > 0 ? 1 : 0;
}
int send_some(Socket s, const uint8_t *bytes, size_t n) {
    return ::send(s, reinterpret_cast<const char *>(bytes), static_cast<int>(n), 0);
}
int receive_some(Socket s, uint8_t *bytes, size_t n) {
    return ::recv(s, reinterpret_cast<char *>(bytes), static_cast<int>(n), 0);
}
#else
using Socket = int;
const Socket no_socket = -1;
void close_socket(Socket s) { ::close(s); }
bool would_block() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINPROGRESS || errno == EINTR; }
bool start_sockets() { return true; }
bool set_non_blocking(Socket s) {
    const int flags = ::fcntl(s, F_GETFL);
    return flags >= 0 && ::fcntl(s, F_SETFL, flags | O_NONBLOCK) == 0;
}
int wait_socket(Socket s, bool for_write, int ms) {
    struct pollfd p {s, static_cast<short>(for_write ? POLLOUT : POLLIN), 0};
    const int r = ::poll(&p, 1, ms);
    if (r < 0) return errno == EINTR ? 0 : -1;
    // A hang-up with data still to read is read first; recv then reports the end.
    if (r > 0 && (p.revents & (POLLERR | POLLNVAL))) return -1;
    return r > 0 ? 1 : 0;
}
int send_some(Socket s, const uint8_t *bytes, size_t n) {
    return static_cast<int>(::send(s, bytes, n, MSG_NOSIGNAL));
}
int receive_some(Socket s, uint8_t *bytes, size_t n) { return static_cast<int>(::recv(s, bytes, n, 0)); }
#endif

using Clock = std::chrono::steady_clock;

int ms_until(Clock::time_point deadline) {
    // Rounded up, so that a wait never ends before its deadline.
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>((left + 999) / 1000) : 0;
}

struct Address {
    std::string host, port;
    uint32_t timeout_ms = 3000;
};

// HOST:PORT or [HOST]:PORT after the scheme's "://", then an optional "?timeout=MS".
std::optional<Address> parse_address(const std::string &value, const std::string &scheme) {
    const std::string prefix = scheme + "://";
    if (value.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    std::string rest = value.substr(prefix.size());
    Address address;
    if (const size_t query = rest.find('?'); query != std::string::npos) {
        const std::string option = rest.substr(query + 1);
        rest.resize(query);
        const std::string key = "timeout=";
        if (option.compare(0, key.size(), key) != 0 || option.size() == key.size()) return std::nullopt;
        char *end = nullptr;
        const unsigned long ms = std::strtoul(option.c_str() + key.size(), &end, 10);
        if (*end != '\0' || ms == 0 || ms > 600000) return std::nullopt;
        address.timeout_ms = static_cast<uint32_t>(ms);
    }
    size_t colon = std::string::npos;
    if (!rest.empty() && rest[0] == '[') {
        const size_t close = rest.find(']');
        if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':') return std::nullopt;
        address.host = rest.substr(1, close - 1);
        colon = close + 1;
    } else {
        colon = rest.rfind(':');
        if (colon == std::string::npos) return std::nullopt;
        address.host = rest.substr(0, colon);
    }
    address.port = rest.substr(colon + 1);
    if (address.host.empty() || address.port.empty() || address.port.size() > 5 ||
        address.port.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const unsigned long port = std::strtoul(address.port.c_str(), nullptr, 10);
    if (port == 0 || port > 65535) return std::nullopt;
    return address;
}

// A connected, non-blocking TCP socket with Nagle off, or no_socket.
Socket connect_to(const Address &address) {
    if (!start_sockets()) return no_socket;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo *found = nullptr;
    if (::getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &found) != 0) return no_socket;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(address.timeout_ms);
    Socket connected = no_socket;
    for (addrinfo *a = found; a && connected == no_socket; a = a->ai_next) {
        Socket s = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (s == no_socket) continue;
        int on = 1;
        bool ok = set_non_blocking(s) &&
                  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&on), sizeof on) == 0;
        if (ok && ::connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0) {
            ok = would_block() && wait_socket(s, true, ms_until(deadline)) == 1;
            int error = 0;
            socklen_t size = sizeof error;
            if (ok)
                ok = ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&error), &size) == 0 &&
                     error == 0;
        }
        if (ok) connected = s;
        else close_socket(s);
    }
    ::freeaddrinfo(found);
    return connected;
}

// One TCP connection to a device server. With Telnet on, the stream is decoded and the
// com-port option drives the server's serial port; without it the bytes pass as they are and
// the line's own settings count as done, as on a pseudo-terminal.
class NetworkLine final : public Line, private telnet::Sink {
  public:
    NetworkLine(Socket s, bool telnet_on, uint32_t wait_ms) : socket_(s), telnet_(telnet_on), wait_ms_(wait_ms) {}
    ~NetworkLine() override { close(); }

    // Agrees BINARY both ways and the com-port option; false when the server refuses or
    // does not answer in time.
    bool negotiate() {
        std::vector<uint8_t> offer = telnet::negotiation(telnet::will, telnet::option_binary);
        for (const auto &more : {telnet::negotiation(telnet::do_, telnet::option_binary),
                                 telnet::negotiation(telnet::will, telnet::option_com_port)})
            offer.insert(offer.end(), more.begin(), more.end());
        if (!send_all(offer)) return false;
        return pump_until([this] { return binary_out_ != Agreement::asked && binary_in_ != Agreement::asked &&
                                          com_port_ != Agreement::asked; }) &&
               binary_out_ == Agreement::yes && binary_in_ == Agreement::yes && com_port_ == Agreement::yes;
    }

    bool apply(const LineSettings &settings) override {
        // Parity codes on the wire: none 1, odd 2, even 3, mark 4, space 5.
        if (settings.parity > 4) return false;
        baud_rate_ = settings.baud_rate;
        parity_ = settings.parity;
        if (!telnet_) return true;
        wait_until_out();
        parity_bit_ = settings.parity != 0;
        const uint32_t b = settings.baud_rate;
        const std::vector<uint8_t> baud{static_cast<uint8_t>(b >> 24), static_cast<uint8_t>(b >> 16),
                                        static_cast<uint8_t>(b >> 8), static_cast<uint8_t>(b)};
        return command(telnet::set_baudrate, baud) && command(telnet::set_datasize, {8}) &&
               command(telnet::set_parity, {static_cast<uint8_t>(settings.parity + 1)}) &&
               command(telnet::set_stopsize, {1}) && command(telnet::set_control, {telnet::control_no_flow}) &&
               set_modem_line(telnet::control_dtr_off);
    }

    bool current_baud_rate(uint32_t &baud_rate) override {
        baud_rate = baud_rate_;
        return true;
    }

    bool set_timeouts(uint32_t read_ms, uint32_t write_ms) override {
        read_ms_ = read_ms;
        write_ms_ = write_ms;
        return true;
    }

    bool read(uint8_t *buffer, size_t n, size_t &got) override {
        got = 0;
        const Clock::time_point deadline = std::max(Clock::now(), out_at_) + std::chrono::milliseconds(read_ms_);
        for (;;) {
            const size_t take = std::min(n - got, received_.size() - taken_);
            std::copy_n(received_.begin() + static_cast<std::ptrdiff_t>(taken_), take, buffer + got);
            got += take;
            taken_ += take;
            if (taken_ == received_.size()) received_.clear(), taken_ = 0;
            if (got == n) return true;
            const int wait = receive(ms_until(deadline));
            if (wait < 0) return false;
            if (wait == 0) return true;
        }
    }

    bool write(const uint8_t *bytes, size_t n, size_t &written) override {
        written = 0;
        if (!telnet_) {
            if (!send_all(bytes, n, write_ms_)) return false;
        } else {
            std::vector<uint8_t> escaped;
            escaped.reserve(n + 8);
            telnet::escape(bytes, n, escaped);
            if (!send_all(escaped.data(), escaped.size(), write_ms_)) return false;
            // The server's serial port sends them at the line's speed: 1 start bit, 8 data
            // bits, the parity bit, 1 stop bit each.
            if (baud_rate_ > 0) {
                const uint64_t bits = n * (parity_bit_ ? 11u : 10u);
                out_at_ = std::max(Clock::now(), out_at_) +
                          std::chrono::microseconds(bits * 1000000u / baud_rate_);
            }
        }
        written = n;
        return true;
    }

    bool set_rts(bool high) override {
        rts_ = high;
        return !telnet_ || set_modem_line(high ? telnet::control_rts_on : telnet::control_rts_off);
    }
    bool set_dtr(bool high) override {
        dtr_ = high;
        return !telnet_ || set_modem_line(high ? telnet::control_dtr_on : telnet::control_dtr_off);
    }

    bool purge() override {
        received_.clear();
        taken_ = 0;
        if (!telnet_) return socket_ != no_socket;
        // What arrives before the server's acknowledgement was in its buffers: gone too.
        discarding_ = true;
        const bool done = command(telnet::purge_data, {telnet::purge_both});
        discarding_ = false;
        received_.clear();
        taken_ = 0;
        return done;
    }

    bool clear_errors() override { return socket_ != no_socket; }

    // The device server sizes its buffers itself.
    bool set_buffer_sizes(uint32_t, uint32_t) override { return socket_ != no_socket; }

    bool read_configuration(DeviceConfiguration &configuration) override {
        if (socket_ == no_socket) return false;
        configuration.settings = {baud_rate_, parity_};
        configuration.dtr_control = dtr_;
        configuration.rts_control = rts_;
        return true;
    }

    bool apply_configuration(const DeviceConfiguration &configuration) override {
        return apply(configuration.settings) && set_dtr(configuration.dtr_control) &&
               set_rts(configuration.rts_control);
    }

    bool bytes_waiting(size_t &count) override {
        if (receive(0) < 0) return false;
        count = received_.size() - taken_;
        return true;
    }

    bool purge_receive() override {
        received_.clear();
        taken_ = 0;
        if (!telnet_) return socket_ != no_socket;
        discarding_ = true;
        const bool done = command(telnet::purge_data, {telnet::purge_receive});
        discarding_ = false;
        received_.clear();
        taken_ = 0;
        return done;
    }

    bool close() override {
        if (socket_ != no_socket) close_socket(socket_);
        socket_ = no_socket;
        return true;
    }

    void sleep_ms(uint32_t ms) override {
        wait_until_out();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    uint64_t monotonic_ms() override {
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
    }
    uint64_t counter() override {
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
    }
    uint64_t counter_frequency() override { return 1000000000u; }

  private:
    uint8_t parity_ = 0;
    bool dtr_ = false, rts_ = false; // as last set
    enum class Agreement : uint8_t { asked, yes, no };

    // A write returns once the server has the bytes; reads, pauses, new settings and modem
    // lines count from when its serial port has sent them, as on a local port.
    void wait_until_out() {
        if (out_at_ > Clock::now()) std::this_thread::sleep_until(out_at_);
    }

    bool send_all(const std::vector<uint8_t> &bytes) { return send_all(bytes.data(), bytes.size(), wait_ms_); }

    // One send for the whole buffer unless the socket's buffer is full.
    bool send_all(const uint8_t *bytes, size_t n, uint32_t limit_ms) {
        if (socket_ == no_socket) return false;
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
        size_t sent = 0;
        while (sent < n) {
            const int w = send_some(socket_, bytes + sent, n - sent);
            if (w > 0) {
                sent += static_cast<size_t>(w);
                continue;
            }
            if (w < 0 && !would_block()) return fail_connection();
            if (wait_socket(socket_, true, ms_until(deadline)) != 1) return false;
        }
        return true;
    }

    // Waits up to ms for bytes and decodes what came: 1 something arrived, 0 nothing did,
    // -1 the connection failed or the server closed it.
    int receive(int ms) {
        if (socket_ == no_socket) return -1;
        const int ready = wait_socket(socket_, false, ms);
        if (ready < 0) return fail_connection() ? 0 : -1;
        if (ready == 0) return 0;
        uint8_t chunk[4096];
        const int r = receive_some(socket_, chunk, sizeof chunk);
        if (r > 0) {
            if (telnet_) decoder_.feed(chunk, static_cast<size_t>(r), *this);
            else received_.insert(received_.end(), chunk, chunk + r);
            return 1;
        }
        if (r < 0 && would_block()) return 1;
        fail_connection();
        return -1;
    }

    bool fail_connection() {
        close();
        return false;
    }

    // Reads until done() holds or the acknowledgement wait ends.
    template <class Done> bool pump_until(Done done) {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(wait_ms_);
        while (!done()) {
            if (receive(ms_until(deadline)) <= 0) return done();
        }
        return true;
    }

    // A server whose port has no modem lines (a pseudo-terminal behind it) leaves their
    // commands unanswered: that counts as done, as on a local pseudo-terminal, and later ones
    // are sent without waiting. An answer with another state fails.
    bool set_modem_line(uint8_t value) {
        wait_until_out();
        if (modem_lines_silent_) return send_all(telnet::com_port(telnet::set_control, {value}));
        if (command(telnet::set_control, {value})) return true;
        if (socket_ == no_socket || !sent_ || answered_) return false;
        modem_lines_silent_ = true;
        return true;
    }

    // Sends a com-port command and waits for the server to confirm the same value.
    bool command(uint8_t which, const std::vector<uint8_t> &value) {
        answered_ = false;
        sent_ = send_all(telnet::com_port(which, value));
        if (!sent_) return false;
        awaited_ = static_cast<uint8_t>(which + telnet::server_reply);
        const bool answered = pump_until([this] { return answered_; });
        awaited_ = 0;
        return answered && answer_ == value;
    }

    void data(uint8_t byte) override {
        if (!discarding_) received_.push_back(byte);
    }

    void negotiation(uint8_t verb, uint8_t option) override {
        const bool yes = verb == telnet::will || verb == telnet::do_;
        const bool server_side = verb == telnet::will || verb == telnet::wont;
        Agreement *agreement = nullptr;
        if (option == telnet::option_binary) agreement = server_side ? &binary_in_ : &binary_out_;
        if (option == telnet::option_com_port && !server_side) agreement = &com_port_;
        if (agreement) {
            const Agreement now = yes ? Agreement::yes : Agreement::no;
            // A request we did not make is answered once; a reply to ours is only noted.
            if (*agreement != Agreement::asked && *agreement != now) answer(verb, option, yes);
            *agreement = now;
            return;
        }
        // Every other option is refused, and a refusal needs no answer.
        if (yes) send_all(telnet::negotiation(server_side ? telnet::dont : telnet::wont, option));
    }

    void answer(uint8_t verb, uint8_t option, bool yes) {
        const bool server_side = verb == telnet::will || verb == telnet::wont;
        const uint8_t reply = server_side ? (yes ? telnet::do_ : telnet::dont) : (yes ? telnet::will : telnet::wont);
        send_all(telnet::negotiation(reply, option));
    }

    void subnegotiation(uint8_t option, const std::vector<uint8_t> &payload) override {
        // Line and modem state notifications carry nothing the library asks about.
        if (option != telnet::option_com_port || payload.empty() || payload[0] != awaited_ || awaited_ == 0) return;
        answer_.assign(payload.begin() + 1, payload.end());
        answered_ = true;
    }

    Socket socket_;
    bool telnet_;
    uint32_t wait_ms_;
    uint32_t read_ms_ = 0, write_ms_ = 0;
    uint32_t baud_rate_ = 0;
    bool parity_bit_ = false;
    Clock::time_point out_at_{};
    telnet::Decoder decoder_;
    std::vector<uint8_t> received_;
    size_t taken_ = 0;
    bool discarding_ = false;
    uint8_t awaited_ = 0;
    bool answered_ = false;
    bool sent_ = false;
    bool modem_lines_silent_ = false;
    std::vector<uint8_t> answer_;
    Agreement binary_in_ = Agreement::asked, binary_out_ = Agreement::asked, com_port_ = Agreement::asked;
};

std::unique_ptr<Line> open_network(const std::string &value, const std::string &scheme, bool telnet_on) {
    const std::optional<Address> address = parse_address(value, scheme);
    if (!address) return nullptr;
    const Socket s = connect_to(*address);
    if (s == no_socket) return nullptr;
    auto line = std::make_unique<NetworkLine>(s, telnet_on, address->timeout_ms);
    if (telnet_on && !line->negotiate()) return nullptr;
    return line;
}

} // namespace

std::unique_ptr<Line> open_rfc2217(const std::string &, const std::string &value) {
    return open_network(value, "rfc2217", true);
}
std::unique_ptr<Line> open_socket(const std::string &, const std::string &value) {
    return open_network(value, "socket", false);
}

} // namespace qvx::platform

QVX_LINE_SCHEME(rfc2217_scheme, "rfc2217", qvx::platform::open_rfc2217);
QVX_LINE_SCHEME(socket_scheme, "socket", qvx::platform::open_socket);

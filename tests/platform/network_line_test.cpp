// Network lines against a scripted device server on the loopback: what the server hears when
// a port opens and runs, 0xFF in both directions, refusals and a dropped connection.
#if !defined(_WIN32) // the scripted server uses POSIX sockets
#include "platform/network/telnet.h"
#include "support/library_test.h"
#include "transport/errors.h"

#include <arpa/inet.h>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace qvx::testing {
namespace {

namespace fs = std::filesystem;
namespace telnet = platform::telnet;

// Chooses which of the client's requests the scripted server turns down; the default turns down
// neither.
struct Refusals {
    bool com_port = false;
    bool baud_rate = false;
};

// One connection's server: agrees BINARY and the com-port option and confirms every command,
// unless told to refuse; keeps everything it heard.
class DeviceServer : private telnet::Sink {
  public:
    // Port 0 in the zeroed address lets the kernel choose a free port, and getsockname reads back
    // which one it was. The socket already listens before the thread starts, so a client can
    // connect as soon as the constructor returns, even if serve() has not reached accept() yet.
    explicit DeviceServer(bool telnet_on, Refusals refuse = {}) : telnet_(telnet_on), refuse_(refuse) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr *>(&a), size), 0);
        EXPECT_EQ(::listen(listener_, 1), 0);
        ::getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &size);
        port = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // The order matters: the flag lets serve() leave its loops within one 10 ms poll, and only
    // after the join are the descriptors closed, so the thread cannot poll a number that has been
    // reused.
    ~DeviceServer() {
        stop_ = true;
        thread_.join();
        drop();
        ::close(listener_);
    }
    // Needs a connection that serve() has accepted, so a test opens the port first. MSG_NOSIGNAL
    // makes a closed peer an error result here instead of a SIGPIPE that would end the test
    // process.
    void send(const Bytes &bytes) { ASSERT_EQ(::send(conn_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }
    // The -1 makes a second call harmless: the destructor calls this again after a test has
    // dropped the connection itself.
    void drop() {
        if (conn_ >= 0) ::close(conn_);
        conn_ = -1;
    }
    // Everything heard so far (raw) and its data bytes, after a short real wait for stragglers.
    Bytes heard() { settle(); std::lock_guard lock(mutex_); return raw_; }
    // The wait comes before the lock in each of these calls; the other way round serve() could not
    // store the bytes being waited for.
    Bytes data_heard() { settle(); std::lock_guard lock(mutex_); return data_; }
    void forget() { settle(); std::lock_guard lock(mutex_); raw_.clear(); data_.clear(); }

    uint16_t port = 0;

  private:
    // Covers several of the 10 ms poll rounds in serve().
    void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }
    // Runs on its own thread and accepts a single connection; when that ends, the thread ends too
    // and a later client is not served.
    void serve() {
        struct pollfd l {listener_, POLLIN, 0};
        // The short timeout lets the loop see stop_ when no client ever connects, as when the open
        // is refused for a bad port number.
        while (!stop_ && ::poll(&l, 1, 10) <= 0) {}
        if (stop_) return;
        conn_ = ::accept(listener_, nullptr, nullptr);
        while (!stop_ && conn_ >= 0) {
            struct pollfd p {conn_, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) continue;
            uint8_t chunk[512];
            const ssize_t r = ::recv(conn_, chunk, sizeof chunk, MSG_DONTWAIT);
            // 0 means the client closed its side and a negative value is an error; both end the
            // loop, while the descriptor stays open until drop().
            if (r <= 0) break;
            // Held through feed() too, because the decoder calls data() from there and that
            // appends to data_, which the test thread reads.
            std::lock_guard lock(mutex_);
            raw_.insert(raw_.end(), chunk, chunk + r);
            // With telnet on, raw_ keeps the doubled 0xFF and the commands while data_ gets the
            // decoded bytes; on a plain socket both hold the same.
            if (telnet_) decoder_.feed(chunk, size_t(r), *this);
            else data_.insert(data_.end(), chunk, chunk + r);
        }
    }
    void reply(const Bytes &b) { ::send(conn_, b.data(), b.size(), MSG_NOSIGNAL); }
    void data(uint8_t byte) override { data_.push_back(byte); }
    // A WILL is answered with DO, or DONT if refused, and a DO with WILL. WONT and DONT get no
    // reply, so the client's refusal of an option ends the exchange.
    void negotiation(uint8_t verb, uint8_t option) override {
        const bool refused = option == telnet::option_com_port && refuse_.com_port;
        if (verb == telnet::will) reply(telnet::negotiation(refused ? telnet::dont : telnet::do_, option));
        if (verb == telnet::do_) reply(telnet::negotiation(telnet::will, option));
    }
    // The first payload byte is the command and the rest its value. Sending the same value back
    // under the command's server code confirms it.
    void subnegotiation(uint8_t, const std::vector<uint8_t> &payload) override {
        Bytes value(payload.begin() + 1, payload.end());
        // A server refuses a speed by answering with the one it keeps: 0x00002580 is 9600, not the
        // 115200 asked for.
        if (payload[0] == telnet::set_baudrate && refuse_.baud_rate) value = {0, 0, 0x25, 0x80};
        reply(telnet::com_port(uint8_t(payload[0] + telnet::server_reply), value));
    }

    bool telnet_;
    Refusals refuse_;
    int listener_ = -1, conn_ = -1;
    // Atomic because the destructor sets it on the test thread while serve() polls it on the
    // other.
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    telnet::Decoder decoder_;
    Bytes raw_, data_;
};

using telnet::com_port;

class NetworkLineTest : public LibraryTest {
  protected:
    // Writes the mapping to a file named after the process, so test processes running side by side
    // do not share it. It must run before WComOpen, which finds COM1 through this file.
    void map_com1(const std::string &value) {
        settings = (fs::temp_directory_path() / ("qvx-net-" + std::to_string(::getpid()) + ".reg")).string();
        std::ofstream(settings) << "[QVX_Library\\Ports]\n\"COM1\"=\"" << value << "\"\n";
        ::setenv("QVX_SETTINGS", settings.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("QVX_SETTINGS");
        if (!settings.empty()) fs::remove(settings);
        LibraryTest::TearDown();
    }
    std::string settings;
};

// The line settings of an open at 115200 without parity, then DTR off, as on a local port.
Bytes line_settings(uint8_t parity_code) {
    // The speed goes out as four bytes, highest first: 0x0001C200 is 115200.
    return concat({com_port(telnet::set_baudrate, {0x00, 0x01, 0xC2, 0x00}), com_port(telnet::set_datasize, {8}),
                   com_port(telnet::set_parity, {parity_code}), com_port(telnet::set_stopsize, {1}),
                   com_port(telnet::set_control, {telnet::control_no_flow}),
                   com_port(telnet::set_control, {telnet::control_dtr_off})});
}

TEST_F(NetworkLineTest, Rfc2217OpenNegotiatesSetsTheLineAndCarriesIacBytesBothWays) {
    DeviceServer server(true);
    map_com1("rfc2217://127.0.0.1:" + std::to_string(server.port));
    const QvxHandle h = WComOpen(0, 115200);
    ASSERT_NE(h, QVX_INVALID_HANDLE);
    // The nine bytes are WILL BINARY, DO BINARY and WILL com-port option (0x2C). Binary is asked
    // for in both directions, and parity code 1 means none.
    EXPECT_EQ(hex(server.heard()),
              hex(concat({{0xFF, 0xFB, 0x00, 0xFF, 0xFD, 0x00, 0xFF, 0xFB, 0x2C}, line_settings(1),
                          com_port(telnet::set_control, {telnet::control_rts_on})})));

    server.forget();
    // Parity 2 of the library becomes code 3 (even) on the wire. The whole set of line settings is
    // expected again, DTR off included, before the ignition call raises DTR.
    ASSERT_EQ(WComParity(h, 2), 1);
    ASSERT_EQ(WSetIgnition(h), 1);
    EXPECT_EQ(hex(server.heard()),
              hex(concat({line_settings(3), com_port(telnet::set_control, {telnet::control_rts_on}),
                          com_port(telnet::set_control, {telnet::control_dtr_on})})));

    server.forget();
    const uint8_t out[] = {0xFF, 0x53};
    ASSERT_EQ(WComWrite(h, 0x05, 2, out), 1);
    // The third byte is the exclusive or of type and length, 05 ^ 02 = 07. The data byte FF is
    // doubled on the wire, and the decoded bytes below hold it once.
    EXPECT_EQ(hex(server.heard()), "05 02 07 FF FF 53");
    EXPECT_EQ(hex(server.data_heard()), "05 02 07 FF 53");

    // An answer with an 0xFF data byte, a modem-state notice inside it and a negotiation
    // nobody asked for, split over two sends.
    server.forget();
    // FF FF is one data byte FF. FF FA 2C 6B 30 starts the notice, which the next send ends with
    // FF F0; then FF FB 01 offers option 1 and 12 is the second data byte. The read must therefore
    // give FF 12.
    server.send({0x05, 0x02, 0x07, 0xFF, 0xFF, 0xFF, 0xFA, 0x2C, 0x6B, 0x30});
    server.send({0xFF, 0xF0, 0xFF, 0xFB, 0x01, 0x12});
    uint8_t type = 0, length = 0, data[32] = {};
    ASSERT_EQ(WComRead(h, &type, &length, data), 1);
    EXPECT_EQ(type, 0x05);
    ASSERT_EQ(length, 2);
    EXPECT_EQ(data[0], 0xFF);
    EXPECT_EQ(data[1], 0x12);
    EXPECT_EQ(hex(server.heard()), "FF FE 01"); // the unasked option refused
    EXPECT_EQ(WComClose(h), 1);
}

TEST_F(NetworkLineTest, SocketLinePassesBytesAsTheyAre) {
    DeviceServer server(false);
    map_com1("socket://127.0.0.1:" + std::to_string(server.port) + "?timeout=500");
    const QvxHandle h = WComOpen(0, 115200);
    ASSERT_NE(h, QVX_INVALID_HANDLE);
    EXPECT_EQ(WComParity(h, 2), 1);
    EXPECT_EQ(WSetIgnition(h), 1);
    // A plain socket has no way to carry line settings, so the parity and ignition calls succeed
    // without sending a byte.
    EXPECT_TRUE(server.heard().empty());
    const uint8_t out[] = {0xFF};
    ASSERT_EQ(WComWrite(h, 0x05, 1, out), 1);
    // The header check is 05 ^ 01 = 04, and FF stays single since nothing escapes it here.
    EXPECT_EQ(hex(server.heard()), "05 01 04 FF");
    server.send({0x05, 0x01, 0x04, 0xFF});
    uint8_t length = 0, data[32] = {};
    ASSERT_EQ(WComRead(h, nullptr, &length, data), 1);
    EXPECT_EQ(data[0], 0xFF);
    EXPECT_EQ(WComClose(h), 1);
}

TEST_F(NetworkLineTest, OpenFailuresGiveTheLocalPortsErrorPairs) {
    struct Case {
        const char *what;
        bool serve;
        Refusals refuse;
        // Goes straight after the port digits, so "x" turns the number into text that is not a
        // port.
        std::string suffix;
        uint16_t error;
    } cases[] = {
        {"com-port option refused", true, {true, false}, "", err::open_failed},
        {"baud rate refused", true, {false, true}, "", err::configure_failed},
        {"nobody listening", false, {}, "", err::open_failed},
        {"no port number", true, {}, "x", err::open_failed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reset_library_state();
        // Optional because one case has no server; the reset at the end of the round joins its
        // thread before the next case starts.
        std::optional<DeviceServer> server;
        uint16_t port = 0;
        if (c.serve) server.emplace(true, c.refuse), port = server->port;
        else {
            // Borrows a port number the kernel has just handed out; the listener is gone at the
            // end of this block, so the connect finds nobody.
            DeviceServer closed(true);
            port = closed.port; // closed again before the open
        }
        map_com1("rfc2217://127.0.0.1:" + std::to_string(port) + c.suffix + "?timeout=300");
        EXPECT_EQ(WComOpen(0, 115200), QVX_INVALID_HANDLE);
        EXPECT_EQ(WComGetLastError(), error_word(fid::WComOpen, c.error));
        // The slot is free again.
        server.reset();
    }
}

TEST_F(NetworkLineTest, ADroppedConnectionFailsTheReadAndTheWriteAndTheSlotStillCloses) {
    DeviceServer server(true);
    map_com1("rfc2217://127.0.0.1:" + std::to_string(server.port));
    const QvxHandle h = WComOpen(0, 115200);
    ASSERT_NE(h, QVX_INVALID_HANDLE);
    ASSERT_EQ(WComSetTimeOut(h, 2000), 1);
    // Type and length arrive but the check byte does not, so the read cannot complete a header and
    // must report no_header.
    server.send({0x05, 0x02});
    server.drop();
    uint8_t data[32] = {};
    EXPECT_EQ(WComRead(h, nullptr, nullptr, data), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComRead, err::no_header));
    EXPECT_EQ(WComPut(h, 0x01), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComPut, err::write_failed));
    EXPECT_EQ(WComClose(h), 1);
}

} // namespace
} // namespace qvx::testing
#endif

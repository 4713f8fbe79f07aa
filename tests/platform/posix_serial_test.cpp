// The POSIX serial layer on a real pseudo-terminal pair: the few tests that wait for real.
#if !defined(_WIN32) // the POSIX layer; Windows has tests/platform/win32_*_test.cpp
#include "platform/posix/modem_lines.h"
#include "support/library_test.h"
#include "transport/errors.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <utility>
#include <vector>
#include <unistd.h>

namespace qvx::testing {
namespace {

namespace fs = std::filesystem;

// Plays the device on the master end of a pseudo-terminal, while the library opens the slave end
// by its path, mapped to COM1.
class PtyTest : public LibraryTest {
  protected:
    void SetUp() override {
        LibraryTest::SetUp();
        // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling
        // terminal.
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        // Both grantpt and unlockpt must succeed before the slave end can be opened.
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        // ptsname returns a buffer that a later call may overwrite; the string keeps a copy.
        device = ::ptsname(master);
        settings = (fs::temp_directory_path() / ("qvx-pty-" + std::to_string(::getpid()) + ".reg")).string();
        std::ofstream(settings) << "[QVX_Library\\Ports]\n\"COM1\"=\"" << device << "\"\n";
        ::setenv("QVX_SETTINGS", settings.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("QVX_SETTINGS");
        fs::remove(settings);
        LibraryTest::TearDown();
        if (master >= 0) ::close(master);
    }
    // What the other end received within a short real wait.
    Bytes drain(size_t want) {
        Bytes out;
        // At most 50 rounds of 20 ms, so a silent line costs about one second. A read takes up to
        // 64 bytes, so the result can be longer than asked for.
        for (int i = 0; i < 50 && out.size() < want; ++i) {
            struct pollfd p {master, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            uint8_t b[64];
            ssize_t r = ::read(master, b, sizeof b);
            if (r > 0) out.insert(out.end(), b, b + r);
        }
        return out;
    }
    // On Linux, asking the master end returns the settings of the slave end, which is how the test
    // sees what the library set without opening the device itself.
    termios slave_termios() {
        termios t{};
        EXPECT_EQ(::tcgetattr(master, &t), 0);
        return t;
    }

    int master = -1;
    std::string device, settings;
};

TEST_F(PtyTest, OpensByMappedNameInRawModeAndExchangesBytes) {
    QvxHandle h = WComOpen(0, 115200);
    ASSERT_NE(h, QVX_INVALID_HANDLE);
    EXPECT_NE(h, 0u);
    termios t = slave_termios();
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u);

    // Bytes that a terminal would translate go through unchanged both ways.
    const uint8_t frame_bytes[] = {0x05, 0x01, 0x04, 0x0A};
    // Only the data byte is passed in; the library puts 05 01 and the check 05 ^ 01 = 04 in front,
    // which makes the four bytes drained. With output processing left on, 0x0A could arrive as 0D
    // 0A.
    ASSERT_EQ(WComWrite(h, 0x05, 1, frame_bytes + 3), 1);
    EXPECT_EQ(drain(4), Bytes(frame_bytes, frame_bytes + 4));
    // 0x0D would become 0x0A under ICRNL, and 0x11 is XON, which IXON would swallow.
    const uint8_t answer[] = {0x05, 0x02, 0x07, 0x0D, 0x11};
    ASSERT_EQ(::write(master, answer, sizeof answer), static_cast<ssize_t>(sizeof answer));
    uint8_t type = 0, n = 0, data[32];
    ASSERT_EQ(WComRead(h, &type, &n, data), 1);
    EXPECT_EQ(type, 0x05);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(data[0], 0x0D);
    EXPECT_EQ(data[1], 0x11);
    EXPECT_EQ(WComClose(h), 1);
}

TEST_F(PtyTest, AnyBaudRateAndParityAreApplied) {
    QvxHandle h = WComOpen(0, 115200);
    ASSERT_NE(h, QVX_INVALID_HANDLE);
    // Speeds such as 199219 have no termios constant, so they need a route that takes a free
    // number. 19200 comes last because the check after the parity changes relies on it.
    for (uint32_t baud : {199219u, 203000u, 406000u, 460800u, 19200u}) {
        ASSERT_EQ(WComConfigure(h, baud), 1) << baud;
        uint32_t back = 0;
        ASSERT_EQ(WGetComConfiguration(h, &back), 1);
        EXPECT_EQ(back, baud);
    }
    // Linux pseudo-terminals always read back without parity (the kernel clears PARENB), so
    // only the calls' success can be seen here; the simulated wire checks what was set.
    for (uint8_t parity : {2, 1, 0}) EXPECT_EQ(WComParity(h, parity), 1) << int(parity);
    uint32_t back = 0;
    ASSERT_EQ(WGetComConfiguration(h, &back), 1);
    EXPECT_EQ(back, 19200u) << "parity changes keep the speed";
    WComClose(h);
}

TEST_F(PtyTest, ReadTimesOutWithWhatArrived) {
    QvxHandle h = WComOpen(0, 115200);
    ASSERT_NE(h, QVX_INVALID_HANDLE);
    ASSERT_EQ(WComSetTimeOut(h, 60), 1);
    const uint8_t two[] = {0x41, 0x42};
    ASSERT_EQ(::write(master, two, 2), 2);
    uint8_t buffer[8] = {};
    uint32_t got = 0;
    // Two of eight bytes within the timeout still count as success, with the number in got. Only a
    // read that gets nothing fails, and its error names WComGet although WComGetData was called.
    EXPECT_EQ(WComGetData(h, 8, buffer, &got), 1);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(buffer[0], 0x41);
    EXPECT_EQ(WComGetData(h, 8, buffer, &got), 0);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComGet, err::read_failed));
    WComClose(h);
}

TEST_F(PtyTest, ModemLinesOnADeviceWithoutThemCountAsDone) {
    QvxHandle h = WComOpen(0, 115200); // raises RTS: would fail the open otherwise
    ASSERT_NE(h, QVX_INVALID_HANDLE);
    EXPECT_EQ(WSetIgnition(h), 1);
    EXPECT_EQ(WResetIgnition(h), 1);
    WComClose(h);
}

// Every modem-line call the POSIX layer makes, passed on to the device.
std::vector<std::pair<unsigned long, int>> g_modem_calls;
// The request takes a pointer to the bits, while this hook gets them by value. The device's own
// result is returned, so the library still meets a terminal without modem lines.
int record_modem_call(int fd, unsigned long request, int bits) {
    g_modem_calls.emplace_back(request, bits);
    return ::ioctl(fd, request, &bits);
}

TEST_F(PtyTest, OpenHoldsTheIgnitionLowAndRaisesRts) {
    g_modem_calls.clear();
    const auto previous = platform::posix::replace_modem_line_call(record_modem_call);
    QvxHandle h = WComOpen(0, 115200);
    // Put back before the first assertion, since a failed ASSERT leaves the test and would keep
    // the recorder in place for later ones.
    platform::posix::replace_modem_line_call(previous);
    ASSERT_NE(h, QVX_INVALID_HANDLE);
    const std::vector<std::pair<unsigned long, int>> expected = {
        {TIOCMBIC, TIOCM_DTR}, // right after the open, before the line settings
        {TIOCMBIS, TIOCM_RTS},
    };
    EXPECT_EQ(g_modem_calls, expected);
    WComClose(h);
}

TEST_F(PtyTest, DeviceIsOpenedExclusively) {
    QvxHandle h = WComOpen(0, 115200);
    ASSERT_NE(h, QVX_INVALID_HANDLE);
    // Two names now lead to one device, so the second open fails because the device is taken and
    // not because its slot is.
    std::ofstream(settings) << "[QVX_Library\\Ports]\n\"COM1\"=\"" << device << "\"\n\"COM2\"=\""
                            << device << "\"\n";
    EXPECT_EQ(WComOpen(1, 115200), QVX_INVALID_HANDLE);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComOpen, err::open_failed));
    WComClose(h);
    // The same call succeeds once the first handle is closed, which shows that the claim on the
    // device ends with it.
    QvxHandle again = WComOpen(1, 115200);
    EXPECT_NE(again, QVX_INVALID_HANDLE);
    WComClose(again);
}

TEST_F(PtyTest, MadeUpHandleNeverReachesAFileDescriptor) {
    QvxHandle h = WComOpen(0, 115200);
    ASSERT_NE(h, QVX_INVALID_HANDLE);
    // Small numbers are the process's own descriptors (0-2 and the pty master among them).
    for (QvxHandle fake : {0u, 1u, 2u, static_cast<QvxHandle>(master)}) {
        // If a handle were taken for a descriptor, this write could reach standard output or the
        // pty master.
        const uint8_t b = 0x55;
        EXPECT_EQ(WComWrite(fake, 0x02, 1, &b), 0) << fake;
        EXPECT_EQ(WComGetLastError(), error_word(fid::WComWrite, err::write_failed));
    }
    // Waits the full second, so a byte from any of the writes above would have shown up.
    EXPECT_TRUE(drain(1).empty());
    WComClose(h);
}

} // namespace
} // namespace qvx::testing

#endif

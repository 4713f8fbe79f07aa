// The Win32 serial line on a real COM port: under wine, a port that the prefix links to a
// pseudo-terminal whose other end (tests/win32/host/pty_peer.cpp) answers like a small
// phone. Without that peer ($QVX_PTY_PEER names the port) the tests skip.
#if defined(_WIN32)

#include "platform/platform.h"
#include "support/library_test.h"
#include "transport/errors.h"

#include <windows.h>

#include <cstdlib>
#include <string>

namespace qvx::testing {
namespace {

bool under_wine() {
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

class Win32SerialOnPty : public LibraryTest {
  protected:
    void SetUp() override {
        LibraryTest::SetUp();
        const char *port = std::getenv("QVX_PTY_PEER");
        if (!port) GTEST_SKIP() << "needs the pseudo-terminal peer (ctest -R win32_serial_on_pty)";
        port_name_ = port;
        index_ = std::atoi(port + 3) - 1;
        h = WComOpen(index_, 115200);
        ASSERT_NE(h, QVX_INVALID_HANDLE) << std::hex << WComGetLastError();
    }
    void TearDown() override {
        if (h != QVX_INVALID_HANDLE) WComClose(h);
        LibraryTest::TearDown();
    }

    // What the peer sees of the line settings: baud rate, data bits, parity, stop bits,
    // RTS/CTS, XON/XOFF out and in.
    struct Seen {
        uint32_t baud = 0;
        Bytes rest;
    };
    Seen line_as_peer_sees_it() {
        const uint8_t query[] = {0x7E};
        EXPECT_EQ(WComWrite(h, 0x7E, 1, query), 1);
        uint8_t type = 0, n = 0, data[QVX_FRAME_DATA_SIZE] = {};
        EXPECT_EQ(WComRead(h, &type, &n, data), 1) << std::hex << WComGetLastError();
        EXPECT_EQ(n, 11);
        Seen seen;
        seen.baud = WGetLong(data + 1);
        seen.rest.assign(data + 5, data + 11);
        return seen;
    }

    std::string port_name_;
    int32_t index_ = 0;
    QvxHandle h = QVX_INVALID_HANDLE;
};

TEST_F(Win32SerialOnPty, OpenGivesTheKernelHandleExclusively) {
    // A real port's handle is its HANDLE: a multiple of 4, never one of the odd tokens.
    EXPECT_EQ(h % 4, 0u) << h;
    EXPECT_NE(platform::line(h), nullptr);
    // Opened without sharing: on Windows nobody, not even this process, opens it a second
    // time. Wine does not enforce the sharing mode of a serial device, so there only the
    // library's own slot check below holds.
    const std::string device = "\\\\.\\" + port_name_;
    HANDLE second = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (!under_wine()) {
        EXPECT_EQ(second, INVALID_HANDLE_VALUE);
    }
    if (second != INVALID_HANDLE_VALUE) CloseHandle(second);
    EXPECT_EQ(WComOpen(index_, 115200), QVX_INVALID_HANDLE);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComOpen, err::device_in_use));
}

TEST_F(Win32SerialOnPty, FramesCrossToTheOtherEndAndBack) {
    const uint8_t request[] = {0x3F, 0x01, 0x80};
    ASSERT_EQ(WComWrite(h, 0x05, 3, request), 1);
    uint8_t type = 0, n = 0, data[QVX_FRAME_DATA_SIZE] = {};
    ASSERT_EQ(WComRead(h, &type, &n, data), 1) << std::hex << WComGetLastError();
    EXPECT_EQ(type, 0x05);
    EXPECT_EQ(Bytes(data, data + n), (Bytes{0x3F, 0xFE, 0x7F}));

    const uint8_t at[] = {'A', 'T', '\r'};
    ASSERT_EQ(WComSendString(h, 3, at), 1);
    char reply[20] = {};
    EXPECT_EQ(WComGetString(h, sizeof reply, reply), 1);
    EXPECT_STREQ(reply, "\r\nOK\r\n");
}

TEST_F(Win32SerialOnPty, LineSettingsReachTheTerminal) {
    // The peer started the terminal at 9600 baud, two stop bits, RTS/CTS and XON/XOFF: the
    // open must have replaced all of it. A pseudo-terminal always reports 8 data bits and no
    // parity whatever was set, so data bits and parity cannot be seen from the other end;
    // for parity only the platform's acceptance of each code is checked.
    const Bytes fixed{8, 0, 1, 0, 0, 0};
    Seen seen = line_as_peer_sees_it();
    EXPECT_EQ(seen.baud, 115200u);
    EXPECT_EQ(seen.rest, fixed);

    ASSERT_EQ(WComConfigure(h, 19200), 1);
    uint32_t baud = 0;
    ASSERT_EQ(WGetComConfiguration(h, &baud), 1);
    EXPECT_EQ(baud, 19200u);
    seen = line_as_peer_sees_it();
    EXPECT_EQ(seen.baud, 19200u);
    EXPECT_EQ(seen.rest, fixed);

    for (uint8_t parity : {2, 1, 3, 4, 0}) EXPECT_EQ(WComParity(h, parity), 1) << int{parity};
    EXPECT_EQ(line_as_peer_sees_it().baud, 19200u);
}

TEST_F(Win32SerialOnPty, ReadReturnsWhatArrivedWhenTheTimeOutEnds) {
    // The peer sends two bytes where five are asked for: the read ends after the time-out
    // with those two, which is no failure.
    const uint8_t request[] = {0x7D, 0xAA, 0xBB};
    ASSERT_EQ(WComWrite(h, 0x7D, 3, request), 1);
    ASSERT_EQ(WComSetTimeOut(h, 300), 1);
    uint8_t buffer[5] = {};
    uint32_t received = 0;
    ASSERT_EQ(WComGetData(h, 5, buffer, &received), 1);
    ASSERT_EQ(received, 2u);
    EXPECT_EQ(Bytes(buffer, buffer + 2), (Bytes{0xAA, 0xBB}));

    // Silence: nothing arrives, the read still succeeds at the platform and the frame
    // reader reports the missing header.
    uint8_t type = 0, n = 0, data[QVX_FRAME_DATA_SIZE] = {};
    ASSERT_EQ(WComSetTimeOut(h, 50), 1);
    EXPECT_EQ(WComRead(h, &type, &n, data), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComRead, err::no_header));
}

TEST_F(Win32SerialOnPty, PurgeDiscardsWhatWaitsAndErrorsClear) {
    const uint8_t request[] = {0x7D, 0x01, 0x02, 0x03};
    ASSERT_EQ(WComWrite(h, 0x7D, 4, request), 1);
    Sleep(200); // real time: the peer's bytes must be in the input queue before the purge
    EXPECT_TRUE(platform::purge(h));
    EXPECT_TRUE(platform::clear_errors(h));
    ASSERT_EQ(WComSetTimeOut(h, 100), 1);
    uint8_t buffer[4] = {};
    uint32_t received = 0;
    EXPECT_EQ(WComGetData(h, 4, buffer, &received), 0);
    EXPECT_EQ(received, 0u);
}

TEST_F(Win32SerialOnPty, ModemLinesOnATerminalWithoutThem) {
    // A pseudo-terminal has no RTS or DTR; wine reports the request as unsupported and the
    // library counts it as done, as on POSIX. What the lines do on a real UART cannot be
    // seen from here.
    EXPECT_EQ(WSetIgnition(h), 1);
    EXPECT_EQ(WResetIgnition(h), 1);
    EXPECT_TRUE(platform::set_rts(h, false));
    EXPECT_TRUE(platform::set_rts(h, true));
}

TEST_F(Win32SerialOnPty, CloseReleasesThePort) {
    ASSERT_EQ(WComClose(h), 1);
    EXPECT_EQ(platform::line(h), nullptr);
    h = WComOpen(index_, 115200);
    EXPECT_NE(h, QVX_INVALID_HANDLE);
}

} // namespace
} // namespace qvx::testing

#endif

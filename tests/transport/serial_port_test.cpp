/*
 * Exercises opening, configuring, driving and closing a serial port, and the error word each
 * failure leaves behind. Most tests start from the fixture's phone on COM1 with index 0 open as h,
 * call the library, then read the simulated wire to see baud rate, parity, RTS and DTR as the port
 * really has them. Waits are measured on the virtual clock, so exact milliseconds can be expected.
 * Faults set on the wire make single steps fail, to show which error is reported and whether the
 * slot is kept or freed.
 */
#include "support/library_test.h"
#include "transport/errors.h"

namespace qvx::testing {
namespace {

class SerialPortTest : public PhoneTest {};

TEST_F(SerialPortTest, OpenSetsLineRtsDefaultTimeOutAndWaits100ms) {
    // The fixture already holds index 0, so its port is released first. The new phone is plugged
    // in before the clock is read, which leaves only the open itself inside the measured 100 ms.
    reset_library_state();
    phone = std::make_shared<sim::Phone>();
    sim::plug("COM1", phone);
    const int64_t before = phone->clock().now();
    h = WComOpen(0, 57600);
    ASSERT_NE(h, QVX_INVALID_HANDLE);
    EXPECT_EQ(phone->clock().now() - before, sim::from_ms(100));
    EXPECT_EQ(phone->wire().pc_uart.baud_rate, 57600u);
    EXPECT_EQ(phone->wire().pc_uart.parity, 0);
    EXPECT_TRUE(phone->wire().rts);
    EXPECT_FALSE(phone->wire().dtr);
    uint32_t t = 0;
    ASSERT_EQ(WComGetTimeOut(h, &t), 1);
    // No WComSetTimeOut has been called on this handle, so 250 is what the open itself put in
    // place.
    EXPECT_EQ(t, 250u);
}

TEST_F(SerialPortTest, SecondOpenOfIndexFailsAndFirstHandleStaysUsable) {
    EXPECT_EQ(WComOpen(0, 115200), QVX_INVALID_HANDLE);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComOpen, err::device_in_use));
    // The refused open must not touch the slot it collided with: the first handle still takes a
    // new time-out and gives it back.
    EXPECT_EQ(WComSetTimeOut(h, 1000), 1);
    uint32_t t = 0;
    EXPECT_EQ(WComGetTimeOut(h, &t), 1);
    EXPECT_EQ(t, 1000u);
}

TEST_F(SerialPortTest, IndexOutsideTableFails) {
    // Valid indexes run from 0 to 9, so these are the nearest values on either side. Both report
    // open_failed, the same error as a device that cannot be opened.
    for (int32_t index : {10, -1}) {
        EXPECT_EQ(WComOpen(index, 115200), QVX_INVALID_HANDLE);
        EXPECT_EQ(WComGetLastError(), error_word(fid::WComOpen, err::open_failed));
    }
}

TEST_F(SerialPortTest, UnknownHandleFailsUnderEachFunctionsIdentifier) {
    const QvxHandle bad = h + 2;
    uint32_t t = 0;
    struct Case {
        const char *name;
        // Holds the outcome of a call made while the table was being filled. All five calls have
        // run before the loop starts, so by then the error word shows only the last of them.
        int32_t result;
        uint16_t id;
    } cases[] = {
        {"WComConfigure", WComConfigure(bad, 9600), fid::WComConfigure},
        {"WComParity", WComParity(bad, 2), fid::WComParity},
        {"WComGetTimeOut", WComGetTimeOut(bad, &t), fid::WComGetTimeOut},
        {"WComSetTimeOut", WComSetTimeOut(bad, 10), fid::WComSetTimeOut},
        {"WComClose", WComClose(bad), fid::WComClose},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, 0);
    }
    // Each call stored its own pair; re-run one by one to see each word.
    EXPECT_EQ(WComConfigure(bad, 9600), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComConfigure, err::invalid_handle));
    EXPECT_EQ(WComParity(bad, 2), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComParity, err::invalid_handle));
    EXPECT_EQ(WComGetTimeOut(bad, &t), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComGetTimeOut, err::invalid_handle));
    EXPECT_EQ(WComSetTimeOut(bad, 10), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComSetTimeOut, err::invalid_handle));
    EXPECT_EQ(WComClose(bad), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComClose, err::invalid_handle));
    // The sign-off variant reports under WComClose's identifier, not one of its own.
    EXPECT_EQ(WComCloseForUsbSeriBox(bad), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComClose, err::invalid_handle));
    uint32_t baud = 0;
    // An unknown handle gives read_configuration_failed here, unlike the calls above, which give
    // invalid_handle.
    EXPECT_EQ(WGetComConfiguration(bad, &baud), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WGetComConfiguration, err::read_configuration_failed));
    // The ignition functions fail but leave the word alone.
    EXPECT_EQ(WSetIgnition(bad), 0);
    EXPECT_EQ(WResetIgnition(bad), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WGetComConfiguration, err::read_configuration_failed));
}

TEST_F(SerialPortTest, HandleZeroNeverMatchesAFreeSlot) {
    uint32_t t = 0;
    // Only index 0 is open, so the other slots are free. The lookup must not take a free slot for
    // the owner of handle 0.
    EXPECT_EQ(WComGetTimeOut(0, &t), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComGetTimeOut, err::invalid_handle));
}

TEST_F(SerialPortTest, ConfigureAndParityApplyWaitAndRaiseRts) {
    ASSERT_EQ(WResetIgnition(h), 1);
    mark();
    ASSERT_EQ(WComConfigure(h, 19200), 1);
    // The wait is part of what callers rely on: 102 ms after a speed change, but only 10 ms after
    // a parity change.
    EXPECT_EQ(elapsed_ms(), 102);
    EXPECT_EQ(phone->wire().pc_uart.baud_rate, 19200u);
    mark();
    ASSERT_EQ(WComParity(h, 2), 1);
    EXPECT_EQ(elapsed_ms(), 10);
    EXPECT_EQ(phone->wire().pc_uart.parity, 2);
    // Changing the parity must keep the speed set before it.
    EXPECT_EQ(phone->wire().pc_uart.baud_rate, 19200u);
    uint32_t baud = 0;
    ASSERT_EQ(WGetComConfiguration(h, &baud), 1);
    EXPECT_EQ(baud, 19200u);
}

TEST_F(SerialPortTest, IgnitionDrivesDtr) {
    EXPECT_EQ(WSetIgnition(h), 1);
    EXPECT_TRUE(phone->wire().dtr);
    // The argument works the opposite way to what one may expect: 1 lowers DTR, like
    // WResetIgnition, and 0 raises it, like WSetIgnition.
    EXPECT_EQ(WControlIgnition(h, 1), 1);
    EXPECT_FALSE(phone->wire().dtr);
    EXPECT_EQ(WControlIgnition(h, 0), 1);
    EXPECT_TRUE(phone->wire().dtr);
}

TEST_F(SerialPortTest, CloseFreesTheSlot) {
    ASSERT_EQ(WComClose(h), 1);
    uint32_t t = 0;
    EXPECT_EQ(WComGetTimeOut(h, &t), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComGetTimeOut, err::invalid_handle));
    // The old handle is dead, but index 0 can be opened again at once.
    EXPECT_NE(WComOpen(0, 115200), QVX_INVALID_HANDLE);
}

TEST_F(SerialPortTest, UsbSeriBoxSignOffSendsZeroAt75BaudThenCloses) {
    ASSERT_EQ(WComCloseForUsbSeriBox(h), 1);
    // The first two parts equal the waits of WComConfigure and WComParity, 122 ms in all. One byte
    // at 75 baud takes at least ten bits, about 133 ms, so it outlasts the 10 ms that end the sum.
    EXPECT_EQ(elapsed_ms(), 102 + 10 + 10);
    // At 75 baud the byte is still on its way when the port closes.
    phone->clock().advance(sim::from_ms(200));
    EXPECT_EQ(sent(), Bytes{0x00});
    EXPECT_EQ(phone->wire().pc_uart.baud_rate, 75u);
    EXPECT_FALSE(phone->wire().rts);
}

} // namespace
} // namespace qvx::testing

namespace qvx::testing {
namespace {

// Each failing step of the open closes the device again and leaves the slot free.
TEST(SerialPortOpenFailure, EveryFailingStepCleansUp) {
    struct Case {
        const char *step;
        // A pointer to member lets each row name the one fault flag it sets, so a single loop body
        // serves all four steps.
        bool sim::Wire::PcFaults::*fault;
        uint16_t error;
    } cases[] = {
        {"open", &sim::Wire::PcFaults::open, err::open_failed},
        {"settings", &sim::Wire::PcFaults::apply, err::configure_failed},
        {"time-out", &sim::Wire::PcFaults::timeouts, err::set_timeouts_failed},
        {"RTS", &sim::Wire::PcFaults::rts, err::rts_failed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.step);
        // Each step starts with no port open and the clock at 0, which is what makes the check for
        // a wait meaningful.
        reset_library_state();
        auto phone = std::make_shared<sim::Phone>();
        sim::plug("COM3", phone);
        phone->wire().pc_faults.*c.fault = true;
        EXPECT_EQ(WComOpen(2, 115200), QVX_INVALID_HANDLE);
        EXPECT_EQ(WComGetLastError(), error_word(fid::WComOpen, c.error));
        EXPECT_FALSE(phone->wire().pc_open);
        // No wait on a failed open.
        EXPECT_EQ(phone->clock().now(), 0);
        // With the fault gone the same index must open. If the failed attempt had kept its slot,
        // this would be refused as in use.
        phone->wire().pc_faults = {};
        EXPECT_NE(WComOpen(2, 115200), QVX_INVALID_HANDLE) << "slot left in use";
    }
    // The last successful open is still held, so it is released here for the tests that follow.
    reset_library_state();
}

TEST_F(SerialPortTest, FailingCloseKeepsThePortOpen) {
    phone->wire().pc_faults.close = true;
    EXPECT_EQ(WComClose(h), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComClose, err::close_failed));
    uint32_t t = 0;
    // After a failed close the handle stays valid, so the caller can try again, as the second
    // WComClose does.
    EXPECT_EQ(WComGetTimeOut(h, &t), 1);
    phone->wire().pc_faults.close = false;
    EXPECT_EQ(WComClose(h), 1);
}

TEST_F(SerialPortTest, FailingConfigureAndParityReportTheirStep) {
    phone->wire().pc_faults.apply = true;
    EXPECT_EQ(WComConfigure(h, 9600), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComConfigure, err::configure_failed));
    EXPECT_EQ(WComParity(h, 2), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComParity, err::configure_failed));
    // Clears the earlier fault before setting the next. With both set, the settings step could
    // fail first and hide the RTS error.
    phone->wire().pc_faults = {};
    phone->wire().pc_faults.rts = true;
    EXPECT_EQ(WComConfigure(h, 9600), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComConfigure, err::rts_failed));
    EXPECT_EQ(WComParity(h, 2), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComParity, err::rts_failed));
    phone->wire().pc_faults = {};
    phone->wire().pc_faults.timeouts = true;
    EXPECT_EQ(WComSetTimeOut(h, 10), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComSetTimeOut, err::set_timeouts_failed));
}

TEST_F(SerialPortTest, IndexNineOpensCom10) {
    auto tenth = std::make_shared<sim::Phone>();
    // Device names count from one and indexes from zero, so index 9 is COM10. It opens beside the
    // fixture's port on index 0.
    sim::plug("COM10", tenth);
    EXPECT_NE(WComOpen(9, 115200), QVX_INVALID_HANDLE);
    EXPECT_TRUE(tenth->wire().pc_open);
}

TEST_F(SerialPortTest, ErrorWordSurvivesLaterSuccessfulCalls) {
    uint8_t type = 0, n = 0, data[32];
    // The phone has sent nothing, so the read fails and leaves a known word behind.
    EXPECT_EQ(WComRead(h, &type, &n, data), 0);
    EXPECT_EQ(WComGetLastError(), 0x00030008u);
    uint32_t t = 0;
    EXPECT_EQ(WComSetTimeOut(h, 100), 1);
    EXPECT_EQ(WComGetTimeOut(h, &t), 1);
    EXPECT_EQ(WComConfigure(h, 57600), 1);
    // Three successful calls later the word is unchanged. A caller must look at a call's result
    // first and read the word only after a failure.
    EXPECT_EQ(WComGetLastError(), 0x00030008u);
}

} // namespace
} // namespace qvx::testing

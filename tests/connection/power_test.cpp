/*
 * Switches the simulated phone on through its boot ROM, switches it off again and changes its
 * power settings, checking wire bytes, virtual time and the phone's own state. Switch-on tests
 * first call switch_off(), because the boot dialogue needs a phone that is off. As the clock is
 * virtual, many durations are compared for equality as sums of waits and line times. Failures are
 * identified by the last-error word, which joins a function identifier with an error code; that
 * identifier often belongs to an inner function and not to the one called.
 */
#include "connection/connection_test.h"
#include "sim/services/connection/power_model.h"

#include <algorithm>
#include <functional>

namespace qvx::testing {
namespace {

using sim::connection::Software;

class PowerTest : public ConnectionTest {
  protected:
    sim::PowerModel &power() { return phone->state<sim::PowerModel>(); }
    // The boot dialogue changes speed, parity and DTR on the PC's port, so all three are checked;
    // baud is the speed the port had on entry.
    void expect_line_restored(uint32_t baud) {
        EXPECT_EQ(phone->wire().pc_uart.baud_rate, baud);
        EXPECT_EQ(phone->wire().pc_uart.parity, 0);
        EXPECT_FALSE(phone->wire().dtr);
    }
    // When the last byte the phone sent so far reached the PC.
    sim::Time last_received_at() const {
        const auto &log = phone->wire().log();
        // The index is tested before it is decremented, so the body sees size - 1 down to 0 and an
        // empty log skips the loop without the unsigned index wrapping.
        for (size_t i = log.size(); i-- > 0;)
            if (log[i].direction == sim::Direction::to_pc) return log[i].time;
        return 0;
    }
};

// ---- Switching on ----------------------------------------------------------------------

struct SwitchOn {
    const char *name;
    int32_t (*call)(QvxHandle);
    // Parameters the boot block must carry: boot_block() writes a to bytes 50 and 70, b to 78 and
    // c to 86.
    uint8_t a, b, c;
};

class SwitchOnTest : public PowerTest, public ::testing::WithParamInterface<SwitchOn> {
  protected:
    void SetUp() override {
        PowerTest::SetUp();
        switch_off();
        // Marking after the switch-off leaves the call under test alone in sent() and received().
        // dtr_edges is not cleared by mark(), so the count of two edges below covers the whole
        // test.
        mark();
    }
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failures; otherwise it
// would dump the struct's raw bytes.
void PrintTo(const SwitchOn &s, std::ostream *os) { *os << s.name; }

TEST_P(SwitchOnTest, BootsWithItsParametersAndReturnsAtTheAcknowledgement) {
    const SwitchOn &s = GetParam();
    // The ROM ignores the first wake-up byte and answers the second, which brings the retry and
    // its silent wait into the dialogue.
    life().rom.answer_from = 2;
    ASSERT_EQ(s.call(h), 1);

    // Two wake-up bytes, then the boot block with this function's parameters, and nothing
    // after it: no ping follows a switch-on.
    EXPECT_EQ(hex(sent()), hex(concat({{0x55, 0x55}, boot_transfer(boot_block(s.a, s.b, s.c))})));
    EXPECT_EQ(received(), (Bytes{0xA0, 0xA5}));
    EXPECT_EQ(life().last_parameters.a, s.a);
    EXPECT_EQ(life().last_parameters.b, s.b);
    EXPECT_EQ(life().last_parameters.c, s.c);
    // DTR held 55 ms before the first wake-up byte and one silent 45 ms wait.
    ASSERT_EQ(dtr_edges.size(), 2u);
    // A byte at 19200 with parity takes (11 x 10^9 + 9600) / 19200 = 572917 ns. The pulse
    // therefore lasts 100 ms + 2 x 572917 ns + 500000 ns = 101645834 ns, the two byte times being
    // the second wake-up byte and its answer.
    EXPECT_EQ(dtr_edges[1].time - dtr_edges[0].time,
              sim::from_ms(55 + 45) + rom_byte_ns + turnaround_ns + rom_byte_ns);
    // After the acknowledgement only the restore: parity none (10 ms), then the entry speed
    // (102 ms); no ping, no wait of its own.
    EXPECT_EQ(phone->clock().now() - last_received_at(), sim::from_ms(10 + 102));
    expect_line_restored(115200);

    // The phone comes up in the software the parameters chose once its start-up is over.
    let_time_pass(500);
    EXPECT_EQ(life().software, s.a == 12 ? Software::keypress : Software::normal);
}

// WKeypressMobOn() with mode 2 boots the phone yet returns 0, so its lambda maps that 0 to the 1
// the shared test expects. Having no capture, the lambda converts to the plain function pointer in
// call.
const SwitchOn switch_ons[] = {
    {"WMobileOn", WMobileOn, 2, 128, 1},
    {"WMobileOnTDMA", WMobileOnTDMA, 2, 129, 1},
    {"WMobOn", WMobOn, 2, 128, 0},
    {"WKeypressMobOnOtherMode", [](QvxHandle h) { return WKeypressMobOn(h, 2) == 0 ? 1 : 0; },
     12, 128, 0},
};

INSTANTIATE_TEST_SUITE_P(Each, SwitchOnTest, ::testing::ValuesIn(switch_ons),
                         [](const ::testing::TestParamInfo<SwitchOn> &info) {
                             // GoogleTest accepts only unique names of letters, digits and
                             // underscores here, which limits what the name column may hold.
                             return std::string(info.param.name);
                         });

TEST_F(PowerTest, SwitchOnFailuresRestoreTheLineUnderTheirOwnIdentifier) {
    struct Case {
        const char *name;
        std::function<void(sim::connection::Lifecycle &)> arrange;
        uint16_t error;
    } cases[] = {
        {"boot ROM never answers", [](auto &l) { l.rom.answer_from = 0; },
         err::start_communication_failed},
        {"boot block refused", [](auto &l) { l.rom.ack = 0x5A; }, err::boot_string_failed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        switch_off();
        // A speed other than 115200 shows that the restore returns to the speed found on entry and
        // not to a fixed one.
        ASSERT_EQ(WComConfigure(h, 57600), 1);
        // Clears the previous case's fault; with answer_from still 0 the refused-block case would
        // fail at the wake-up already and report the wrong error.
        life().rom = {};
        c.arrange(life());
        for (auto call : {WMobileOn, WMobileOnTDMA, WMobOn}) {
            EXPECT_EQ(call(h), 0);
            EXPECT_EQ(WComGetLastError(), error_word(fid::WMobileOn, c.error));
            expect_line_restored(57600);
            switch_off();
        }
        EXPECT_EQ(WKeypressMobOn(h, 0), 0);
        EXPECT_EQ(WComGetLastError(), error_word(fid::WMobileOn, c.error));
        expect_line_restored(57600);
    }
}

TEST_F(PowerTest, KeypressStartIntoRccpModeAsksForItThroughQvx) {
    switch_off();
    mark();
    ASSERT_EQ(WKeypressMobOn(h, 0), 1);
    EXPECT_EQ(life().last_parameters.a, 12);
    // After the boot block, the tunnelled AT command that asks for RCCP mode.
    const auto frames = sent_frames();
    ASSERT_FALSE(frames.empty());
    // The unframed boot bytes precede this request in the same log, so just the last frame is
    // compared.
    EXPECT_EQ(hex(frames.back()),
              hex(frame(0x06, concat({{0xF0}, text("AT^SQWE=2\r")}))));
    expect_line_restored(115200);
}

TEST_F(PowerTest, KeypressStartIntoQvxModeWaitsFourSecondsThenConfiguresPowerSaving) {
    switch_off();
    mark();
    ASSERT_EQ(WKeypressMobOn(h, 1), 1);
    EXPECT_EQ(power().power_saver, 1);
    const Bytes request = frame(0x01, {0x11, 0x01});
    const Bytes s = sent();
    const Bytes switch_command = text("at^sqwe=1\r"); // the AT route ran first
    EXPECT_NE(std::search(s.begin(), s.end(), switch_command.begin(), switch_command.end()),
              s.end());
    ASSERT_GE(s.size(), request.size());
    EXPECT_EQ(hex(Bytes(s.end() - static_cast<long>(request.size()), s.end())), hex(request));

    // The request goes out after the AT route's last byte and the four seconds' wait.
    const auto &log = phone->wire().log();
    std::vector<sim::Time> pc_bytes;
    for (size_t i = log_start(); i < log.size(); ++i)
        if (log[i].direction == sim::Direction::to_phone) pc_bytes.push_back(log[i].time);
    // The request is five bytes long, so it starts at size - 5, and the byte at size - 6 is the
    // last one the AT route sent. The gap between them holds the four seconds.
    const sim::Time request_start = pc_bytes[pc_bytes.size() - request.size()];
    const sim::Time before = pc_bytes[pc_bytes.size() - request.size() - 1];
    EXPECT_GE(request_start - before, sim::from_ms(4000));
    EXPECT_LT(request_start - before, sim::from_ms(5000));

    // Refused power saving makes the whole call fail with its error.
    switch_off();
    power().old_serial_configuration = true;
    EXPECT_EQ(WKeypressMobOn(h, 1), 0);
    // The error word of the inner power-saver call survives; the switch-on does not replace it
    // with one of its own.
    EXPECT_EQ(WComGetLastError(), error_word(fid::WConfigPowerSaverInQVXMode,
                                             err::old_configuration_active));
}

// ---- Switching off and stopping --------------------------------------------------------

TEST_F(PowerTest, SwitchOffIsAnsweredThenThePhoneGoesDark) {
    ASSERT_EQ(WMobileOff(h), 1);
    EXPECT_EQ(hex(sent()), hex(frame(0x0E, {0x04})));
    EXPECT_EQ(hex(received()), hex(frame(0x0E, {0x04})));
    // The phone turns off just after its answer has gone out, so the clock has to move on before
    // the mode is read.
    let_time_pass(1);
    EXPECT_EQ(phone->mode(), sim::Mode::off);
    EXPECT_EQ(power().switch_offs, 1);

    // Nothing answers now.
    mark();
    EXPECT_EQ(WMobileOff(h), 0);
    // 250 ms is one full read time-out. The error stays under WComRead, as WMobileOff() adds no
    // word of its own.
    EXPECT_EQ(elapsed_ms(), 250);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComRead, err::no_header));
}

TEST_F(PowerTest, KillSucceedsOnceSentWhetherOrNotThePhoneAnswers) {
    ASSERT_EQ(WKillMobile(h), 1);
    EXPECT_EQ(hex(sent()), hex(frame(0x05, {0x15})));
    EXPECT_LT(elapsed_ms(), 5);
    let_time_pass(1);
    EXPECT_EQ(phone->mode(), sim::Mode::off);

    mark();
    EXPECT_EQ(WKillMobile(h), 1); // nobody left to answer: the full time-out, still 1
    EXPECT_EQ(elapsed_ms(), 250);
    // With h + 2 the write itself fails, and that, unlike a silent phone, makes the call return 0.
    EXPECT_EQ(WKillMobile(h + 2), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComWrite, err::write_failed));
}

// ---- Power settings ----------------------------------------------------------------------

TEST_F(PowerTest, PciAccessPointNeedsAnAnswerOfTheEchoAlone) {
    ASSERT_EQ(WMobileEnablePciSapi(h), 1);
    EXPECT_TRUE(power().pci_sapi);
    ASSERT_EQ(WMobileDisablePciSapi(h), 1);
    EXPECT_FALSE(power().pci_sapi);
    EXPECT_EQ(sent_hex(), frames_hex({frame(0x05, {0x63}), frame(0x05, {0x64})}));

    // The echo is right but a further byte follows it, which is enough for the call to refuse the
    // answer.
    phone->script(0x05, 0x63, {{0x05, {0x63, 0x00}}});
    EXPECT_EQ(WMobileEnablePciSapi(h), 0);
    phone->go_silent();
    EXPECT_EQ(WMobileDisablePciSapi(h), 0);
}

TEST_F(PowerTest, PowerSwitchModeBytes) {
    struct Case {
        uint8_t number;
        int32_t on;
        uint8_t mode;
    } cases[] = {{1, 0, 0x01}, {1, 1, 0x09}, {6, 0, 0x06}, {6, 1, 0x08}, {6, 0x100, 0x08}};
    // The last case passes 0x100, whose low byte is 0: it must still give the "on" byte 0x08, so
    // the whole 32-bit value is tested against zero and not cut to a byte first.
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.number) << " " << c.on);
        mark();
        ASSERT_EQ(WPowerSwitch(h, c.number, c.on), 1);
        EXPECT_EQ(hex(sent()), hex(frame(0x05, {0x34, c.mode, 0x01})));
        EXPECT_EQ(power().switches[c.number], c.on != 0);
    }
    // Spelled out for the last case: address 05, length 03, their XOR 06, then the three data
    // bytes.
    EXPECT_EQ(hex(sent()), "05 03 06 34 08 01");

    mark();
    // Not a switch, also where the low byte alone would name one.
    for (int32_t number : {2, 0x101, 0x106, -1}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(WPowerSwitch(h, number, 0), 0);
    }
    let_time_pass(10);
    EXPECT_TRUE(sent().empty());

    phone->go_silent();
    EXPECT_EQ(WPowerSwitch(h, 1, 1), 0);
}

TEST_F(PowerTest, PowerManagementSendsModeAndWordAndReportsUnderItsIdentifier) {
    ASSERT_EQ(WSetPowerManagement(h, 0x03, 0x1234), 1);
    EXPECT_EQ(hex(sent()), hex(frame(0x05, {0x51, 0x03, 0x34, 0x12})));
    ASSERT_TRUE(power().management.has_value());
    EXPECT_EQ(power().management->mode, 0x03);
    EXPECT_EQ(power().management->value, 0x1234);

    // A failed send and a missing answer get different error codes but share this function's
    // identifier.
    EXPECT_EQ(WSetPowerManagement(h + 2, 1, 1), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WSetPowerManagement, err::level1_send_failed));
    phone->go_silent();
    EXPECT_EQ(WSetPowerManagement(h, 1, 1), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WSetPowerManagement, err::level1_bad_response));
}

TEST_F(PowerTest, CpuSpeedReturnsThePhonesResultByte) {
    EXPECT_EQ(SetCpuSpeed(h, 2), 2);
    EXPECT_EQ(hex(sent()), hex(frame(0x05, {0x62, 0x02})));
    EXPECT_EQ(SetCpuSpeed(h, 9), 2); // a speed the phone cannot run: it stays where it was

    // The scripted answers are used up in order, one per call. The first result, 0xFE, must come
    // back as 254 and not sign-extended to -2; the second answer stops after the echo.
    phone->script(0x05, 0x62, {{0x05, {0x62, 0xFE}}, {0x05, {0x62}}});
    EXPECT_EQ(SetCpuSpeed(h, 1), 0xFE);
    const uint32_t before = WComGetLastError();
    EXPECT_EQ(SetCpuSpeed(h, 1), 0); // no result byte in the answer
    // A missing result byte sets no error, so a caller sees 0 beside whatever error word was there
    // before.
    EXPECT_EQ(WComGetLastError(), before);
    phone->go_silent();
    EXPECT_EQ(SetCpuSpeed(h, 1), 0);
}

TEST_F(PowerTest, PowerSaverAnswers) {
    ASSERT_EQ(WConfigPowerSaverInQVXMode(h, 1), 1);
    EXPECT_EQ(hex(sent()), "01 02 03 11 01");
    EXPECT_EQ(power().power_saver, 1);

    // Success takes 0x12 followed by the requested value, here 1, so a confirmation of 0 is
    // refused like a foreign answer. Only the answer 0x13 has an error code of its own.
    struct Case {
        const char *name;
        std::vector<uint8_t> answer; // empty: no answer
        uint16_t error;
    } cases[] = {
        {"old serial configuration", {0x13}, err::old_configuration_active},
        {"other value confirmed", {0x12, 0x00}, err::level1_bad_response},
        {"confirmation without value", {0x12}, err::level1_bad_response},
        {"other answer", {0x14, 0x01}, err::level1_bad_response},
        {"no answer", {}, err::level1_bad_response},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.answer.empty())
            phone->override_answer(0x01, 0x11, [](sim::Phone &, const sim::Frame &) {});
        else
            phone->script(0x01, 0x11, {{0x01, c.answer}});
        EXPECT_EQ(WConfigPowerSaverInQVXMode(h, 1), 0);
        EXPECT_EQ(WComGetLastError(), error_word(fid::WConfigPowerSaverInQVXMode, c.error));
        phone->clear_overrides();
    }
    EXPECT_EQ(WConfigPowerSaverInQVXMode(h + 2, 1), 0);
    EXPECT_EQ(WComGetLastError(),
              error_word(fid::WConfigPowerSaverInQVXMode, err::level1_send_failed));
}

} // namespace
} // namespace qvx::testing

/*
 * Checks how the PC and phone agree on a new line speed, against a simulated phone on a virtual
 * clock. The first tests take the pieces one at a time: the change request's bytes, the check on
 * an answer, the speed text and the stored settings. The negotiation tests then run the whole
 * exchange and look at both ends of the wire, the requests sent and the error word. Tests touching
 * settings point QVX_SETTINGS at a file of their own before the base fixture starts. The PC and
 * phone must share a speed before a change is requested.
 */
#include "platform/platform.h"
#include "sim/services/memory/phone_memory.h"
#include "sim/services/transport/line_speed.h"
#include "support/library_test.h"
#include "support/notice_capture.h"
#include "transport/errors.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace qvx::testing {
namespace {

namespace fs = std::filesystem;

// The expected frame is type 01, length 09, then 08, which is 01 XOR 09. The nine data bytes are
// C0, the five digits of "57600" and three check bytes.
TEST(LineSpeedCheck, RequestFrameFor57600) {
    reset_library_state();
    auto phone = std::make_shared<sim::Phone>();
    sim::plug("COM1", phone);
    QvxHandle h = WComOpen(0, 115200);
    ASSERT_EQ(WConfigureRequest(h, 57600), 1);
    // Sent bytes reach the phone only as virtual time passes. Twelve bytes at 115200 baud take
    // about 1.04 ms, so 5 ms lets the whole frame arrive.
    phone->clock().advance(sim::from_ms(5));
    EXPECT_EQ(hex(phone->wire().bytes(sim::Direction::to_phone)),
              "01 09 08 C0 35 37 36 30 30 CA 89 CF");
    reset_library_state();
}

TEST(LineSpeedCheck, TestCrcChecksAnswersOfEightBytesOrMore) {
    // 0xCC, "115200", then the check over 0xC0 and the text.
    uint8_t answer[] = {0xCC, '1', '1', '5', '2', '0', '0', 0x0D, 0xD2, 0x2B};
    EXPECT_EQ(WTestCRC(sizeof answer, answer), 1);
    EXPECT_EQ(answer[0], 0xC0); // the check works on the request's form of the bytes
    // Flipping one bit of a check byte, 0xD2 to 0xD3, is enough to turn the result to 0. The first
    // byte is already 0xC0 here, left so by the call above.
    answer[8] ^= 1;
    EXPECT_EQ(WTestCRC(sizeof answer, answer), 0);
    // Seven bytes is one short of the least length accepted. The result is 0 and the first byte
    // keeps its 0xCC, so the rewrite to 0xC0 must not happen before the length is checked.
    uint8_t shorter[] = {0xCC, '9', '6', '0', 0x00, 0x00, 0x00};
    EXPECT_EQ(WTestCRC(sizeof shorter, shorter), 0);
    EXPECT_EQ(shorter[0], 0xCC) << "a refused answer is left alone";
    EXPECT_EQ(WTestCRC(0, nullptr), 0);
}

// The text needs no terminator straight after the digits, because in a frame the check bytes
// follow them. "460800" followed by 01 02 03 still gives 460800, and "23040" followed by 7F gives
// 23040 although "230400" is a known speed too. Digits that match no known speed, such as "1234",
// give 0.
TEST(LineSpeedCheck, BaudRateTextsTakeTheLongestMatch) {
    struct Case {
        const char *text;
        int32_t result;
        uint32_t speed;
    } cases[] = {
        {"230400", 1, 230400}, {"23040\x7F", 1, 23040}, {"1234", 0, 0},
        {"460800\x01\x02\x03", 1, 460800}, {"4800", 1, 4800}, {"", 0, 0},
    };
    for (const Case &c : cases) {
        uint32_t speed = 0;
        EXPECT_EQ(WGetBaudRate(c.text, &speed), c.result) << c.text;
        EXPECT_EQ(speed, c.speed) << c.text;
    }
}

// A settings file of its own for each test.
class SettingsTest : public PhoneTest {
  protected:
    void SetUp() override {
        // The process id and test name keep the path apart from that of other test processes and
        // other tests.
        path = (fs::temp_directory_path() /
                ("qvx-line-speed-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".reg"))
                   .string();
        // A file left by an earlier run under the same name would make the "nothing stored yet"
        // checks fail.
        fs::remove(path);
        ::setenv("QVX_SETTINGS", path.c_str(), 1);
        // The base fixture starts last, so whatever it does through the library already finds the
        // variable set.
        PhoneTest::SetUp();
    }
    // The environment belongs to the whole process, so the variable must go before the next test
    // runs.
    void TearDown() override {
        ::unsetenv("QVX_SETTINGS");
        fs::remove(path);
        PhoneTest::TearDown();
    }
    // Stores port index 0, 115200 baud and the given card type. A failing ASSERT here leaves only
    // this helper, and the calling test runs on.
    void card(uint32_t type) { ASSERT_EQ(WComWriteRegistryEx(0, 115200, type), 1); }
    std::string path;
};

using RegistryTest = SettingsTest;

TEST_F(RegistryTest, WrittenValuesReadBack) {
    int32_t port = 7;
    // The starting values 7, 1 and 9 differ from what the reads should deliver, which shows that
    // the outputs are written even when a read returns 0.
    uint32_t speed = 1, card_type = 9;
    // With nothing stored the read returns 0 but still fills in the defaults, port index 0 and
    // 57600 baud.
    EXPECT_EQ(WComReadRegistry(&port, &speed), 0);
    EXPECT_EQ(port, 0);
    EXPECT_EQ(speed, 57600u);
    ASSERT_EQ(WComWriteRegistry(0, 57600), 1);
    auto stored = platform::settings::read("QVX_Library", "ComPort");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->kind, platform::settings::Kind::binary);
    // The port is stored counting from one, as a single binary byte: index 0 is written as 1 and
    // read back as 0.
    EXPECT_EQ(stored->bytes, Bytes{1});
    // The stored values equal the defaults, so the result of 1 is what tells a real read from a
    // fallback.
    EXPECT_EQ(WComReadRegistry(&port, &speed), 1);
    EXPECT_EQ(port, 0);
    EXPECT_EQ(speed, 57600u);
    // No card type yet: the Ex read fails on it but keeps what it read before.
    EXPECT_EQ(WComReadRegistryEx(&port, &speed, &card_type), 0);
    EXPECT_EQ(card_type, 0u);
    EXPECT_EQ(speed, 57600u);
    ASSERT_EQ(WComWriteRegistryEx(3, 406000, 2), 1);
    EXPECT_EQ(WComReadRegistryEx(&port, &speed, &card_type), 1);
    EXPECT_EQ(port, 3);
    EXPECT_EQ(speed, 406000u);
    EXPECT_EQ(card_type, 2u);
}

class NegotiationTest : public SettingsTest {
  protected:
    sim::LineSpeedModel &model() { return phone->state<sim::LineSpeedModel>(); }
    // The speed texts of the change requests the PC sent, in order.
    std::vector<std::string> requested() const {
        std::vector<std::string> texts;
        // A request holds three header bytes, C0, the text and three check bytes, so a size above
        // 7 means at least one digit. In the 13-byte request for 115200 the text is bytes 4 to 9.
        for (const Bytes &f : sent_frames())
            if (f.size() > 7 && f[0] == 0x01 && f[3] == 0xC0)
                texts.emplace_back(f.begin() + 4, f.end() - 3);
        return texts;
    }
};

TEST_F(NegotiationTest, PlainSpeedNeedsNoSettings) {
    // Both ends start at 57600, since the request itself has to be understood at the old speed.
    ASSERT_EQ(WComConfigure(h, 57600), 1);
    phone->listen(57600);
    mark();
    EXPECT_EQ(WMobileComConfigure(h, 57600, 115200), 1);
    ASSERT_FALSE(sent_frames().empty());
    EXPECT_EQ(hex(sent_frames()[0]), "01 0A 0B C0 31 31 35 32 30 30 0D D2 2B");
    EXPECT_EQ(phone->wire().phone_uart.baud_rate, 115200u);
    EXPECT_EQ(phone->wire().pc_uart.baud_rate, 115200u);
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(NegotiationTest, CardTwoUsesItsOwnPortSpeedAndPhoneCode) {
    card(2);
    mark();
    // One wanted speed becomes two numbers: the phone is asked for 200000 while the PC's port is
    // set to 199219. They lie 0.39% apart, which the simulated wire tolerates, and the ping below
    // proves it.
    ASSERT_EQ(WMobileComConfigure(h, 115200, 203000), 1);
    EXPECT_EQ(requested(), std::vector<std::string>{"200000"});
    // The PC's port is tried at 199219 first, and 199219 baud is close enough for the phone's
    // 200000 afterwards.
    EXPECT_EQ(phone->wire().pc_uart.baud_rate, 199219u);
    EXPECT_EQ(phone->wire().phone_uart.baud_rate, 200000u);
    EXPECT_EQ(WPingMobile(h), 1);
}

TEST_F(NegotiationTest, MissingCardTypeTellsTheUserAndSendsNothing) {
    {
        // Without the key at all there is nothing to tell: the card type is simply unknown.
        NoticeCapture quiet;
        EXPECT_EQ(WMobileComConfigure(h, 115200, 203000), 0);
        EXPECT_EQ(quiet.text(), "");
    }
    // This stores a port and a speed but no card type. The key now exists, and that turns the
    // silent failure above into one with a notice.
    ASSERT_EQ(WComWriteRegistry(0, 115200), 1);
    NoticeCapture notices;
    EXPECT_EQ(WMobileComConfigure(h, 115200, 203000), 0);
    const std::string shown = notices.text();
    EXPECT_EQ(shown, "QVX configuration error: You haven't yet configured your type of serial "
                     "card.\nPlease run the 'linecfg' tool and select the type of serial card "
                     "you are using in this PC.\nBaudrates above 115200 baud are not available "
                     "to QVX tools until you have done this.\n");
    // There is no mark() between the two attempts, so this covers both: the card type is settled
    // before anything goes out on the line.
    EXPECT_TRUE(sent().empty());
}

TEST_F(NegotiationTest, MultiplesOf115200TakeThePlainPath) {
    mark();
    // No card type is stored, yet the call succeeds. The phone is asked for "230000" while the
    // PC's port runs at 230400, about 0.17% apart.
    ASSERT_EQ(WMobileComConfigure(h, 115200, 230400), 1);
    EXPECT_EQ(requested(), std::vector<std::string>{"230000"});
    EXPECT_EQ(phone->wire().pc_uart.baud_rate, 230400u);
}

// The phone still hears but never answers a ping.
void no_pings(sim::Phone &p) { p.override_answer(0x02, 0x14, [](sim::Phone &, const sim::Frame &) {}); }

// The result follows from where the phone can be reached afterwards, not from its answer alone. A
// damaged or absent answer still counts as success if the phone moved to 460800, while a valid yes
// from a phone that stayed ends in connection_lost. Each failing case puts the PC's port back to
// 115200.
TEST_F(NegotiationTest, OutcomesByAnswer) {
    struct Case {
        const char *name;
        void (*arrange)(sim::Phone &);
        int32_t result;
        uint32_t error; // 0: none expected
        uint32_t pc_speed_after;
    } cases[] = {
        {"refused, phone still at old speed", [](sim::Phone &p) { p.state<sim::LineSpeedModel>().refuse = true; },
         0, error_word(fid::WMobileComConfigure, err::old_configuration_active), 115200},
        {"no answer, phone still at old speed", [](sim::Phone &p) { p.override_answer(0x01, 0xC0, [](sim::Phone &, const sim::Frame &) {}); },
         0, error_word(fid::WMobileComConfigure, err::old_configuration_active), 115200},
        {"yes, but the phone stayed", [](sim::Phone &p) { p.state<sim::LineSpeedModel>().stay_at_old_speed = true; },
         0, error_word(fid::WMobileComConfigure, err::connection_lost), 115200},
        {"damaged answer, phone moved", [](sim::Phone &p) { p.state<sim::LineSpeedModel>().damage_answer_check = true; },
         1, 0, 460800},
        {"other speed named, phone moved", [](sim::Phone &p) { p.state<sim::LineSpeedModel>().answer_text = "57600"; },
         1, 0, 460800},
        {"no answer, phone moved", [](sim::Phone &p) { p.override_answer(0x01, 0xC0, [](sim::Phone &q, const sim::Frame &) { q.later(q.turnaround, [&q] { q.listen(460800); }); }); },
         1, 0, 460800},
        {"no answer, phone gone", [](sim::Phone &p) { p.override_answer(0x01, 0xC0, [](sim::Phone &, const sim::Frame &) {}); no_pings(p); },
         0, error_word(fid::WMobileComConfigure, err::connection_lost), 115200},
        {"refused, phone gone", [](sim::Phone &p) { p.state<sim::LineSpeedModel>().refuse = true; no_pings(p); },
         0, error_word(fid::WMobileComConfigure, err::connection_lost), 115200},
        {"damaged answer, phone stayed", [](sim::Phone &p) { auto &m = p.state<sim::LineSpeedModel>(); m.damage_answer_check = m.stay_at_old_speed = true; },
         0, error_word(fid::WMobileComConfigure, err::old_configuration_active), 115200},
    };
    card(1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case may have left faults, overrides or either end at 460800. Model,
        // overrides, phone speed and PC speed are therefore all put back before the next arrange.
        phone->state<sim::LineSpeedModel>() = {};
        phone->clear_overrides();
        phone->listen(115200);
        ASSERT_EQ(WComConfigure(h, 115200), 1);
        c.arrange(*phone);
        EXPECT_EQ(WMobileComConfigure(h, 115200, 460800), c.result);
        // The word is compared only for failures, because a successful call does not clear it and
        // an earlier case's error would still be there.
        if (c.error) {
            EXPECT_EQ(WComGetLastError(), c.error);
        }
        EXPECT_EQ(phone->wire().pc_uart.baud_rate, c.pc_speed_after);
    }
}

TEST_F(NegotiationTest, MemoryRoundTripAt460800AndBack) {
    card(1);
    ASSERT_EQ(WMobileComConfigure(h, 115200, 460800), 1);
    EXPECT_EQ(phone->wire().pc_uart.baud_rate, 460800u);
    EXPECT_EQ(phone->wire().phone_uart.baud_rate, 460800u);

    const uint32_t base = sim::PhoneMemory::external_ram_start;
    Bytes data(4096);
    // The factor 7 is odd, so each run of 256 bytes holds every byte value once: 3, 10, 17 and so
    // on, wrapping from 255 to 6.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
    ASSERT_EQ(WPokeMemory(h, base, base + 4096, data.data()), 1);
    Bytes back(4096);
    mark();
    ASSERT_EQ(WPeekMemory(h, base, base + 4096, back.data()), 1);
    EXPECT_EQ(back, data);
    // Must be taken before the next mark(), which restarts the measurement.
    const int64_t fast_us = elapsed_us();

    // The second argument is the speed the link runs at now and the third the one wanted, so the
    // way back swaps them.
    ASSERT_EQ(WMobileComConfigure(h, 460800, 115200), 1);
    EXPECT_EQ(phone->wire().phone_uart.baud_rate, 115200u);
    mark();
    ASSERT_EQ(WPeekMemory(h, base, base + 4096, back.data()), 1);
    EXPECT_EQ(back, data);
    // The same peeks take well under half the time at four times the speed (the phone's
    // turnaround per exchange does not shrink).
    EXPECT_LT(2 * fast_us, elapsed_us());
}

} // namespace
} // namespace qvx::testing

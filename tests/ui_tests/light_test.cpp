/*
 * Sets, switches and stores the phone's lighting through the library and compares the frames sent
 * with what the light model recorded. WSetLight and WLightOff send type 0x02 scripts, while the
 * other calls send type 0x05 commands. That split shows in failures: a script without an answer
 * leaves the error of WComRead, whereas WControlLight stores one under its own id.
 */
#include "sim/services/commands/commands_model.h"
#include "sim/services/ui_tests/light_model.h"
#include "support/library_test.h"
#include "transport/errors.h"

namespace qvx::testing {
namespace {

class LightTest : public PhoneTest {
  protected:
    sim::LightModel &light() { return phone->state<sim::LightModel>(); }
    // Replaces the model's answer to command 0x46, which WControlLight and WSetIllumination both
    // use.
    void answer_light(Bytes data) { phone->script(0x05, 0x46, {sim::Frame{0x05, std::move(data)}}); }
};

// The value is -1.04 per percent, cut toward zero and sent low byte first. 50 gives -52, or
// 0xFFCC, sent as CC FF; 1 gives -1.04, which becomes -1 and not -2.
TEST_F(LightTest, SetLightSendsTheScriptWithTheTruncatedValue) {
    struct Case {
        uint8_t percent;
        uint8_t lo, hi;
        int16_t pwm;
    } cases[] = {{100, 0x98, 0xFF, -104}, {50, 0xCC, 0xFF, -52}, {1, 0xFF, 0xFF, -1}, {0, 0x00, 0x00, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.percent));
        mark();
        ASSERT_EQ(WSetLight(h, c.percent), 1);
        EXPECT_EQ(sent_hex(), hex(frame(0x02, {0x75, 0xD1, 0x90, 0x2F, 0x94, 0x2E, 0x95, 0x2F, 0xE4, 0x2F,
                                               0xE5, 0xEF, 0xA8, 0xE6, 0x40, c.lo, c.hi, 0xDB, 0x00})));
        // Holds for 0 percent as well: that sets the value to 0 but does not switch the light off.
        EXPECT_TRUE(light().on);
        EXPECT_EQ(light().pwm, c.pwm);
    }

    mark();
    ASSERT_EQ(WLightOff(h), 1);
    EXPECT_EQ(sent_hex(), hex(frame(0x02, {0x75, 0x2E, 0xE5, 0xDB, 0x00})));
    EXPECT_FALSE(light().on);
}

// The range is checked before anything is sent, and a refusal stores no error word.
TEST_F(LightTest, SetLightAboveOneHundredSendsNothing) {
    mark();
    EXPECT_EQ(WSetLight(h, 101), 0);
    EXPECT_EQ(WSetLight(h, 255), 0);
    phone->clock().advance(sim::from_ms(10));
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(WComGetLastError(), 0u);
}

TEST_F(LightTest, ScriptsWithoutAcknowledgementFail) {
    phone->go_silent();
    EXPECT_EQ(WLightOff(h), 0);
    EXPECT_EQ(elapsed_ms(), 250);
    EXPECT_EQ(WSetLight(h, 20), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComRead, err::no_header));
}

// A missing answer and a failed send have different codes; the handle is closed last to provoke
// the second.
TEST_F(LightTest, ControlLightStoresItsOwnPairs) {
    ASSERT_EQ(WControlLight(h, 0x03, 0x01), 1);
    EXPECT_EQ(sent_hex(), hex(frame(0x05, {0x46, 0x03, 0x01})));
    EXPECT_EQ(light().switched, (std::vector<std::pair<uint8_t, uint8_t>>{{0x03, 0x01}}));

    phone->go_silent();
    mark();
    EXPECT_EQ(WControlLight(h, 0x03, 0x00), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WControlLight, err::level1_bad_response));
    EXPECT_EQ(elapsed_ms(), 250);

    ASSERT_EQ(WComClose(h), 1);
    EXPECT_EQ(WControlLight(h, 0x03, 0x00), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WControlLight, err::level1_send_failed));
}

// The phone may lower the level: 0x60 is asked for, the limit is 0x50, and 0x50 comes back through
// the pointer. An answer is accepted only if it names the same light and has exactly five bytes.
TEST_F(LightTest, SetIlluminationTakesTheLevelOnlyFromItsOwnAnswer) {
    light().limit = 0x50;
    uint8_t value = 0x60;
    ASSERT_EQ(WSetIllumination(h, 0x02, &value, 0x0A0B), 1);
    EXPECT_EQ(sent_hex(), hex(frame(0x05, {0x46, 0x02, 0x60, 0x0B, 0x0A})));
    EXPECT_EQ(value, 0x50);
    EXPECT_EQ(light().levels[0x02], 0x50);
    EXPECT_EQ(light().last_c, 0x0A0B);

    struct Case {
        const char *name;
        Bytes answer;
    } refused[] = {
        {"another light", {0x46, 0x03, 0x11, 0x0B, 0x0A}},
        {"four bytes", {0x46, 0x02, 0x11, 0x0B}},
        {"six bytes", {0x46, 0x02, 0x11, 0x0B, 0x0A, 0x00}},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        answer_light(c.answer);
        // A fresh value shows that the 0x11 in a refused answer is not copied out.
        value = 0x21;
        EXPECT_EQ(WSetIllumination(h, 0x02, &value, 0x0A0B), 0);
        EXPECT_EQ(value, 0x21);
    }
    // Refused answers are failures without an error word.
    EXPECT_EQ(WComGetLastError(), 0u);

    phone->go_silent();
    mark();
    EXPECT_EQ(WSetIllumination(h, 0x02, &value, 0), 0);
    EXPECT_EQ(value, 0x21);
    EXPECT_EQ(elapsed_ms(), 250);
}

TEST_F(LightTest, StoreAppIlluminationSendsTheValueLowByteFirst) {
    ASSERT_EQ(WStoreAppIllumination(h, 0x0102), 1);
    EXPECT_EQ(sent_hex(), hex(frame(0x05, {0x8C, 0x01, 0x02, 0x01})));
    EXPECT_EQ(light().stored, 0x0102);

    phone->go_silent();
    EXPECT_EQ(WStoreAppIllumination(h, 7), 0);
}

} // namespace
} // namespace qvx::testing

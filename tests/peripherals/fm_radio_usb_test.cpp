/*
 * Checks the FM radio calls, and one USB test call, against simulated models reached through frame
 * type 0x05, services 0x86 and 0x87. Tuning sends a band and flag as register bytes; reading turns
 * the radio's word back into band, flag and level. Tables of cases replace an answer or break one
 * condition at a time, then compare the result, the last error and the port's time-out. A case
 * that changes the phone's lasting state must have it put back before the next one runs.
 */
#include "sim/services/peripherals/fm_radio_model.h"
#include "support/library_test.h"
#include "transport/errors.h"

#include <functional>

namespace qvx::testing {
namespace {

class FmRadioTest : public PhoneTest {
  protected:
    sim::FmRadioModel &radio() { return phone->state<sim::FmRadioModel>(); }
    uint32_t port_timeout() {
        uint32_t timeout = 0;
        EXPECT_EQ(WComGetTimeOut(h, &timeout), 1);
        return timeout;
    }
    void answer_once(Bytes data) { phone->script(0x05, 0x86, {{0x05, std::move(data)}}); }
};

// Every band and flag: the bytes that tune it, and the tuning and level read back.
TEST_F(FmRadioTest, EachBandAndFlagReadsBackAsTuned) {
    // The first two tuning bytes are a word, high byte first, and within a band the word for a set
    // flag is 55 higher: 0x2A12 - 0x29DB = 0x37. The third byte shows the flag four bits up over
    // 0x40: 1 gives 0x50 and 7 gives 0x70, while 0x100 falls outside the byte and leaves 0x40.
    struct Case {
        int32_t band;
        uint32_t flag;
        const char *wire;
        uint32_t flag_read;
        uint8_t level;
    } cases[] = {
        {0, 0, "05 07 02 86 04 29 DB 40 10 00", 0, 11},
        {0, 1, "05 07 02 86 04 2A 12 50 10 00", 1, 11},
        {1, 0, "05 07 02 86 04 2E 87 40 10 00", 0, 7},
        {1, 1, "05 07 02 86 04 2E BE 50 10 00", 1, 7},
        {2, 0, "05 07 02 86 04 32 88 40 10 00", 0, 14},
        {2, 1, "05 07 02 86 04 32 BF 50 10 00", 1, 14},
        // The flag goes into w3 as given; the word only tells 0 from the rest.
        {2, 7, "05 07 02 86 04 32 BF 70 10 00", 1, 14},
        // 0x100 picks the word for the oscillator above but clears w3's bit for it: the
        // radio listens 450 kHz off the station and hears nothing.
        {0, 0x100, "05 07 02 86 04 2A 12 40 10 00", 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wire);
        mark();
        ASSERT_EQ(WFMRadioWriteReg(h, c.band, c.flag), 1);
        EXPECT_EQ(sent_hex(), c.wire);
        mark();
        uint32_t band = 9, flag = 9;
        uint8_t level = 99;
        ASSERT_EQ(WFMRadioReadReg(h, &band, &flag, &level), 1);
        EXPECT_EQ(sent_hex(), "05 02 07 86 03");
        EXPECT_EQ(band, static_cast<uint32_t>(c.band));
        EXPECT_EQ(flag, c.flag_read);
        EXPECT_EQ(level, c.level);
        EXPECT_EQ(port_timeout(), 250u);
    }
}

TEST_F(FmRadioTest, WriteRefusesABandAndEveryBadAnswer) {
    // A band outside 0 to 2 is refused before the port is used: nothing is sent and no time
    // passes.
    for (int32_t band : {3, -1, 0x7FFFFFFF}) {
        mark();
        EXPECT_EQ(WFMRadioWriteReg(h, band, 0), 0);
        EXPECT_EQ(WComGetLastError(), error_word(fid::WFMRadioWriteReg, err::parameter_invalid));
        EXPECT_EQ(sent_hex(), "");
        EXPECT_EQ(elapsed_ms(), 0);
    }
    // A whole answer has 6 bytes, so 5 and 7 are both refused. The offset of 2 is added to the
    // handle to make the sending itself fail, which has its own error.
    struct Case {
        const char *name;
        std::function<void()> setup;
        QvxHandle offset;
        uint16_t error;
    } cases[] = {
        {"not written", [] {}, 2, err::level1_send_failed},
        {"no answer", [&] { phone->silent = true; }, 0, err::level1_bad_response},
        {"one byte short", [&] { answer_once({0x86, 0x04, 0x00, 0x00, 0x00}); }, 0,
         err::level1_bad_response},
        {"one byte long", [&] { answer_once({0x86, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00}); }, 0,
         err::level1_bad_response},
        {"another service", [&] { answer_once({0x86, 0x03, 0x00, 0x00, 0x00, 0x00}); }, 0,
         err::level1_bad_response},
        {"refused", [&] { radio().write_status = 0x0100; }, 0, err::level1_bad_response},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.setup();
        EXPECT_EQ(WFMRadioWriteReg(h + c.offset, 1, 0), 0);
        EXPECT_EQ(WComGetLastError(), error_word(fid::WFMRadioWriteReg, c.error));
        EXPECT_EQ(port_timeout(), 250u);
        // Both settings persist in the phone and would make the following cases fail for the wrong
        // reason.
        phone->silent = false;
        radio().write_status = 0;
    }
    EXPECT_TRUE(radio().writes.empty());
}

TEST_F(FmRadioTest, ReadDecodesTheLow14BitsAndRefusesAWordNotTuned) {
    uint32_t band = 9, flag = 9;
    uint8_t level = 99;
    // Bits above the PLL word are the radio's flags.
    answer_once({0x86, 0x03, 0x6A, 0x12, 0x00, 0xB7, 0x00});
    ASSERT_EQ(WFMRadioReadReg(h, &band, &flag, &level), 1);
    // 0x6A12 & 0x3FFF = 0x2A12, the word of band 0 with flag 1; the upper four bits of 0xB7 give
    // the level 11.
    EXPECT_EQ(band, 0u);
    EXPECT_EQ(flag, 1u);
    EXPECT_EQ(level, 11);

    // 12000 is 0x2EE0, none of the six words the bands use, so an answer of the right form ends in
    // unexpected_response, not level1_bad_response.
    struct Case {
        const char *name;
        std::function<void()> setup;
        QvxHandle offset;
        uint16_t error;
    } cases[] = {
        {"word 12000", [&] { answer_once({0x86, 0x03, 0x2E, 0xE0, 0x00, 0xB7, 0x00}); }, 0,
         err::unexpected_response},
        {"not written", [] {}, 2, err::level1_send_failed},
        {"no answer", [&] { phone->silent = true; }, 0, err::level1_bad_response},
        {"one byte short", [&] { answer_once({0x86, 0x03, 0x6A, 0x12, 0x00, 0xB7}); }, 0,
         err::level1_bad_response},
        {"another service", [&] { answer_once({0x86, 0x04, 0x6A, 0x12, 0x00, 0xB7, 0x00}); }, 0,
         err::level1_bad_response},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.setup();
        // The values are preset again so that each failure is seen to leave all three outputs
        // alone.
        band = 9, flag = 9, level = 99;
        EXPECT_EQ(WFMRadioReadReg(h + c.offset, &band, &flag, &level), 0);
        EXPECT_EQ(WComGetLastError(), error_word(fid::WFMRadioReadReg, c.error));
        EXPECT_EQ(band, 9u);
        EXPECT_EQ(flag, 9u);
        EXPECT_EQ(level, 99);
        EXPECT_EQ(port_timeout(), 250u);
        phone->silent = false;
    }
    mark();
    EXPECT_EQ(WFMRadioReadReg(h, &band, nullptr, &level), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WFMRadioReadReg, err::null_pointer));
    EXPECT_EQ(sent_hex(), "");
}

// The radio gets 1000 ms for its answer whatever the port's own time-out, which is put
// back afterwards, answer or not.
TEST_F(FmRadioTest, AnswerTimeIsOneSecondAndThePortTimeOutComesBack) {
    ASSERT_EQ(WComSetTimeOut(h, 250), 1);
    // 600 ms lies between the port's 250 ms and the radio's 1000 ms, so the call can succeed only
    // under its own wait.
    radio().answer_delay = sim::from_ms(600);
    uint32_t result = 0;
    mark();
    ASSERT_EQ(WFMRadioTest(h, &result), 1);
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(elapsed_ms(), 601); // 600 ms and the two frames' line time
    EXPECT_EQ(port_timeout(), 250u);

    radio().answer_delay = sim::from_ms(1100);
    // 400 instead of the earlier 250 tells a restored time-out from a fixed default.
    ASSERT_EQ(WComSetTimeOut(h, 400), 1);
    mark();
    EXPECT_EQ(WFMRadioWriteReg(h, 0, 0), 0);
    EXPECT_EQ(elapsed_ms(), 1000);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WFMRadioWriteReg, err::level1_bad_response));
    EXPECT_EQ(port_timeout(), 400u);
}

TEST_F(FmRadioTest, SelfTestTakesOnlyItsOwnWholeAnswer) {
    radio().self_test_result = 0xA1B2C3D4;
    uint32_t result = 0;
    ASSERT_EQ(WFMRadioTest(h, &result), 1);
    EXPECT_EQ(sent_hex(), "05 02 07 86 01");
    EXPECT_EQ(result, 0xA1B2C3D4u);

    // A malformed answer fails the self-test without touching the last error, whereas tuning and
    // reading the radio record one.
    const uint32_t before = WComGetLastError();
    for (const Bytes &answer : {Bytes{0x86, 0x01, 1, 2, 3}, Bytes{0x86, 0x01, 1, 2, 3, 4, 5},
                                Bytes{0x86, 0x02, 1, 2, 3, 4}}) {
        SCOPED_TRACE(hex(answer));
        answer_once(answer);
        result = 7;
        EXPECT_EQ(WFMRadioTest(h, &result), 0);
        EXPECT_EQ(result, 7u);
        EXPECT_EQ(WComGetLastError(), before);
        EXPECT_EQ(port_timeout(), 250u);
    }
    phone->silent = true;
    mark();
    EXPECT_EQ(WFMRadioTest(h, &result), 0);
    EXPECT_EQ(elapsed_ms(), 1000);
    // The upper half of the error word is the function id; silence is reported by the read
    // underneath, not under the self-test.
    EXPECT_EQ(WComGetLastError() >> 16, fid::WComRead);
    EXPECT_EQ(port_timeout(), 250u);
}

TEST_F(FmRadioTest, UsbResultUnderThePortsOwnTimeOut) {
    phone->state<sim::UsbModel>().result = 0xBEEF;
    uint32_t result = 0;
    ASSERT_EQ(WUSBTest(h, &result), 1);
    EXPECT_EQ(sent_hex(), "05 02 07 87 01");
    EXPECT_EQ(result, 0xBEEFu);

    // A whole USB answer has 4 bytes, two for the service and a 16-bit result, so 3 and 5 are
    // refused.
    for (const Bytes &answer : {Bytes{0x87, 0x01, 0x01}, Bytes{0x87, 0x01, 0x01, 0x00, 0x00}}) {
        SCOPED_TRACE(hex(answer));
        phone->script(0x05, 0x87, {{0x05, answer}});
        result = 7;
        EXPECT_EQ(WUSBTest(h, &result), 0);
        EXPECT_EQ(result, 7u);
    }
    phone->silent = true;
    mark();
    EXPECT_EQ(WUSBTest(h, &result), 0);
    // 250 ms is the port's time-out: unlike the radio calls, this one does not wait a full second.
    EXPECT_EQ(elapsed_ms(), 250);
    EXPECT_EQ(result, 7u);
}

} // namespace
} // namespace qvx::testing

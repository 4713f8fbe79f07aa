/*
 * Exercises the calls that read power, SMIQ, receive-level and IQ values from a simulated phone.
 * The tests load the radio model, make a call and compare the bytes sent, the elapsed time, the
 * outputs and the time-out left on the port. mark() sets the point from which sent_hex() and
 * elapsed_ms() count, so it belongs directly before the call under test. Outputs preset to 0x5555
 * or 99 show whether a failed call wrote to them.
 */
#include "rf/rf_test.h"

#include <functional>

namespace qvx::testing {
namespace {

using sim::RadioModel;
using PowerFunction = int32_t (*)(QvxHandle, uint8_t, uint16_t *, double *);

class MeasureTest : public RfTest {};

// The level is the distance of raw from the family's zero point, in sixteenths: 944 against 928
// gives 16 / 16 = 1.0, and raw 0 gives -928 / 16 = -58.0. D27X has its zero at 781, while J68 and
// G74 take theirs from the answer's second word, so 100 against 116 is -1.0. Sixteenths are exact
// in a double, which is why plain equality works on the level.
TEST_F(MeasureTest, EachFamilyReadsItsOwnZeroPoint) {
    struct Case {
        const char *name;
        PowerFunction measure;
        RadioModel::Family family;
        int32_t input_level;
        uint16_t second_word;
        uint16_t raw;
        double level;
    } cases[] = {
        {"WGetPowerValues", WGetPowerValues, RadioModel::Family::standard, 16, 0, 944, 1.0},
        {"WGetPowerValues below zero", WGetPowerValues, RadioModel::Family::standard, -928, 0, 0, -58.0},
        {"WGetD27XPowerValues", WGetD27XPowerValues, RadioModel::Family::d27x, 0, 0, 781, 0.0},
        {"WGetD27XPowerValues below zero", WGetD27XPowerValues, RadioModel::Family::d27x, -1, 0, 780, -0.0625},
        {"WGetJ68PowerValues", WGetJ68PowerValues, RadioModel::Family::j68, -16, 116, 100, -1.0},
        {"WGetJ68PowerValues above", WGetJ68PowerValues, RadioModel::Family::j68, 40, 116, 156, 2.5},
        {"WGetG74PowerValues", WGetG74PowerValues, RadioModel::Family::g74, -16, 0x0020, 0x0010, -1.0},
        {"WGetG74PowerValues top", WGetG74PowerValues, RadioModel::Family::g74, 0x7FFF, 0x0020, 0x801F, 2047.9375},
        {"WGetN83PowerValues", WGetN83PowerValues, RadioModel::Family::g74, -16, 0x0020, 0x0010, -1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        radio().family = c.family;
        radio().input_level = c.input_level;
        radio().second_word = c.second_word;
        uint16_t raw = 0;
        double level = 99;
        mark();
        ASSERT_EQ(c.measure(h, 4, &raw, &level), 1);
        EXPECT_EQ(sent_hex(), "05 03 06 35 04 01");
        EXPECT_EQ(raw, c.raw);
        EXPECT_EQ(level, c.level);
        EXPECT_EQ(timeout(), 250u);
    }
}

// Both commands go unanswered, so the elapsed time is the time-out the call chose. The expected
// values fit 250 ms plus 5 ms per count, rounded up to 50: count 255 gives 1525, hence 1550, and
// count 1 gives 255, hence 300. The caller's 400 ms has no part in the wait, even at count 0, but
// must be back afterwards.
TEST_F(MeasureTest, CountedMeasurementsWaitTheirOwnTimeAndPutTheCallersBack) {
    ASSERT_EQ(WComSetTimeOut(h, 400), 1);
    never_answer(0x35);
    never_answer(0x94);
    struct Case {
        uint8_t count;
        int64_t waited_ms;
    } cases[] = {{0, 250}, {1, 300}, {10, 300}, {100, 750}, {255, 1550}}; // in 50 ms steps
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        uint16_t raw = 0x5555, a = 0x5555, b = 0x5555;
        double level = 99;
        mark();
        EXPECT_EQ(WGetPowerValues(h, c.count, &raw, &level), 0);
        EXPECT_EQ(elapsed_ms(), c.waited_ms);
        EXPECT_EQ(timeout(), 400u);
        EXPECT_EQ(raw, 0x5555);
        EXPECT_EQ(level, 99);
        // The SMIQ call refuses a count of 0 without sending, so there is no wait to compare.
        if (c.count == 0) continue;
        mark();
        EXPECT_EQ(WGetZJ27SMIQValues(h, c.count, &a, &b), 0);
        EXPECT_EQ(elapsed_ms(), c.waited_ms);
        EXPECT_EQ(timeout(), 400u);
        EXPECT_EQ(a, 0x5555);
    }
}

// A count of 100 allows 750 ms. At 7 ms per count the answer comes after 700 ms, with under 2 ms
// for the exchange itself; at 8 ms it would need 800, so the call gives up at 750.
TEST_F(MeasureTest, AnAnswerWithinTheCountsTimeIsTakenALaterOneIsNot) {
    uint16_t raw = 0;
    double level = 0;
    radio().time_per_count = sim::from_ms(7);
    mark();
    ASSERT_EQ(WGetPowerValues(h, 100, &raw, &level), 1);
    EXPECT_GE(elapsed_ms(), 700);
    EXPECT_LT(elapsed_ms(), 702);
    radio().time_per_count = sim::from_ms(8);
    raw = 0x5555;
    mark();
    EXPECT_EQ(WGetPowerValues(h, 100, &raw, &level), 0);
    EXPECT_EQ(elapsed_ms(), 750);
    EXPECT_EQ(raw, 0x5555);
    EXPECT_EQ(timeout(), 250u);
}

// An answer is one leading byte plus two bytes per word, so two words need 5 bytes and the receive
// level needs 3. Length 4 carries a whole first word, yet raw and a must stay untouched. Short
// answers store no error word here, unlike those to the IQ calls.
TEST_F(MeasureTest, WordsThePhoneDidNotSendAreNoMeasurement) {
    for (size_t length : {1u, 3u, 4u}) {
        SCOPED_TRACE(length);
        radio().answer_length = length;
        uint16_t raw = 0x5555, a = 0x5555, b = 0x5555, rx = 0x5555;
        double level = 99;
        EXPECT_EQ(WGetG74PowerValues(h, 1, &raw, &level), 0);
        EXPECT_EQ(WGetZJ27SMIQValues(h, 1, &a, &b), 0);
        EXPECT_EQ(WGetNormalModeRXLevel(h, &rx), length >= 3 ? 1 : 0);
        EXPECT_EQ(raw, 0x5555);
        EXPECT_EQ(level, 99);
        EXPECT_EQ(a, 0x5555);
        EXPECT_EQ(b, 0x5555);
        if (length < 3) {
            EXPECT_EQ(rx, 0x5555);
        }
        EXPECT_EQ(timeout(), 250u);
        EXPECT_EQ(WComGetLastError(), 0u);
    }
}

TEST_F(MeasureTest, SmiqValuesNeedACount) {
    uint16_t a = 0, b = 0;
    ASSERT_EQ(WGetZJ27SMIQValues(h, 3, &a, &b), 1);
    EXPECT_EQ(sent_hex(), "05 03 06 94 03 01");
    EXPECT_EQ(a, 0x1234);
    EXPECT_EQ(b, 0x5678);
    mark();
    EXPECT_EQ(WGetZJ27SMIQValues(h, 0, &a, &b), 0);
    EXPECT_EQ(sent_hex(), "");
    EXPECT_EQ(elapsed_ms(), 0);
}

TEST_F(MeasureTest, TimeOutThatCannotBeSetIsNoMeasurement) {
    // With this fault on, the port refuses a new time-out, and the calls must return 0 rather than
    // go on with the old one.
    phone->wire().pc_faults.timeouts = true;
    uint16_t raw = 0x5555;
    double level = 99;
    EXPECT_EQ(WGetPowerValues(h, 1, &raw, &level), 0);
    EXPECT_EQ(raw, 0x5555);
    uint16_t number = 0x5555;
    EXPECT_EQ(WGetRampNumber(h, 1, 2, 3, 4, 5, &number), 0);
    EXPECT_EQ(number, 0x5555);
    phone->wire().pc_faults.timeouts = false;
    EXPECT_EQ(timeout(), 250u);
}

// The counted measurements and the ramp queries put their own time-out in force before the
// request goes out: a port that refuses it gets no request and spends no time.
TEST_F(MeasureTest, TimeOutIsInForceBeforeTheRequestGoesOut) {
    uint16_t raw = 0x5555, a = 0x5555, b = 0x5555, number = 0x5555;
    double level = 99;
    uint8_t condition = 0x55;
    struct Case {
        const char *name;
        std::function<int32_t()> call;
    } cases[] = {
        {"WGetPowerValues", [&] { return WGetPowerValues(h, 1, &raw, &level); }},
        {"WGetG74PowerValues", [&] { return WGetG74PowerValues(h, 100, &raw, &level); }},
        {"WGetZJ27SMIQValues", [&] { return WGetZJ27SMIQValues(h, 3, &a, &b); }},
        {"WGetRampNumber", [&] { return WGetRampNumber(h, 3, 5, 1, 2, 0, &number); }},
        {"WGetRampConditions", [&] { return WGetRampConditions(h, 0x11, 0x22, &condition); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        phone->wire().pc_faults.timeouts = true;
        mark();
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(sent_hex(), "");
        EXPECT_EQ(elapsed_ms(), 0);
        phone->wire().pc_faults.timeouts = false;
        EXPECT_EQ(timeout(), 250u);
    }
    EXPECT_EQ(raw, 0x5555);
    EXPECT_EQ(level, 99);
    EXPECT_EQ(a, 0x5555);
    EXPECT_EQ(b, 0x5555);
    EXPECT_EQ(number, 0x5555);
    EXPECT_EQ(condition, 0x55);
}

TEST_F(MeasureTest, ReceiveLevelOfNoMeasurementIsNoLevel) {
    uint16_t level = 0;
    ASSERT_EQ(WGetNormalModeRXLevel(h, &level), 1);
    EXPECT_EQ(sent_hex(), "05 01 04 3C");
    EXPECT_EQ(level, 0x0123);
    // 0xFFFF is the phone's word for no measurement: the call returns 0, keeps the caller's level
    // and stores no error word.
    radio().rx_level = 0xFFFF;
    level = 0x5555;
    EXPECT_EQ(WGetNormalModeRXLevel(h, &level), 0);
    EXPECT_EQ(level, 0x5555);
    EXPECT_EQ(WComGetLastError(), 0u);
}

// Two mean words need 5 bytes and eight drift words 17. One byte too many is refused just like one
// too few, so each case runs at right - 1, right and right + 1.
TEST_F(MeasureTest, IqAnswersMustHaveTheirExactLength) {
    struct Case {
        const char *name;
        std::function<int32_t(uint16_t *)> request;
        const char *wire;
        uint16_t function_id;
        size_t right;
        uint16_t first, second; // the first two words out
    } cases[] = {
        {"mean", [&](uint16_t *out) { return WGetIQMeanValues(h, 0x07, &out[0], &out[1]); }, "05 03 06 4A 00 07",
         fid::WGetIQMeanValues, 5, 0x0201, 0x0403},
        {"drift", [&](uint16_t *out) { return WGetIQDriftValues(h, out); }, "05 02 07 4A 01",
         fid::WGetIQDriftValues, 17, 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t length = c.right - 1; length <= c.right + 1; ++length) {
            SCOPED_TRACE(length);
            radio().answer_length = length;
            // The short answer comes first and stores an error word; without this, the right
            // length after it could be judged by a leftover.
            clear_error();
            uint16_t out[8] = {0x5555, 0x5555, 0x5555, 0x5555, 0x5555, 0x5555, 0x5555, 0x5555};
            mark();
            EXPECT_EQ(c.request(out), length == c.right ? 1 : 0);
            EXPECT_EQ(sent_hex(), c.wire);
            if (length == c.right) {
                EXPECT_EQ(WComGetLastError(), 0u);
                EXPECT_EQ(out[0], c.first);
                EXPECT_EQ(out[1], c.second);
            } else {
                EXPECT_EQ(WComGetLastError(), error_word(c.function_id, err::unexpected_length));
                EXPECT_EQ(out[0], 0x5555);
            }
        }
    }
    radio().answer_length.reset();
    uint16_t drift[8] = {};
    ASSERT_EQ(WGetIQDriftValues(h, drift), 1);
    EXPECT_EQ(std::vector<uint16_t>(drift, drift + 8), (std::vector<uint16_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    // One mean request went out for each of the three lengths, so the selector is recorded three
    // times, refused answers included.
    EXPECT_EQ(radio().iq_mean_selectors, (std::vector<uint8_t>{0x07, 0x07, 0x07}));
    // A silent phone leaves the frame layer's word.
    never_answer(0x4A);
    clear_error();
    EXPECT_EQ(WGetIQDriftValues(h, drift), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComRead, err::no_header));
}

} // namespace
} // namespace qvx::testing

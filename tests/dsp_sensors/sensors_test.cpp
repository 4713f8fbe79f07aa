/*
 * Checks the sensor, AMC and adjustment-data calls against the simulated phone: a test sets up the
 * phone's models, makes the call, and compares the request bytes with the decoded output or the
 * stored block. Several calls work in two steps, where one answer supplies an address and a second
 * request reads memory there, so a short or missing first answer must stop the second. Failure
 * cases fill the output with marker values beforehand, which shows whether the call cleared it or
 * left it alone.
 */
#include "sim/services/dsp_sensors/sensor_model.h"
#include "sim/services/memory/phone_memory.h"
#include "sim/services/stores/block_stores.h"
#include "support/library_test.h"
#include "transport/errors.h"

#include <functional>

namespace qvx::testing {
namespace {

class SensorTest : public PhoneTest {
  protected:
    sim::SensorModel &sensors() { return phone->state<sim::SensorModel>(); }
    sim::AmcModel &amc() { return phone->state<sim::AmcModel>(); }
    sim::stores::BlockStore &eelite() { return phone->state<sim::stores::StoreModel>().eelite; }
    void locator_answer(Bytes data) { phone->script(0x05, 0x16, {{0x05, std::move(data)}}); }
};

// The locator, then one read of the block at the address it named.
constexpr const char *converted_read =
    "05 01 04 16 | 02 07 05 02 40 E9 00 00 0C 00";
// The read carries its address and length low byte first: 0xE920 and 14 bytes for seven raw words.
// The converted block is read at 0xE940 with 12 bytes for six words.
constexpr const char *raw_read = "05 01 04 16 | 02 07 05 02 20 E9 00 00 0E 00";

TEST_F(SensorTest, ReadingsComeFromTheBlocksTheLocatorNames) {
    // The first three words are thousandths, so 3600 reads as 3.6. The last three are tenths of a
    // kelvin, less 273: 2981 gives 298.1 - 273 = 25.1, and 0 gives -273 with no lower limit
    // applied.
    sensors().set_converted(*phone, {3600, 1, 65535, 2981, 2731, 0});
    double record[6] = {};
    ASSERT_EQ(WGetSensorData(h, record), 1);
    EXPECT_EQ(sent_hex(), converted_read);
    EXPECT_DOUBLE_EQ(record[0], 3.6);
    EXPECT_DOUBLE_EQ(record[1], 0.001);
    EXPECT_DOUBLE_EQ(record[2], 65.535);
    EXPECT_NEAR(record[3], 25.1, 1e-9);
    EXPECT_NEAR(record[4], 0.1, 1e-9);
    EXPECT_DOUBLE_EQ(record[5], -273.0);

    // Raw words come through unscaled and unsigned, as 0x8000 and 0xFFFF show.
    sensors().set_raw(*phone, {1, 2, 3, 0x8000, 5, 6, 0xFFFF});
    mark();
    uint16_t raw[7] = {};
    ASSERT_EQ(WGetRawSensorData(h, raw), 1);
    EXPECT_EQ(sent_hex(), raw_read);
    EXPECT_EQ(std::vector<uint16_t>(raw, raw + 7),
              (std::vector<uint16_t>{1, 2, 3, 0x8000, 5, 6, 0xFFFF}));
}

// Every failure leaves the whole output cleared; a locator answer one byte short of the
// address asked for sends no read to an address the phone never gave.
TEST_F(SensorTest, FailuresLeaveTheOutputClearedAndReadNothingFromAnUnnamedAddress) {
    sensors().set_converted(*phone, {1, 1, 1, 1, 1, 1});
    sensors().set_raw(*phone, {1, 1, 1, 1, 1, 1, 1});
    // The echo, then two four-byte addresses, low byte first: raw 0xE920 and converted 0xE940.
    // Dropping the last byte cuts the converted address short; keeping four bytes leaves the raw
    // one with three.
    const Bytes full{0x16, 0x20, 0xE9, 0, 0, 0x40, 0xE9, 0, 0};
    struct Case {
        const char *name;
        bool converted;
        std::function<void(sim::Phone &)> setup;
        // All the traffic expected: the locator alone when no full address came back, or the
        // locator and the read when the read itself fails.
        const char *wire;
    } cases[] = {
        {"no locator answer", true, [](sim::Phone &p) { p.silent = true; }, "05 01 04 16"},
        {"converted address one byte short", true,
         [&](sim::Phone &p) { p.script(0x05, 0x16, {{0x05, Bytes(full.begin(), full.end() - 1)}}); },
         "05 01 04 16"},
        {"raw address one byte short", false,
         [&](sim::Phone &p) { p.script(0x05, 0x16, {{0x05, Bytes(full.begin(), full.begin() + 4)}}); },
         "05 01 04 16"},
        {"converted read unanswered", true,
         [](sim::Phone &p) { p.override_answer(0x02, 0x02, [](sim::Phone &, const sim::Frame &) {}); },
         converted_read},
        {"raw read unanswered", false,
         [](sim::Phone &p) { p.override_answer(0x02, 0x02, [](sim::Phone &, const sim::Frame &) {}); },
         raw_read},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.setup(*phone);
        mark();
        if (c.converted) {
            // Nines, so that zeros afterwards can only come from the call clearing the record.
            double record[6] = {9, 9, 9, 9, 9, 9};
            EXPECT_EQ(WGetSensorData(h, record), 0);
            EXPECT_EQ(std::vector<double>(record, record + 6), std::vector<double>(6, 0.0));
        } else {
            uint16_t raw[7] = {9, 9, 9, 9, 9, 9, 9};
            EXPECT_EQ(WGetRawSensorData(h, raw), 0);
            EXPECT_EQ(std::vector<uint16_t>(raw, raw + 7), std::vector<uint16_t>(7, 0));
        }
        EXPECT_EQ(sent_hex(), c.wire);
        // Only the transport reports.
        EXPECT_EQ(WComGetLastError() >> 16, fid::WComRead);
        phone->silent = false;
        // Otherwise the swallowed memory read would carry over into the next case.
        phone->clear_overrides();
    }
    mark();
    // A missing output is refused before the locator is sent, so the wire stays empty.
    EXPECT_EQ(WGetSensorData(h, nullptr), 0);
    EXPECT_EQ(WGetRawSensorData(h, nullptr), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComWrite, err::null_pointer));
    EXPECT_EQ(sent_hex(), "");
}

TEST_F(SensorTest, SimulatedTemperatureIsClampedAndSentInTenthsOfAKelvin) {
    // The value sent is (celsius + 273) * 10 after clamping to -40..100: 25 gives 2980, -55
    // becomes -40 and gives 2330, and 150 becomes 100 and gives 3730.
    struct Case {
        int32_t celsius;
        uint16_t sent;
    } cases[] = {{25, 2980}, {-55, 2330}, {-40, 2330}, {150, 3730}, {100, 3730}, {0, 2730}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.celsius);
        mark();
        ASSERT_EQ(WSimulateEnvTemp(h, c.celsius), 1);
        EXPECT_EQ(hex(sent()), hex(frame(0x05, {0x17, static_cast<uint8_t>(c.sent),
                                                static_cast<uint8_t>(c.sent >> 8)})));
        EXPECT_EQ(sensors().simulated_temperature, c.sent);
    }
    mark();
    ASSERT_EQ(WSimulateEnvTemp(h, 25), 1);
    // Spelled out in full, independent of the frame() helper: 2980 is 0x0BA4, sent as A4 0B.
    EXPECT_EQ(hex(sent()), "05 03 06 17 A4 0B");
    // The phone reports the simulated temperature as its own.
    double record[6];
    ASSERT_EQ(WGetSensorData(h, record), 1);
    EXPECT_NEAR(record[3], 25.0, 1e-9);

    phone->silent = true;
    mark();
    // The call waits for an acknowledgement, so a silent phone costs the whole 250 ms time-out.
    EXPECT_EQ(WSimulateEnvTemp(h, 25), 0);
    EXPECT_EQ(elapsed_ms(), 250);
    EXPECT_EQ(WSimulateEnvTemp(h + 2, 25), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComWrite, err::write_failed));
}

// A reading passes from 24.70 °C up to, not including, 25.70 °C: exactly the words 2977 to
// 2986, although 24.7 and 25.7 come out of the conversion a hair below their value.
TEST_F(SensorTest, RoomTemperatureCheckPassesFromWord2977To2986) {
    struct Case {
        uint16_t word;
        int32_t result;
    } cases[] = {{2976, 0}, {2977, 1}, {2981, 1}, {2986, 1}, {2987, 0}, {0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        sensors().set_converted(*phone, {0, 0, 0, c.word, 0, 0});
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(WTestTemp25(h), c.result);
        // A reading out of range gives 0 without printing. Missing data also gives 0, so only the
        // printed line below tells the two apart.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    }
    phone->silent = true;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(WTestTemp25(h), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "can not get any sensor data from WM\n");
}

TEST_F(SensorTest, AmcResultsAndTheirRequests) {
    // For function 1 the second word, 0x1234, must not show up in the result. Functions 3 and 7
    // join both words.
    amc().set(1, 0x21, 0x22, 0xBEEF, 0x1234);
    amc().set(2, 0x21, 0x22, 0x0102);
    amc().set(3, 0x05, 0x06, 0x0002, 0x0001);
    amc().set(7, 0x05, 0x06, 0xFFFF, 0xFFFF);
    amc().set(6, 0x01, 0x02, 0x0077);
    struct Case {
        const char *name;
        // Functions 3 and 7 leave the last two arguments off the wire: 0x99 and 3 do not appear.
        // Function 6 sends 0x99, but zeros where the 3 might be expected.
        std::function<int32_t(uint32_t *)> call;
        const char *wire;
        // The joined result is second word * 16384 + first word, a shift of 14 bits and not 16:
        // words 2 and 1 give 16384 + 2 = 16386.
        uint32_t result;
    } cases[] = {
        {"analog data value", [&](uint32_t *r) { return WAmcGetAnalogDataValue(h, 0x21, 0x22, r); },
         "05 04 01 81 01 21 22", 0xBEEF},
        {"raw sample value", [&](uint32_t *r) { return WAmcGetRawSampleValue(h, 0x21, 0x22, r); },
         "05 04 01 81 02 21 22", 0x0102},
        {"function 3 spans both words",
         [&](uint32_t *r) { return WAmcAdvancedFunctions(h, 3, 5, 6, 0x99, 3, r); },
         "05 04 01 81 03 05 06", 16386},
        {"function 7 likewise",
         [&](uint32_t *r) { return WAmcAdvancedFunctions(h, 7, 5, 6, 0, 0, r); },
         "05 04 01 81 07 05 06", 0xFFFFu * 16384u + 0xFFFFu},
        {"function 6 carries p3 and three zeros",
         [&](uint32_t *r) { return WAmcAdvancedFunctions(h, 6, 1, 2, 0x99, 3, r); },
         "05 08 0D 81 06 01 02 99 00 00 00", 0x77},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        mark();
        uint32_t result = 0x5A5A5A5A;
        ASSERT_EQ(c.call(&result), 1);
        EXPECT_EQ(sent_hex(), c.wire);
        EXPECT_EQ(result, c.result);
    }
}

TEST_F(SensorTest, AmcAnswerOneByteShortOrMissingLeavesTheResult) {
    struct Case {
        const char *name;
        uint8_t function;
        // Function 1 needs the echo and two bytes, functions 3 and 7 the echo and four. Each
        // scripted answer stops before that.
        Bytes answer; // empty: no answer
    } cases[] = {
        {"function 1, echo alone", 1, {0x81}},
        {"function 1, one byte of the word", 1, {0x81, 0x02}},
        {"function 3, high word one byte short", 3, {0x81, 0x02, 0x00, 0x01}},
        {"function 7, high word one byte short", 7, {0x81, 0x02, 0x00, 0x01}},
        {"no answer", 1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.answer.empty()) phone->silent = true;
        else phone->script(0x05, 0x81, {{0x05, c.answer}});
        // An earlier case may have left an error stored, so a short answer is checked for leaving
        // that word unchanged, not for zero.
        const uint32_t before = WComGetLastError();
        uint32_t result = 0x5A5A5A5A;
        EXPECT_EQ(WAmcAdvancedFunctions(h, c.function, 1, 2, 0, 0, &result), 0);
        // Unlike the sensor readings, a failed AMC call leaves the caller's result untouched.
        EXPECT_EQ(result, 0x5A5A5A5Au);
        // A mended short answer stores nothing of its own.
        if (!c.answer.empty()) {
            EXPECT_EQ(WComGetLastError(), before);
        }
        phone->silent = false;
    }
    mark();
    EXPECT_EQ(WAmcAdvancedFunctions(h, 1, 1, 2, 0, 0, nullptr), 0);
    EXPECT_EQ(WAmcGetAnalogDataValueEx(h, 1, 2, nullptr), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComWrite, err::null_pointer));
    EXPECT_EQ(sent_hex(), "");
}

TEST_F(SensorTest, ExtendedValueReadsFourWordsAtTheAddressFunction3Gives) {
    // 0x0001 * 16384 + 0x3000 = 0x7000.
    amc().set(3, 9, 8, 0x3000, 0x0001);
    // Sixteen bytes are read, but only the first four words are returned. The 0xAA filler would
    // show if later ones were used.
    phone->state<sim::PhoneMemory>().write(0x7000, {0x01, 0x00, 0x02, 0x80, 0xFF, 0xFF, 0x04, 0x00,
                                                    0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA});
    uint32_t values[4] = {};
    ASSERT_EQ(WAmcGetAnalogDataValueEx(h, 9, 8, values), 1);
    EXPECT_EQ(sent_hex(), "05 04 01 81 03 09 08 | 02 07 05 02 00 70 00 00 10 00");
    EXPECT_EQ(std::vector<uint32_t>(values, values + 4),
              (std::vector<uint32_t>{0x0001, 0x8002, 0xFFFF, 0x0004}));

    phone->override_answer(0x02, 0x02, [](sim::Phone &, const sim::Frame &) {});
    // The address arrives but the read there goes unanswered; the four values must stay as they
    // were.
    uint32_t kept[4] = {7, 7, 7, 7};
    EXPECT_EQ(WAmcGetAnalogDataValueEx(h, 9, 8, kept), 0);
    EXPECT_EQ(std::vector<uint32_t>(kept, kept + 4), std::vector<uint32_t>(4, 7));
}

TEST_F(SensorTest, AdjustmentDataGoesToBlock67) {
    Bytes data(20);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(0xA0 + i);
    ASSERT_EQ(WWriteG74SensorAdjDataToFlash(h, data.data()), 1);
    EXPECT_EQ(eelite().blocks.at(67).version, 2);
    EXPECT_EQ(eelite().blocks.at(67).bytes, data);
    // This writer stores the block and makes no AMC request, unlike the N83 writer below.
    EXPECT_TRUE(amc().requests.empty());

    // The N83 writer has the phone take the data over, and does not mind its silence.
    data[0] = 0x11;
    phone->override_answer(0x05, 0x81, [](sim::Phone &, const sim::Frame &) {});
    mark();
    ASSERT_EQ(WWriteN83SensorAdjDataToFlash(h, data.data()), 1);
    EXPECT_EQ(eelite().blocks.at(67).bytes, data);
    EXPECT_EQ(hex(sent_frames().back()), "05 04 01 81 08 0E 0E");
    // The call sat out the whole time-out for the missing answer and still returned 1.
    EXPECT_GE(elapsed_ms(), 250);

    // The Z9 writer changes bytes 16-19 only and returns the length written.
    ASSERT_EQ(WWriteZ9LightSensorDataToEELite(h, 0x1234, 0xABCD), 4);
    // Built on the block the N83 writer left, so bytes 0-15 must survive. Each value goes in low
    // byte first: 0x1234 becomes 34 12.
    Bytes expected = data;
    expected[16] = 0x34, expected[17] = 0x12, expected[18] = 0xCD, expected[19] = 0xAB;
    EXPECT_EQ(eelite().blocks.at(67).bytes, expected);
    EXPECT_EQ(eelite().blocks.at(67).version, 2);

    // Without a block to change, or when the block write fails, nothing else is sent.
    eelite().blocks.erase(67);
    // With no block 67 there is nothing to merge into, and the call returns 0 instead of the
    // length 4.
    EXPECT_EQ(WWriteZ9LightSensorDataToEELite(h, 1, 2), 0);
    eelite().initialised = false;
    mark();
    EXPECT_EQ(WWriteN83SensorAdjDataToFlash(h, data.data()), 0);
    // The first byte of a frame is its type. With only type 0x14 on the wire, the take-over
    // request of type 0x05 was not sent after the failed write.
    for (const Bytes &f : sent_frames()) EXPECT_EQ(f.at(0), 0x14);
}

} // namespace
} // namespace qvx::testing

/*
 * Runs the library's version, hardware information, identifier and information element calls
 * against a simulated phone and checks what went out and what came back. A test first sets up the
 * phone's state (identity, memory, block stores, peripheral identifiers) or replaces one answer,
 * then makes the call through the handle h. It then compares the result, the output buffers, the
 * last error, the port's time-out or the frames sent since mark(). State, overrides and the
 * time-out outlive a single call, so the tests that loop over rows reset what a row could pass on
 * to the next. Output buffers are filled beforehand with a marker value, so that an untouched byte
 * can be told from one that was written.
 */
#include "sim/services/info/info_model.h"
#include "sim/services/peripherals/camera_model.h"
#include "sim/services/memory/phone_memory.h"
#include "sim/services/stores/block_stores.h"
#include "support/library_test.h"
#include "transport/errors.h"

#include <cstring>
#include <functional>
#include <string>

namespace qvx::testing {
namespace {

// A handle under which no port is open. Calls made with it fail while sending, which stores a
// different error from an answer that doesn't come.
constexpr QvxHandle not_a_port = 0x1234;

class VersionsTest : public PhoneTest {
  protected:
    // Returns a reference into the phone's own state, so an assignment in a test changes what the
    // phone answers from then on.
    sim::info::Identity &identity() { return phone->state<sim::info::Identity>(); }
    sim::PhoneMemory &memory() { return phone->state<sim::PhoneMemory>(); }
    sim::stores::StoreModel &stores() { return phone->state<sim::stores::StoreModel>(); }
    // The next request (type, command) gets this answer instead of the phone's own.
    void answer(uint8_t type, Bytes data) {
        // Copied out before the move below: arguments have no fixed order of evaluation, so
        // reading data[0] inside the call could hit an emptied vector. The data must hold at least
        // the command byte.
        const uint8_t command = data[0];
        phone->script(type, command, {sim::Frame{type, std::move(data)}});
    }
    // The override takes the request and does nothing, so the call under test runs into its
    // time-out. It stays in force until clear_overrides().
    void silence(uint8_t type, uint8_t command) {
        phone->override_answer(type, command, [](sim::Phone &, const sim::Frame &) {});
    }
    // Moves the simulated clock on by 10 ms, so that a request whose call has already returned
    // still reaches the phone before the test looks at it.
    void settle() { phone->clock().advance(sim::from_ms(10)); }
    uint32_t timeout() {
        uint32_t ms = 0;
        WComGetTimeOut(h, &ms);
        return ms;
    }
    // Lays out 16 bytes, the date in 0 to 7 and the time in 8 to 15, without terminators. Shorter
    // text is padded with zeros and longer text is cut: "1.3.04" leaves bytes 6 and 7 zero.
    void put_record(const std::string &date, const std::string &time) {
        Bytes bytes(16, 0);
        std::memcpy(bytes.data(), date.data(), std::min<size_t>(date.size(), 8));
        std::memcpy(bytes.data() + 8, time.data(), std::min<size_t>(time.size(), 8));
        memory().write(memory().software_record, bytes);
    }
};

// The bytes carry no terminating zero; tests that need one append it themselves.
Bytes text_bytes(const std::string &s) { return Bytes(s.begin(), s.end()); }
Bytes join(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Looks only at the first frame of each call. Calls that go on with further requests have those
// checked in their own tests.
TEST_F(VersionsTest, EachQuerySendsItsRequest) {
    identity().hardware_info[5] = 7;
    memory().write_u16(sim::info::chip_word_address, 0x0413);
    char text[64];
    uint8_t bytes[QVX_MOBILE_INFO_SIZE]; // the largest record of the table's calls (33 bytes)
    uint32_t value = 0, count = 0;
    uint16_t a = 0, b = 0, list[20];
    uint8_t selector = 3;
    const uint8_t property[5] = {1, 2, 3, 4, 5};
    struct Row {
        const char *name;
        std::function<int32_t()> call;
        Bytes first_frame; // what went out first
    };
    // The first four rows spell the frame out: type, length, the exclusive or of the two, then the
    // data. For hardware info 5 that is 05, 02, 05 ^ 02 = 07, then 24 05. This pins the header
    // independently of frame(), which the other rows use.
    const Row rows[] = {
        {"hardware info 5", [&] { return WGetHardwareInfo(h, 5, &value); }, {0x05, 0x02, 0x07, 0x24, 0x05}},
        {"gold peek", [&] { return WGetGoldVersion(h, &value); }, {0x02, 0x07, 0x05, 0x02, 0x7C, 0xF0, 0x00, 0x00, 0x02, 0x00}},
        {"element list from 0", [&] { count = 0; return WGetIEList(h, 20, &count, list); }, {0x0E, 0x04, 0x0A, 0x0B, 0x0F, 0x00, 0x00}},
        {"ffs info", [&] { return WGet_FFS_Info(h, &value, bytes, bytes); }, {0x23, 0x01, 0x22, 0x05}},
        {"hardware identification", [&] { return WGetHardwareIdentification(h, &value); }, frame(0x05, {0x21})},
        {"hardware data 1", [&] { return WGetHardwareData(h, 1, &value, bytes); }, frame(0x05, {0x25, 0x01})},
        {"bluetooth id", [&] { return WReadBlueToothID(h, &value); }, frame(0x05, {0x72, 0x04})},
        {"camera id", [&] { return WReadCameraID(h, &value); }, frame(0x05, {0x85, 0x02})},
        {"fm radio id", [&] { return WReadFMRadioID(h, &value); }, frame(0x05, {0x86, 0x02})},
        {"hardware version 9", [&] { return WGetHardwareVersion(h, 9, text); }, frame(0x05, {0x8D, 0x02})},
        {"hardware version 12", [&] { return WGetHardwareVersion(h, 12, text); }, frame(0x05, {0x82, 0x0C})},
        {"software version 1", [&] { return WGetSoftwareVersion(h, 1, text); }, frame(0x0E, {0x03})},
        {"software version 4", [&] { return WGetSoftwareVersion(h, 4, text); }, frame(0x0E, {0x08})},
        {"software version 7", [&] { return WGetSoftwareVersion(h, 7, text); }, frame(0x05, {0x83, 0x02})},
        {"pci version", [&] { return WGetPciVersion(h, 3, text); }, frame(0x0E, {0x10, 0x03})},
        {"sw version", [&] { return WReadSWVersion(h, text); }, frame(0x05, {0x3B})},
        {"d27x sw version", [&] { return WReadD27XSWVersion(h, text); }, frame(0x0E, {0x08})},
        {"d27x mobile information", [&] { return WGetD27XMobileInformation(h, bytes); }, frame(0x0E, {0x03})},
        {"label", [&] { return WReadIntSWVersionLabel(h, text); }, frame(0x05, {0x95})},
        {"get properties", [&] { return WGet_HW_Properties(h, &selector, bytes); }, frame(0x05, {0x28, 0x03})},
        {"set properties", [&] { return WSet_HW_Properties(h, &selector, property); }, frame(0x05, {0x29, 0x03, 1, 2, 3, 4, 5})},
        {"battery id", [&] { return WReadBatteryID(h, bytes); }, frame(0x05, {0x88, 0x02})},
        {"battery pin", [&] { return WGetBatteryPinStatus(h, &value); }, frame(0x05, {0x88, 0x03})},
        {"bler reset", [&] { return WResetGprsBLERCounter(h); }, frame(0x05, {0x70})},
        {"bler counter", [&] { return WGetGprsBLERCounter(h, &a, &b); }, frame(0x05, {0x71})},
        {"single element", [&] { a = 0x0102; return WGetSingleIE(h, &a); }, frame(0x0E, {0x0B, 0x00, 0x02, 0x01})},
        {"boot pin", [&] { return WRequestBootPINSetting(h, &value, nullptr); }, frame(0x0E, {0x0C, 0x00})},
    };
    for (const Row &row : rows) {
        // Set again for each row, because the property and flash file system calls leave the port
        // at 100 ms.
        WComSetTimeOut(h, 250);
        mark();
        // The result is ignored on purpose: the phone isn't set up to satisfy every row, and the
        // request is what counts here.
        row.call();
        settle();
        const auto frames = sent_frames();
        // Has to be an ASSERT, since frames[0] below must not be read from an empty list.
        ASSERT_FALSE(frames.empty()) << row.name;
        EXPECT_EQ(hex(frames[0]), hex(row.first_frame)) << row.name;
    }
}

TEST_F(VersionsTest, HardwareInfoAndDataAnswersAndTheirErrorPairs) {
    struct Row {
        const char *name;
        Bytes answer; // empty: silence
        int32_t result;
        uint32_t output;
        uint32_t error;
    };
    // A good answer has exactly three bytes: command, selector, value. A value of 0 is how the
    // phone says unsupported, so it fails with an error of its own rather than returning 0 as a
    // value.
    const Row info_rows[] = {
        {"value", {0x24, 0x05, 0x07}, 1, 7, 0},
        {"unsupported", {0x24, 0x05, 0x00}, 0, 0, error_word(fid::WGetHardwareInfo, err::unsupported_hw_info)},
        {"other selector", {0x24, 0x06, 0x07}, 0, 0, error_word(fid::WGetHardwareInfo, err::unexpected_response)},
        {"short", {0x24, 0x05}, 0, 0, error_word(fid::WGetHardwareInfo, err::unexpected_length)},
        {"long", {0x24, 0x05, 0x07, 0x00}, 0, 0, error_word(fid::WGetHardwareInfo, err::unexpected_length)},
        {"silence", {}, 0, 0, error_word(fid::WGetHardwareInfo, err::level1_bad_response)},
    };
    for (const Row &row : info_rows) {
        // Drops the previous row's silence, which would otherwise swallow this row's request as
        // well.
        phone->clear_overrides();
        if (row.answer.empty()) silence(0x05, 0x24);
        else answer(0x05, row.answer);
        // A successful call is expected to show error 0, so the error of the row before has to be
        // wiped first.
        set_error(0, 0);
        // Starts at 99 so the failing rows prove that the call writes 0 to the output and doesn't
        // just leave it alone.
        uint32_t value = 99;
        EXPECT_EQ(WGetHardwareInfo(h, 5, &value), row.result) << row.name;
        EXPECT_EQ(value, row.output) << row.name;
        EXPECT_EQ(WComGetLastError(), row.error) << row.name;
    }
    phone->clear_overrides();
    uint32_t value = 99;
    // A failed send and a missing answer both return 0 and clear the value; only the stored error
    // tells them apart.
    EXPECT_EQ(WGetHardwareInfo(not_a_port, 5, &value), 0);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WGetHardwareInfo, err::level1_send_failed));

    // The length comes from the size of the answer less command and selector: 5 bytes give 3.
    // Nothing behind the selector means unsupported. The upper limit is 31 bytes, 29 of them data,
    // so a full frame of 32 is refused.
    const Row data_rows[] = {
        {"three bytes", {0x25, 0x01, 0xA1, 0xA2, 0xA3}, 1, 3, 0},
        {"unsupported", {0x25, 0x01}, 0, 0, error_word(fid::WGetHardwareData, err::unsupported_hw_info)},
        {"one byte", {0x25}, 0, 0, error_word(fid::WGetHardwareData, err::unexpected_length)},
        {"full frame", join({0x25, 0x01}, Bytes(30, 0x11)), 0, 0, error_word(fid::WGetHardwareData, err::unexpected_length)},
        {"largest", join({0x25, 0x01}, Bytes(29, 0x11)), 1, 29, 0},
        {"silence", {}, 0, 0, error_word(fid::WGetHardwareData, err::level1_bad_response)},
    };
    for (const Row &row : data_rows) {
        phone->clear_overrides();
        if (row.answer.empty()) silence(0x05, 0x25);
        else answer(0x05, row.answer);
        set_error(0, 0);
        uint32_t length = 99;
        // One byte more than the call may fill; the marker in it shows a write past the end.
        uint8_t data[QVX_HARDWARE_DATA_SIZE + 1];
        std::memset(data, 0xEE, sizeof data);
        EXPECT_EQ(WGetHardwareData(h, 1, &length, data), row.result) << row.name;
        EXPECT_EQ(length, row.output) << row.name;
        EXPECT_EQ(WComGetLastError(), row.error) << row.name;
        EXPECT_EQ(data[QVX_HARDWARE_DATA_SIZE], 0xEE) << row.name;
        // Guarded because the silence row has an empty answer, and begin() + 2 would point outside
        // it.
        if (row.result) {
            EXPECT_EQ(Bytes(data, data + length), Bytes(row.answer.begin() + 2, row.answer.end())) << row.name;
        }
    }
    phone->clear_overrides();
    uint32_t length = 99;
    uint8_t data[32];
    EXPECT_EQ(WGetHardwareData(not_a_port, 1, &length, data), 0);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WGetHardwareData, err::level1_send_failed));
}

// The chip word decides the version: 0x0413 gives 11 and 0x0416 gives 12. A word that isn't
// recognised fails and leaves the output as it was, unlike WGetHardwareInfo, which clears it.
TEST_F(VersionsTest, GoldVersionFromTheChipWordOrTheHardwareData) {
    uint32_t version = 99;
    memory().write_u16(sim::info::chip_word_address, 0x0413);
    EXPECT_EQ(WGetGoldVersion(h, &version), 1);
    EXPECT_EQ(version, 11u);
    memory().write_u16(sim::info::chip_word_address, 0x0102);
    version = 99;
    EXPECT_EQ(WGetGoldVersion(h, &version), 0);
    EXPECT_EQ(version, 99u);

    // Memory unreadable: the first two bytes of hardware data 1.
    silence(0x02, 0x02);
    // The two bytes are read low byte first, 0x16 and 0x04 making 0x0416; the third byte plays no
    // part.
    identity().hardware_data[1] = {0x16, 0x04, 0x00};
    mark();
    EXPECT_EQ(WGetGoldVersion(h, &version), 1);
    EXPECT_EQ(version, 12u);
    // The failed memory read went out earlier, so the fallback request is the last frame, not the
    // first.
    EXPECT_EQ(hex(sent_frames().back()), hex(frame(0x05, {0x25, 0x01})));
    // ... of which one byte is not a word.
    identity().hardware_data[1] = {0x16};
    version = 99;
    EXPECT_EQ(WGetGoldVersion(h, &version), 0);
    EXPECT_EQ(version, 99u);
}

TEST_F(VersionsTest, VersionTextsBySelector) {
    identity().hardware_info = {{1, 3}, {2, 5}, {4, 0}, {5, 7}, {6, 1}};
    // With the top bit set the number must come out signed: 0x80000001 is expected as
    // "-2147483647", and the radio identifier 0xFFFFFFFE below as "-2".
    identity().hardware_version_9 = 0x80000001;
    identity().hardware_version_12 = text_bytes("B2.1");
    identity().battery_id = {'L', 'I', '-', 'I', 'O', 'N', '0', '7'};
    identity().software_version_1 = 47;
    identity().build_date = "01.03.04";
    identity().build_time = "12:00:00";
    // Keys are the selector less 5: software version 5 reads entry 0 and version 15 reads entry
    // 10.
    identity().software_versions = {{0, "SW 04.72"}, {10, "LAST"}};
    phone->state<sim::CameraModel>().identifier = 0x7690;
    phone->state<sim::info::PeripheralIdentifiers>().fm_radio = 0xFFFFFFFE;
    struct Row {
        bool hardware;
        uint8_t selector;
        int32_t result;
        std::string text;
    };
    // Selectors with result 0 have no version behind them. A zero is still a valid text: hardware
    // 4 gives "0" with result 1. Hardware 14 is the camera identifier in decimal, 0x7690 being
    // 30352.
    const Row rows[] = {
        {true, 1, 1, "3"},     {true, 4, 1, "0"},  {true, 5, 1, "7"},   {true, 9, 1, "-2147483647"},
        {true, 12, 1, "B2.1"}, {true, 13, 1, "LI-ION07"}, {true, 14, 1, "30352"}, {true, 15, 1, "-2"},
        {true, 2, 0, ""},      {true, 3, 0, ""},   {true, 8, 0, ""},    {true, 10, 0, ""},
        {true, 11, 0, ""},     {true, 16, 0, ""},
        {false, 1, 1, "47"},   {false, 2, 1, "5"},  {false, 4, 1, "01.03.04, 12:00:00"},
        {false, 5, 1, "SW 04.72"}, {false, 15, 1, "LAST"}, {false, 0, 0, ""}, {false, 16, 0, ""},
    };
    for (const Row &row : rows) {
        char text[64];
        std::memset(text, 'x', sizeof text);
        mark();
        const int32_t result = row.hardware ? WGetHardwareVersion(h, row.selector, text)
                                            : WGetSoftwareVersion(h, row.selector, text);
        const std::string name = std::string(row.hardware ? "hardware " : "software ") + std::to_string(row.selector);
        EXPECT_EQ(result, row.result) << name;
        const std::string &expected = row.text;
        EXPECT_EQ(std::string(text), expected) << name;
        // The first 32 bytes are compared, not just the text, because the call pads with zeros to
        // that size. A refused selector gives 32 zeros, so callers need a buffer of at least 32
        // bytes either way.
        EXPECT_EQ(std::string(text, 32), expected + std::string(32 - expected.size(), '\0')) << name;
        // An unknown selector must be refused before anything is sent; settle() gives a stray
        // request time to show up.
        if (!row.result) {
            settle();
            EXPECT_EQ(sent(), Bytes{}) << name;
        }
    }
}

// Texts that come from the hardware info request report answer errors under WGetHardwareInfo's id.
// A failed send keeps the error that WComWrite stored, where a direct WGetHardwareInfo call
// replaces it with level1_send_failed.
TEST_F(VersionsTest, VersionRowsOfTheHardwareInfoRequestStoreNoSendError) {
    char text[32];
    EXPECT_EQ(WGetHardwareVersion(not_a_port, 1, text), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComWrite, err::write_failed));
    // Selector 2 comes back, which isn't the one software version 3 asked for.
    answer(0x05, {0x24, 0x02, 0x01});
    EXPECT_EQ(WGetSoftwareVersion(h, 3, text), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WGetHardwareInfo, err::unexpected_response));
    answer(0x05, {0x24, 0x01});
    EXPECT_EQ(WGetHardwareVersion(h, 1, text), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WGetHardwareInfo, err::unexpected_length));
}

// Whether a second frame is read depends on the size of the first: 2 bytes of command and selector
// plus 30 of text fill all 32, so more must follow. The second frame is text from its first byte
// on.
TEST_F(VersionsTest, SoftwareVersionContinuesInTheNextFrame) {
    // A full answer (30 text bytes) followed by a frame of 5 bytes: 35 characters.
    const std::string first(30, 'A');
    identity().software_versions[2] = first + "BCDEF";
    char text[QVX_LONG_VERSION_TEXT_SIZE];
    std::memset(text, 'x', sizeof text);
    ASSERT_EQ(WGetSoftwareVersion(h, 7, text), 1);
    EXPECT_EQ(std::string(text), first + "BCDEF");

    // The longest: 30 and a full second frame, 62 characters and the zero.
    identity().software_versions[2] = std::string(30, 'A') + std::string(32, 'B');
    std::memset(text, 'x', sizeof text);
    ASSERT_EQ(WGetSoftwareVersion(h, 7, text), 1);
    EXPECT_EQ(std::string(text), identity().software_versions[2]);
    // The characters take 0 to 61 and the zero takes 62, so 63 must keep its marker.
    EXPECT_EQ(text[63], 'x');

    // An answer of 31 bytes is whole.
    identity().software_versions[2] = std::string(29, 'C');
    // 2 + 29 = 31 bytes, one short of full. Waiting for a second frame here would run into the
    // time-out.
    ASSERT_EQ(WGetSoftwareVersion(h, 7, text), 1);
    EXPECT_EQ(std::string(text), std::string(29, 'C'));
    // The selector must come back.
    answer(0x05, {0x83, 0x03, 'X'});
    // Version 7 asks for entry 7 - 5 = 2, while the answer names 3.
    EXPECT_EQ(WGetSoftwareVersion(h, 7, text), 0);
}

TEST_F(VersionsTest, BuildDateTexts) {
    struct Row {
        std::string date, time, record_text, information_text;
    };
    // Fields have a fixed width of 8, so a short date keeps its zeros in the middle of the text: 6
    // + 8 + 7 + 8 = 29 characters. The expected strings are built with an explicit length because
    // the constructor would otherwise stop at the first zero.
    const Row rows[] = {
        {"01.03.04", "12:00:00", "Date: 01.03.04 Time: 12:00:00", "01.03.04, 12:00:00"},
        {"1.3.04", "12:00", std::string("Date: 1.3.04\0\0 Time: 12:00\0\0\0", 29), std::string("1.3.04\0\0, 12:00", 15)},
    };
    for (const Row &row : rows) {
        // The same date and time go into the memory record and into the identity, because
        // WReadSWVersion takes them from memory and the other two calls ask for them with a
        // request.
        put_record(row.date, row.time);
        identity().build_date = row.date;
        identity().build_time = row.time;
        char text[QVX_SW_DATE_TEXT_SIZE + 2];
        std::memset(text, 'x', sizeof text);
        ASSERT_EQ(WReadSWVersion(h, text), 1) << row.date;
        // Compares 30 bytes by length, as a comparison of C strings would end at the padding
        // inside the date.
        EXPECT_EQ(std::string(text, 30), row.record_text + '\0') << row.date;
        EXPECT_EQ(text[30], 'x');
        std::memset(text, 'x', sizeof text);
        ASSERT_EQ(WReadD27XSWVersion(h, text), 1) << row.date;
        EXPECT_EQ(std::string(text, 30), row.record_text + '\0') << row.date;
        char version[32];
        ASSERT_EQ(WGetSoftwareVersion(h, 4, version), 1);
        EXPECT_EQ(std::string(version, 32), row.information_text + std::string(32 - row.information_text.size(), '\0'));
    }
}

// Each answer lacks just its last required byte, so a length check that is off by one would let it
// through.
TEST_F(VersionsTest, AnswersOneByteShortAreNotDecoded) {
    char text[64];
    std::memset(text, 'x', sizeof text);
    uint8_t info[QVX_MOBILE_INFO_SIZE];
    std::memset(info, 0xEE, sizeof info);
    struct Row {
        const char *name;
        uint8_t type;
        Bytes answer;
        std::function<int32_t()> call;
    };
    // The date and time answer needs 1 + 16 bytes and gets 16. The 0x3B answer needs the command
    // and a four-byte record address and gets only three address bytes; decoding it would send the
    // next read to a wrong place.
    const Row rows[] = {
        {"software version 1", 0x0E, {0x03}, [&] { return WGetSoftwareVersion(h, 1, text); }},
        {"software version 4", 0x0E, join({0x08}, Bytes(15, '1')), [&] { return WGetSoftwareVersion(h, 4, text); }},
        {"d27x sw version", 0x0E, join({0x08}, Bytes(15, '1')), [&] { return WReadD27XSWVersion(h, text); }},
        {"sw version", 0x05, {0x3B, 0x00, 0x01, 0x10}, [&] { return WReadSWVersion(h, text); }},
        {"mobile information", 0x05, {0x3B, 0x00, 0x01, 0x10}, [&] { return WGetMobileInformation(h, info); }},
        {"d27x mobile information", 0x0E, {0x03}, [&] { return WGetD27XMobileInformation(h, info); }},
        {"pci", 0x0E, {0x10}, [&] { return WGetPciVersion(h, 0, text); }},
        {"label", 0x05, {0x95}, [&] { return WReadIntSWVersionLabel(h, text); }},
    };
    for (const Row &row : rows) {
        answer(row.type, row.answer);
        mark();
        EXPECT_EQ(row.call(), 0) << row.name;
        settle();
        EXPECT_EQ(sent_frames().size(), 1u) << row.name; // nothing read behind the answer
    }
    // Both mobile information calls failed above, and neither may have written to the caller's
    // record.
    EXPECT_EQ(info[0], 0xEE);
}

// Both texts fill a 32-byte answer, as 2 + 30 and 1 + 31, so there is no room for a terminator and
// the call has to add it.
TEST_F(VersionsTest, PciVersionAndLabelAreTerminated) {
    identity().pci_versions[3] = std::string(30, 'P');
    identity().version_label = std::string(31, 'L');
    char text[QVX_PCI_TEXT_SIZE + 1];
    std::memset(text, 'x', sizeof text);
    ASSERT_EQ(WGetPciVersion(h, 3, text), 1);
    EXPECT_EQ(std::string(text), std::string(30, 'P'));
    std::memset(text, 'x', sizeof text);
    ASSERT_EQ(WReadIntSWVersionLabel(h, text), 1);
    EXPECT_EQ(std::string(text), std::string(31, 'L'));
    EXPECT_EQ(text[32], 'x');

    // The answer names 4 where 3 was asked for. The text is emptied on this failure, and all three
    // errors below are stored under WGetHardwareInfo's id, not under one of WGetPciVersion.
    answer(0x0E, {0x10, 0x04, 'P'});
    EXPECT_EQ(WGetPciVersion(h, 3, text), 0);
    EXPECT_EQ(text[0], '\0');
    EXPECT_EQ(WComGetLastError(), error_word(fid::WGetHardwareInfo, err::unexpected_response));
    silence(0x0E, 0x10);
    EXPECT_EQ(WGetPciVersion(h, 3, text), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WGetHardwareInfo, err::level1_bad_response));
    EXPECT_EQ(WGetPciVersion(not_a_port, 3, text), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WGetHardwareInfo, err::level1_send_failed));
}

TEST_F(VersionsTest, MobileInformationFromTheRecordOrThreeRequests) {
    const uint32_t rec = memory().software_record;
    // Offset 80 becomes byte 0 of the result, 96 to 111 become 1 to 16, and 112 to 127 become 17
    // to 32. The 15 bytes between the first two fields are read but not handed out.
    memory().write(rec + 80, 0x03);
    memory().write(rec + 96, join(text_bytes("EU-FR-EFR 07"), Bytes(4, 0)));
    memory().write(rec + 112, text_bytes("SIXTEEN CHARS...")); // a full field, no terminator
    uint8_t info[QVX_MOBILE_INFO_SIZE + 1];
    std::memset(info, 0xEE, sizeof info);
    mark();
    ASSERT_EQ(WGetMobileInformation(h, info), 1);
    EXPECT_EQ(info[0], 0x03);
    EXPECT_EQ(Bytes(info + 1, info + 17), join(text_bytes("EU-FR-EFR 07"), Bytes(4, 0)));
    // A full field has no zero behind it, so a caller must not treat these 16 bytes as a C string.
    EXPECT_EQ(Bytes(info + 17, info + 33), text_bytes("SIXTEEN CHARS..."));
    EXPECT_EQ(info[33], 0xEE);
    // One read for the three fields: offsets 80 to 127.
    const auto frames = sent_frames();
    // The first frame asks for the record's address, and the other two fetch the 48 bytes. The
    // second asks for 0x1F = 31 bytes at the record plus 80, which leaves 17 for the third.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(hex(frames[1]), hex(frame(0x02, {0x02, 0x50, 0x01, 0x10, 0x00, 0x1F, 0x00})));

    identity().software_version_1 = 9;
    identity().info_text_9 = "S1";
    identity().info_text_7 = std::string(20, 'Q'); // more than the field takes
    std::memset(info, 0xEE, sizeof info);
    ASSERT_EQ(WGetD27XMobileInformation(h, info), 1);
    EXPECT_EQ(info[0], 9);
    // Text shorter than its field is padded with zeros, 2 + 14 here; the 20 characters of the next
    // field are cut to 16 so that they can't run past the record.
    EXPECT_EQ(Bytes(info + 1, info + 17), join(text_bytes("S1"), Bytes(14, 0)));
    EXPECT_EQ(Bytes(info + 17, info + 33), Bytes(16, 'Q'));
    EXPECT_EQ(info[33], 0xEE);
}

// Camera and radio calls replace the port's time-out with a longer one while they wait and put the
// old value back, whether the answer comes or not.
TEST_F(VersionsTest, PeripheralIdentifiersWaitTheirOwnTime) {
    auto &ids = phone->state<sim::info::PeripheralIdentifiers>();
    auto &camera = phone->state<sim::CameraModel>();
    camera.identifier = 0x12345678;
    ids.fm_radio = 0x00001002;
    // The delay pointer leads to the simulator's own setting for that part. taken_ms lies 50 ms
    // inside the call's limit and refused_ms 50 ms beyond it, while wait_ms is the limit itself.
    struct Row {
        const char *name;
        int32_t (*call)(QvxHandle, uint32_t *);
        sim::Time *delay;
        int64_t taken_ms, refused_ms, wait_ms;
        uint32_t id;
    };
    const Row rows[] = {
        {"camera", WReadCameraID, &camera.identifier_delay, 2950, 3050, 3000, 0x12345678},
        {"fm radio", WReadFMRadioID, &ids.fm_radio_delay, 950, 1050, 1000, 0x00001002},
    };
    for (const Row &row : rows) {
        *row.delay = sim::from_ms(row.taken_ms);
        uint32_t id = 7;
        EXPECT_EQ(row.call(h, &id), 1) << row.name;
        EXPECT_EQ(id, row.id) << row.name;
        EXPECT_EQ(timeout(), 250u) << row.name;

        *row.delay = sim::from_ms(row.refused_ms);
        id = 7;
        mark();
        EXPECT_EQ(row.call(h, &id), 0) << row.name;
        // A missed answer leaves the identifier untouched, so only the result tells the caller
        // that it is stale.
        EXPECT_EQ(id, 7u) << row.name;
        EXPECT_EQ(elapsed_ms(), row.wait_ms) << row.name;
        EXPECT_EQ(timeout(), 250u) << row.name;
        phone->clock().advance(sim::from_ms(200)); // the late answer goes by
        // The answer arrives 50 ms after the call gave up and stays queued at the port. It is read
        // away here under a short time-out, or the next row's call would take it for its own
        // answer.
        WComSetTimeOut(h, 20);
        uint8_t t, n, d[32];
        while (WComRead(h, &t, &n, d)) {
        }
        // The next row expects to find 250 ms after its call, so the short value must not remain.
        WComSetTimeOut(h, 250);
    }

    // Bluetooth under the port's own time-out; bytes 2-3 only, and only a 4-byte answer.
    answer(0x05, {0x72, 0x04, 0x21, 0x4A});
    uint32_t id = 7;
    // The low byte comes first: 0x21, 0x4A make 0x4A21. The refusals below must leave that value
    // standing, which the last check of the test relies on.
    EXPECT_EQ(WReadBlueToothID(h, &id), 1);
    EXPECT_EQ(id, 0x4A21u);
    answer(0x05, {0x72, 0x04, 0x21, 0x4A, 0x00});
    EXPECT_EQ(WReadBlueToothID(h, &id), 0);
    answer(0x05, {0x72, 0x05, 0x21, 0x4A});
    EXPECT_EQ(WReadBlueToothID(h, &id), 0);
    answer(0x05, {0x85, 0x02, 1, 2, 3});
    EXPECT_EQ(WReadCameraID(h, &id), 0);
    EXPECT_EQ(id, 0x4A21u);
}

// Unlike the camera and radio calls, these set the port to 100 ms and don't restore it, on success
// or failure. A caller who needs another time-out must set it again afterwards.
TEST_F(VersionsTest, PropertiesAndFlashFileSystemLeaveTheShortTimeOut) {
    identity().hw_properties[3] = {1, 2, 3, 4, 5};
    uint8_t selector = 3, out[QVX_HW_PROPERTIES_SIZE];
    ASSERT_EQ(WGet_HW_Properties(h, &selector, out), 1);
    EXPECT_EQ(Bytes(out, out + 5), (Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(timeout(), 100u);
    WComSetTimeOut(h, 250);
    silence(0x05, 0x28);
    mark();
    EXPECT_EQ(WGet_HW_Properties(h, &selector, out), 0);
    EXPECT_EQ(elapsed_ms(), 100);
    EXPECT_EQ(timeout(), 100u);

    const uint8_t value[5] = {9, 8, 7, 6, 5};
    WComSetTimeOut(h, 250);
    ASSERT_EQ(WSet_HW_Properties(h, &selector, value), 1);
    // The phone may not have taken the request when the call returns, so its state is only looked
    // at after the clock has moved.
    settle();
    EXPECT_EQ(identity().hw_properties[3], (std::array<uint8_t, 5>{9, 8, 7, 6, 5}));
}

// The result says whether a comparison could be made, and same says how it went. A mismatch is
// therefore a success with same 0, while a failure leaves same at its old value.
TEST_F(VersionsTest, FlashFileSystemIdentityAgainstBlock219) {
    const Bytes identity_bytes{0x46, 0x46, 0x53, 0x32, 0x00, 0x1C, 0x04, 0x07};
    struct Row {
        const char *name;
        Bytes block;          // empty: no block
        Bytes answer;         // empty: silence
        int32_t result;
        uint32_t same;
    };
    // The identity has 8 bytes and follows two leading bytes in the answer. Fewer bytes on either
    // side count as different, not as an error, but a block of 9 is refused because it is longer
    // than the stored buffer takes.
    const Row rows[] = {
        {"same", identity_bytes, join({0x05, 0x00}, identity_bytes), 1, 1},
        {"changed", identity_bytes, join({0x05, 0x00}, Bytes(8, 0x11)), 1, 0},
        {"answer short of the identity", identity_bytes, join({0x05, 0x00}, Bytes(identity_bytes.begin(), identity_bytes.begin() + 7)), 1, 0},
        {"block of 4", Bytes(identity_bytes.begin(), identity_bytes.begin() + 4), join({0x05, 0x00}, identity_bytes), 1, 0},
        {"block of 9", join(identity_bytes, {0x00}), join({0x05, 0x00}, identity_bytes), 0, 77},
        {"no block", {}, join({0x05, 0x00}, identity_bytes), 0, 77},
        {"answer of one byte", identity_bytes, {0x05}, 0, 77},
        {"silence", identity_bytes, {}, 0, 77},
    };
    for (const Row &row : rows) {
        // Without this the "no block" row would still find the block of the row before it.
        stores().eelite.blocks.clear();
        if (!row.block.empty()) stores().eelite.put(219, 1, row.block);
        phone->clear_overrides();
        if (row.answer.empty()) silence(0x23, 0x05);
        else answer(0x23, row.answer);
        WComSetTimeOut(h, 250);
        uint32_t same = 77;
        uint8_t stored[QVX_FFS_STORED_SIZE + 1], current[QVX_FFS_CURRENT_SIZE];
        std::memset(stored, 0xEE, sizeof stored);
        std::memset(current, 0xEE, sizeof current);
        EXPECT_EQ(WGet_FFS_Info(h, &same, stored, current), row.result) << row.name;
        EXPECT_EQ(same, row.same) << row.name;
        // Holds for each row, including those that fail for want of a usable block.
        EXPECT_EQ(timeout(), 100u) << row.name;
        EXPECT_EQ(stored[QVX_FFS_STORED_SIZE], 0xEE) << row.name;
        if (row.result) {
            EXPECT_EQ(Bytes(stored, stored + row.block.size()), row.block) << row.name;
            EXPECT_EQ(Bytes(current, current + row.answer.size() - 2), Bytes(row.answer.begin() + 2, row.answer.end())) << row.name;
        } else {
            // The phone is asked first, yet its identity is handed out only once the block has
            // proved usable: the buffer stays untouched even where the answer itself was good.
            EXPECT_EQ(current[0], 0xEE) << row.name;
        }
    }
}

TEST_F(VersionsTest, BatteryCountersAndBootPin) {
    identity().battery_pin_status = 0x0102;
    identity().bler_first = 12;
    identity().bler_second = 1380;
    identity().boot_pin_status = 2;
    uint32_t status = 0;
    ASSERT_EQ(WGetBatteryPinStatus(h, &status), 1);
    EXPECT_EQ(status, 0x0102u);
    uint16_t first = 0, second = 0;
    ASSERT_EQ(WGetGprsBLERCounter(h, &first, &second), 1);
    EXPECT_EQ(first, 12);
    EXPECT_EQ(second, 1380);
    ASSERT_EQ(WResetGprsBLERCounter(h), 1);
    EXPECT_EQ(identity().bler_resets, 1);
    // The two counters need 1 + 2 + 2 = 5 bytes; this answer breaks off in the middle of the
    // second.
    answer(0x05, {0x71, 1, 0, 2});
    EXPECT_EQ(WGetGprsBLERCounter(h, &first, &second), 0);

    uint8_t pin[16];
    for (int i = 0; i < 16; ++i) pin[i] = static_cast<uint8_t>('0' + i % 10);
    ASSERT_EQ(WRequestBootPINSetting(h, &status, pin), 1);
    EXPECT_EQ(status, 2u);
    // With a PIN the request has 19 bytes, 3 more than the 16 digits. The request table above
    // shows the form for a null PIN, which is 2 bytes long.
    EXPECT_EQ(identity().boot_pin_requests.back().size(), 19u);

    // Seven bytes follow the selector where the identifier has eight, and nothing of them may be
    // copied.
    answer(0x05, {0x88, 0x02, 1, 2, 3, 4, 5, 6, 7});
    uint8_t id[QVX_BATTERY_ID_SIZE] = {};
    EXPECT_EQ(WReadBatteryID(h, id), 0);
    EXPECT_EQ(id[0], 0);
}

TEST_F(VersionsTest, InformationElementLists) {
    auto &elements = identity().information_elements;
    // Entries are numbered 0x101 to 0x112, 18 in all. That is more than the 15 that fit in one
    // answer, 2 + 15 * 2 = 32 bytes, so a second request is needed for the last 3.
    for (uint16_t i = 1; i <= 18; ++i) elements.push_back({static_cast<uint16_t>(0x100 + i), i});

    uint16_t list[21];
    std::memset(list, 0xEE, sizeof list);
    uint32_t count = 0;
    mark();
    ASSERT_EQ(WGetIEList(h, 20, &count, list), 1);
    EXPECT_EQ(count, 18u);
    EXPECT_EQ(list[0], 0x101);
    EXPECT_EQ(list[17], 0x112);
    EXPECT_EQ(list[18], 0xEEEE);
    // The repeated request carries the same start.
    EXPECT_EQ(sent_hex(), hex(frame(0x0E, {0x0B, 0x0F, 0, 0})) + " | " + hex(frame(0x0E, {0x0B, 0x0F, 0, 0})));

    // Capacity 10: full after the first answer, and a second call continues behind entry 10.
    identity().list_start.reset();
    // The count is input as well as output. At 0 the list starts from the beginning; otherwise the
    // request starts behind the last entry held. The second call below goes in with 10, so it
    // sends list[9] = 0x10A, low byte first, then fills the list from index 0 again and returns 8.
    count = 0;
    ASSERT_EQ(WGetIEList(h, 10, &count, list), 1);
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(list[9], 0x10A);
    mark();
    ASSERT_EQ(WGetIEList(h, 10, &count, list), 1);
    EXPECT_EQ(sent_hex(), hex(frame(0x0E, {0x0B, 0x0F, 0x0A, 0x01})));
    EXPECT_EQ(count, 8u);
    EXPECT_EQ(list[0], 0x10B);
    EXPECT_EQ(list[7], 0x112);

    // Refused before sending: a count above the capacity, no list, a capacity below 2.
    mark();
    count = 11;
    EXPECT_EQ(WGetIEList(h, 10, &count, list), 0);
    count = 0;
    EXPECT_EQ(WGetIEList(h, 10, &count, nullptr), 0);
    EXPECT_EQ(WGetIEList(h, 1, &count, list), 0);
    settle();
    EXPECT_EQ(sent(), Bytes{});

    // An answer promising 15 with no entry inside it ends the call.
    phone->override_answer(0x0E, 0x0B, [](sim::Phone &p, const sim::Frame &) { p.reply(0x0E, {0x0B, 15}); });
    count = 0;
    mark();
    EXPECT_EQ(WGetIEList(h, 20, &count, list), 0);
    // Going by the promised number instead of the entries received would repeat the request for as
    // long as the phone gave this answer.
    EXPECT_EQ(sent_frames().size(), 1u);
    // A half entry at the end is not taken.
    phone->clear_overrides();
    // Three bytes follow the number: 0x01, 0x02 make the entry 0x0201, and the lone 0x03 is
    // dropped, although the answer announced 2 entries.
    answer(0x0E, {0x0B, 2, 0x01, 0x02, 0x03});
    count = 0;
    ASSERT_EQ(WGetIEList(h, 20, &count, list), 1);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(list[0], 0x0201);
}

// The variable carries the element's number in and its value out, so it must be set again before
// each call. An unknown element is a success with value 0 and can't be told from an element that
// really holds 0.
TEST_F(VersionsTest, SingleInformationElement) {
    identity().information_elements = {{0x0010, 0xBEEF}};
    uint16_t value = 0x0010;
    ASSERT_EQ(WGetSingleIE(h, &value), 1);
    EXPECT_EQ(value, 0xBEEF);
    value = 0x0011;
    ASSERT_EQ(WGetSingleIE(h, &value), 1);
    EXPECT_EQ(value, 0);
    // Half a value fails and clears the variable, whereas the bare command byte further down fails
    // and leaves the element's number in it. The result has to be checked before the variable is
    // used.
    answer(0x0E, {0x0B, 0x01, 0xEF});
    value = 0x0010;
    EXPECT_EQ(WGetSingleIE(h, &value), 0);
    EXPECT_EQ(value, 0);
    answer(0x0E, {0x0B});
    value = 0x0010;
    EXPECT_EQ(WGetSingleIE(h, &value), 0);
    EXPECT_EQ(value, 0x0010);
}

// At 200 bytes the block is far larger than a frame, so it has to be put together from several
// answers. Each byte equals its own index, which stays unique below 256, so a lost, repeated or
// swapped part shows up.
TEST_F(VersionsTest, CustomerInformationBlockWhole) {
    Bytes block(200);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i);
    stores().eefull.put(5415, 2, block);
    // One byte longer than the block, to catch a last part that is copied at full frame size.
    Bytes buffer(201, 0xEE);
    ASSERT_EQ(WReadCInfoFromEEFULL(h, buffer.data()), 1);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 200), block);
    EXPECT_EQ(buffer[200], 0xEE);
}

} // namespace
} // namespace qvx::testing

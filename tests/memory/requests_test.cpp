/*
 * Checks the library's memory and EEPROM calls against a simulated phone: the exact bytes a
 * request puts on the line, the calls refused for a null pointer, and one EEPROM round trip.
 * mark() starts a fresh record of sent bytes, a call goes out, settle() lets simulated time pass,
 * and only then is sent() compared. The pattern from counting() feeds both the block writes and
 * the values expected back.
 */
#include "sim/services/memory/app_data.h"
#include "support/library_test.h"
#include "transport/errors.h"

#include <functional>

namespace qvx::testing {
namespace {

class MemoryRequestTest : public PhoneTest {
  protected:
    void settle() { phone->clock().advance(sim::from_ms(10)); }
};

// Values run from 1 to n, so a byte's value tells its place and none equals the 0 of an untouched
// byte, as long as n stays below 256.
Bytes counting(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i + 1);
    return b;
}

Bytes join(Bytes head, const Bytes &tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST_F(MemoryRequestTest, RequestsCarryTheirFieldsAndCutCountsToAFrame) {
    static const Bytes data = counting(40);
    const uint8_t *d = data.data();
    struct Row {
        const char *name;
        std::function<int32_t(QvxHandle)> call;
        uint8_t type;
        Bytes payload;
    };
    // Multi-byte fields go out low byte first, and a count too big for a frame's 32 data bytes is
    // cut, not refused. A block write spends 7 bytes on service, address and count, leaving 25; an
    // EEPROM write spends 5, leaving 27. A read is cut to 31, since its answer repeats the service
    // byte before the data.
    const Row rows[] = {
        {"WReadMemory", [](QvxHandle h) { return WReadMemory(h, 0x11223344, 16); }, 0x02, {0x02, 0x44, 0x33, 0x22, 0x11, 16, 0}},
        {"WReadMemory 100", [](QvxHandle h) { return WReadMemory(h, 0x1000, 100); }, 0x02, {0x02, 0x00, 0x10, 0, 0, 31, 0}},
        {"WAWriteMemoryByte", [](QvxHandle h) { return WAWriteMemoryByte(h, 0xE000, 0x5A); }, 0x02, {0x30, 0x00, 0xE0, 0, 0, 0x5A}},
        {"WAWriteMemoryWord", [](QvxHandle h) { return WAWriteMemoryWord(h, 0xE000, 0x1234); }, 0x02, {0x31, 0x00, 0xE0, 0, 0, 0x34, 0x12}},
        {"WAWriteMemoryBlock", [d](QvxHandle h) { return WAWriteMemoryBlock(h, 0x400000, 3, d); }, 0x02, {0x01, 0, 0, 0x40, 0, 3, 0, 1, 2, 3}},
        {"WAWriteMemoryBlock 40", [d](QvxHandle h) { return WAWriteMemoryBlock(h, 0x400000, 40, d); }, 0x02,
         join({0x01, 0, 0, 0x40, 0, 25, 0}, Bytes(data.begin(), data.begin() + 25))},
        {"ReadAppMemoryBlock 100", [](QvxHandle h) { return ReadAppMemoryBlock(h, 0x20, 100); }, 0x02, {0x81, 0x20, 0, 0, 0, 31, 0}},
        {"WriteAppMemoryBlock", [d](QvxHandle h) { return WriteAppMemoryBlock(h, 0x20, 2, d); }, 0x02, {0x82, 0x20, 0, 0, 0, 2, 0, 1, 2}},
        {"WAWriteFlashBlock 26", [d](QvxHandle h) { return WAWriteFlashBlock(h, 0x104000, 26, d); }, 0x02,
         join({0x71, 0x00, 0x40, 0x10, 0x00, 25, 0}, Bytes(data.begin(), data.begin() + 25))},
        {"WDirectReadEEPROM 40", [](QvxHandle h) { return WDirectReadEEPROM(h, 0x0102, 40); }, 0x05, {0x04, 0x02, 0x01, 31, 0}},
        {"WDirectWriteEEPROM 40", [d](QvxHandle h) { return WDirectWriteEEPROM(h, 0x0102, 40, d); }, 0x05,
         join({0x05, 0x02, 0x01, 27, 0x00}, Bytes(data.begin(), data.begin() + 27))},
        {"WDirectWriteEEPROM 0", [](QvxHandle h) { return WDirectWriteEEPROM(h, 0x0102, 0, nullptr); }, 0x05, {0x05, 0x02, 0x01, 0, 0x00}},
    };
    for (const Row &row : rows) {
        mark();
        EXPECT_EQ(row.call(h), 1) << row.name;
        settle();
        EXPECT_EQ(hex(sent()), hex(frame(row.type, row.payload))) << row.name;
        EXPECT_LE(sent().size(), 3u + 32u) << row.name;
    }
}

TEST_F(MemoryRequestTest, BlockRequestsWithoutDataSendNothing) {
    EXPECT_EQ(WAWriteMemoryBlock(h, 0x400000, 4, nullptr), 0);
    // The block write's null pointer is reported under WComWrite, while peek and poke below report
    // it under their own ids.
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComWrite, err::null_pointer));
    EXPECT_EQ(WAWriteFlashBlock(h, 0x104000, 4, nullptr), 0);
    EXPECT_EQ(WDirectWriteEEPROM(h, 0, 4, nullptr), 0);
    EXPECT_EQ(WPeekMemory(h, 0, 4, nullptr), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WPeekMemory, err::null_pointer));
    EXPECT_EQ(WPokeMemory(h, 0, 4, nullptr), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WPokeMemory, err::null_pointer));
    EXPECT_EQ(WPeekByte(h, 0, nullptr), 0);
    settle();
    EXPECT_EQ(sent(), Bytes{});
}

TEST_F(MemoryRequestTest, DirectEepromWriteThenRead) {
    const Bytes data = counting(27);
    ASSERT_EQ(WDirectWriteEEPROM(h, 0x0200, 27, data.data()), 1);
    uint8_t type = 0, n = 0, answer[32] = {};
    ASSERT_EQ(WComReceive(h, 0x05, 0x05, &type, &n, answer), 1);
    // Reading 29 bytes from 0x01FF takes in the 27 written at 0x0200 to 0x021A and one neighbour
    // on each side. With the service byte in front the answer has 30 bytes, so the data sits at
    // indices 2 to 28.
    ASSERT_EQ(WDirectReadEEPROM(h, 0x01FF, 29), 1);
    ASSERT_EQ(WComReceive(h, 0x05, 0x04, &type, &n, answer), 1);
    ASSERT_EQ(n, 30);
    EXPECT_EQ(answer[1], 0xFF); // erased
    EXPECT_EQ(Bytes(answer + 2, answer + 29), data);
    EXPECT_EQ(answer[29], 0xFF);
    EXPECT_EQ(phone->state<sim::PhoneEeprom>().bytes[0x0200], 1);
}

} // namespace
} // namespace qvx::testing

/*
 * Checks the transmit PWM functions in two places: values sent straight to a running phone, and
 * values kept in block 142 of the phone's EELITE store. The store tests put a block of a chosen
 * version and size in place, call one writer or reader, and compare the whole block, so that bytes
 * changed outside the writer's own range are noticed. Failures of the store are reported through
 * GiveLastEeError() or a status, and mostly leave the general error word at 0; a precharge block
 * of the wrong size is the exception and stores a pair.
 */
#include "rf/rf_test.h"

#include <array>
#include <functional>

namespace qvx::testing {
namespace {

class TxPwmTest : public RfTest {
  protected:
    // Uses at(), so a test that expects the block but has none ends with an exception and not with
    // an empty comparison.
    const sim::stores::Block &block142() { return eelite().blocks.at(142); }
    std::string stored() { return hex(block142().bytes); }
};

// Both functions use command 0x36 and differ in length: one data byte for the plain value, three
// for the Vela form, where 0x0302 goes low byte first and the extra byte follows.
TEST_F(TxPwmTest, RunningPhoneTakesPwmValuesByLength) {
    ASSERT_EQ(WSetTXPWM(h, 0x7F), 1);
    ASSERT_EQ(WSetVelaTXPWM(h, 0x0302, 0x04), 1);
    EXPECT_EQ(sent_hex(), "05 02 07 36 7F | 05 04 01 36 02 03 04");
    EXPECT_EQ(radio().tx_pwms, (std::vector<uint8_t>{0x7F}));
    ASSERT_EQ(radio().vela_pwms.size(), 1u);
    EXPECT_EQ(radio().vela_pwms[0].value, 0x0302);
    EXPECT_EQ(radio().vela_pwms[0].extra, 0x04);
    never_answer(0x36);
    EXPECT_EQ(WSetTXPWM(h, 1), 0);
    EXPECT_EQ(WSetVelaTXPWM(h, 1, 2), 0);
}

// The writer derives ten bytes from two: a + 12, a + 7, a, a - 5, a - 8, then b + 10, b + 5, b, b
// - 5, b - 8, held within 0 to 255. For a = 3 that is 15, 10, 3, 0, 0; for b = 250 it is 255, 255,
// 250, 245, 242. The cases 243 / 244 and 8 / 7 sit on either side of the points where clamping
// starts.
TEST_F(TxPwmTest, PwmSetSaturatesAtBothEnds) {
    struct Case {
        uint8_t a, b;
        const char *set;
    } cases[] = {
        {3, 250, "0F 0A 03 00 00 FF FF FA F5 F2"},
        {243, 8, "FF FA F3 EE EB 12 0D 08 03 00"},
        {244, 7, "FF FB F4 EF EC 11 0C 07 02 00"},
        {0, 255, "0C 07 00 00 00 FF FF FF FA F7"},
        {100, 100, "70 6B 64 5F 5C 6E 69 64 5F 5C"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.set);
        ASSERT_EQ(WWriteTXPWMToEELite(h, c.a, c.b), 1);
        // The block is 20 bytes long: the ten derived ones and ten of FF.
        EXPECT_EQ(stored(), std::string(c.set) + " FF FF FF FF FF FF FF FF FF FF");
        EXPECT_EQ(block142().version, 0);
        uint8_t a = 0, b = 0;
        // The reader takes bytes 2 and 7, where a and b stand without an offset, so they come back
        // exactly even when their neighbours were clamped.
        ASSERT_EQ(WReadTXPWMFromEELite(h, &a, &b), 1);
        EXPECT_EQ(a, c.a);
        EXPECT_EQ(b, c.b);
    }
}

// Byte 7 is the last one needed, so 8 bytes are the minimum and the surplus of a 300-byte block is
// ignored. With 7 bytes the call returns 0, leaves both outputs alone and stores no error.
TEST_F(TxPwmTest, WholeBlockReadTakesAnySizeButNeedsEightBytes) {
    Bytes large(300, 0x11);
    large[2] = 0xA2;
    large[7] = 0xB7;
    eelite().put(142, 0, large);
    uint8_t a = 0, b = 0;
    ASSERT_EQ(WReadTXPWMFromEELite(h, &a, &b), 1);
    EXPECT_EQ(a, 0xA2);
    EXPECT_EQ(b, 0xB7);

    eelite().put(142, 0, {1, 2, 3, 4, 5, 6, 7});
    a = b = 0x55;
    EXPECT_EQ(WReadTXPWMFromEELite(h, &a, &b), 0);
    EXPECT_EQ(a, 0x55);
    EXPECT_EQ(b, 0x55);
    EXPECT_EQ(WComGetLastError(), 0u);
}

// These writers change a part of an existing block and keep its size and version. For the
// successful G74, J68 and N83 cases the result is the number of bytes written, and 0 means
// refused. Vela band 7 reports 8, although only bytes 6 and 7 differ from the zeros afterwards.
// The first reference is stored with 2730 added, modulo 65536: 0 becomes 0x0AAA and 65000 becomes
// 2194 = 0x0892. The second reference is stored unchanged.
TEST_F(TxPwmTest, PartialWritersOnAThirtyByteBlock) {
    eelite().put(142, 2, Bytes(30, 0x00));
    struct Writer {
        const char *what;
        std::function<int32_t()> write;
        int32_t result;
        const char *block;
    } writers[] = {
        {"G74 set", [&] { return WWriteG74TXPWMToEELite(h, 3, 250); }, 10,
         "0F 0A 03 00 00 FF FF FA F5 F2 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"G74 refs", [&] { return WWriteG74TXPWMRefsToEELite(h, 0, 0x1234); }, 4,
         "00 00 00 00 00 00 00 00 00 00 AA 0A 34 12 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"G74 hinge 1", [&] { return WWriteG74HingeTXPWMConstToEELite(h, 1); }, 16,
         "00 00 00 00 00 00 00 00 00 00 00 00 00 00 DD D2 DD C6 FF FF 03 02 00 FE FD 02 01 00 FF FE"},
        {"G74 hinge 2", [&] { return WWriteG74HingeTXPWMConstToEELite(h, 2); }, 16,
         "00 00 00 00 00 00 00 00 00 00 00 00 00 00 E2 CF E7 DA FF FF 00 00 00 00 00 01 01 00 FF FE"},
        {"J68 1", [&] { return WWriteJ68TXPWMConstToEELite(h, 1); }, 16,
         "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 F6 00 FF FF 00 00 00 00 00 FE FF 00 02 04"},
        {"J68 2", [&] { return WWriteJ68TXPWMConstToEELite(h, 2); }, 16,
         "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 20 FF FF 00 00 00 00 00 FE FF 00 02 04"},
        {"hinge 3", [&] { return WWriteG74HingeTXPWMConstToEELite(h, 3); }, 0,
         "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"J68 0", [&] { return WWriteJ68TXPWMConstToEELite(h, 0); }, 0,
         "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"N83 PWM", [&] { return WWriteN83TXPWMToEELite(h, 0x41, 0x42, 0x43); }, 3,
         "00 00 00 00 41 42 43 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"N83 refs", [&] { return WWriteN83TXPWMRefsToEELite(h, 65000, 7); }, 4,
         "92 08 07 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"Vela band 7", [&] { return WWriteVelaTXPWMToEELite(h, 7, 0xBEEF); }, 8,
         "00 00 00 00 00 00 EF BE 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"Vela band 2", [&] { return WWriteVelaTXPWMToEELite(h, 2, 0xBEEF); }, 0,
         "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
    };
    for (const Writer &w : writers) {
        SCOPED_TRACE(w.what);
        // Starts again from zeros, so the bytes seen afterwards come from this writer alone.
        eelite().put(142, 2, Bytes(30, 0x00));
        mark();
        EXPECT_EQ(w.write(), w.result);
        EXPECT_EQ(stored(), w.block);
        EXPECT_EQ(block142().version, 2);
        if (w.result == 0) {
            // An unknown variant or band is refused before the store is contacted.
            EXPECT_EQ(sent_hex(), "");
        }
    }
    // A block too short for the bytes: the store refuses, the writer says 0.
    eelite().put(142, 2, Bytes(12, 0x00));
    // The references occupy bytes 10 to 13, and this block ends at byte 11.
    EXPECT_EQ(WWriteG74TXPWMRefsToEELite(h, 1, 2), 0);
    EXPECT_EQ(WComGetLastError(), 0u);
}

TEST_F(TxPwmTest, PartialReadersDecodeTheirBytes) {
    // One block serves all the readers, as their ranges overlap: N83 references at 0 to 3, N83 PWM
    // at 4 to 6, G74 PWM at 2 and 7, G74 references at 10 to 13.
    eelite().put(142, 2, {0x92, 0x08, 0x07, 0x00, 0x41, 0x42, 0x43, 0xB7, 0x00, 0x00, 0xAA, 0x0A, 0x34, 0x12,
                          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    uint16_t ref1 = 0, ref2 = 0;
    ASSERT_EQ(WReadG74TXPWMRefsFromEELite(h, &ref1, &ref2), 1);
    EXPECT_EQ(ref1, 0);
    EXPECT_EQ(ref2, 0x1234);
    ASSERT_EQ(WReadN83TXPWMRefsFromEELite(h, &ref1, &ref2), 1);
    // 0x0892 is 2194; 2194 - 2730 wraps modulo 65536 to 65000, the reverse of what the writer
    // does.
    EXPECT_EQ(ref1, 65000);
    EXPECT_EQ(ref2, 7);
    uint8_t a = 0, b = 0, c = 0;
    ASSERT_EQ(WReadG74TXPWMFromEELite(h, &a, &b), 1);
    EXPECT_EQ(a, 0x07);
    EXPECT_EQ(b, 0xB7);
    ASSERT_EQ(WReadN83TXPWMFromEELite(h, &a, &b, &c), 1);
    EXPECT_EQ(hex({a, b, c}), "41 42 43");

    struct Vela {
        int32_t band;
        int32_t result;
        uint16_t value;
    } velas[] = {{1, 1, 0x0892}, {3, 1, 0x0007}, {4, 1, 0x4241}, {7, 1, 0xB743},
                 {0, 0, 0x5555}, {2, 0, 0x5555}, {8, 0, 0x5555}, {-1, 0, 0x5555}};
    for (const Vela &v : velas) {
        SCOPED_TRACE(v.band);
        uint16_t value = 0x5555;
        mark();
        EXPECT_EQ(WReadVelaTXPWMFromEELite(h, v.band, &value), v.result);
        EXPECT_EQ(value, v.value);
        if (v.result == 0) {
            EXPECT_EQ(sent_hex(), ""); // a band without a value is not read for
        }
    }
    eelite().blocks.erase(142);
    uint16_t value = 0x5555;
    EXPECT_EQ(WReadVelaTXPWMFromEELite(h, 4, &value), 0);
    EXPECT_EQ(value, 0x5555);
    // The store's own error is kept apart from the general error word, which stays 0.
    EXPECT_EQ(GiveLastEeError(), 2u);
    EXPECT_EQ(WComGetLastError(), 0u);
}

// The return value is a status and not a success flag: 0 when the block was created, 1 when a
// 30-byte version 2 block is already there. A different version gives version + 5, so version 3
// gives 8 and version 255 gives 260, which no longer fits in a byte.
TEST_F(TxPwmTest, VersionTwoBlockStatuses) {
    EXPECT_EQ(WWriteG74TXPWMBlockV2Cond(h), 0);
    EXPECT_EQ(block142().size(), 30);
    EXPECT_EQ(block142().version, 2);
    EXPECT_EQ(WWriteG74TXPWMBlockV2Cond(h), 1);

    struct Case {
        const char *what;
        std::function<void()> arrange;
        int32_t status;
    } cases[] = {
        {"version 2, 20 bytes", [&] { eelite().put(142, 2, Bytes(20)); }, 4},
        {"version 0", [&] { eelite().put(142, 0, Bytes(30)); }, 5},
        {"version 3", [&] { eelite().put(142, 3, Bytes(30)); }, 8},
        {"version 255", [&] { eelite().put(142, 255, Bytes(30)); }, 260},
        {"store not initialised", [&] { eelite().initialised = false; }, 3},
        {"no room for the block", [&] { eelite().capacity = eelite().used(); }, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        eelite().blocks.erase(142);
        // The last two cases change the store itself, so its state is restored before arrange()
        // runs.
        eelite().initialised = true;
        eelite().capacity = 256 * 1024;
        c.arrange();
        EXPECT_EQ(WWriteG74TXPWMBlockV2Cond(h), c.status);
    }
    EXPECT_EQ(WComGetLastError(), 0u);
}

TEST_F(TxPwmTest, PrechargeBlockIsThirtyEightBytesAndNothingElse) {
    Bytes data(38);
    for (uint8_t i = 0; i < 38; ++i) data[i] = static_cast<uint8_t>(0x80 + i);
    ASSERT_EQ(WWritePrechargeBlockToEELite(h, data.data()), 1);
    EXPECT_EQ(stored(), hex(data));
    EXPECT_EQ(block142().version, 1);

    // The caller's 38 bytes between guards.
    std::array<uint8_t, 42> buffer{};
    const auto fresh = [&] { buffer.fill(0xEE); };
    const auto inside = [&] { return Bytes(buffer.begin() + 2, buffer.begin() + 40); };
    fresh();
    ASSERT_EQ(WReadPrechargeBlockFromEELite(h, buffer.data() + 2), 1);
    EXPECT_EQ(hex(inside()), hex(data));
    EXPECT_EQ(buffer[1], 0xEE);
    EXPECT_EQ(buffer[40], 0xEE);

    // A size other than 38 is rejected before anything is copied, so the whole buffer, not just
    // the guards, must still hold 0xEE.
    for (size_t size : {37u, 39u, 200u, 0u}) {
        SCOPED_TRACE(size);
        eelite().put(142, 1, Bytes(size, 0x33));
        clear_error();
        fresh();
        EXPECT_EQ(WReadPrechargeBlockFromEELite(h, buffer.data() + 2), 0);
        EXPECT_EQ(WComGetLastError(), error_word(fid::WReadRampFromFlash, err::invalid_block_size));
        EXPECT_EQ(hex(Bytes(buffer.begin(), buffer.end())), hex(Bytes(42, 0xEE)));
    }
    // No block at all is the store's failure alone.
    eelite().blocks.erase(142);
    clear_error();
    EXPECT_EQ(WReadPrechargeBlockFromEELite(h, buffer.data() + 2), 0);
    EXPECT_EQ(WComGetLastError(), 0u);
    EXPECT_EQ(GiveLastEeError(), 2u);
}

// A 37-byte block gets one zero byte appended and keeps version 1. Running the correction again
// must be harmless, so a 38-byte block returns 1 without being rewritten, and other sizes are
// refused and left as they are.
TEST_F(TxPwmTest, EarlierPrechargeBlockIsRepairedOnce) {
    Bytes earlier(37);
    for (uint8_t i = 0; i < 37; ++i) earlier[i] = static_cast<uint8_t>(i + 1);
    eelite().put(142, 1, earlier);
    ASSERT_EQ(WCorrectV28PrechargeBlock(h), 1);
    Bytes repaired = earlier;
    repaired.push_back(0);
    EXPECT_EQ(stored(), hex(repaired));
    EXPECT_EQ(block142().version, 1);

    // A 38-byte block is read and left alone: no second write begins.
    auto &requests = phone->state<sim::stores::StoreModel>().requests;
    // Code 0x01 begins a write, and the repair above was the only one so far. put() changes the
    // simulated store directly and is not counted as a request.
    EXPECT_EQ(requests[0x01], 1);
    const int before = store_requests();
    ASSERT_EQ(WCorrectV28PrechargeBlock(h), 1);
    EXPECT_EQ(stored(), hex(repaired));
    EXPECT_EQ(requests[0x01], 1);
    // The total still grows, which shows that the second call did read the block and did not just
    // return 1.
    EXPECT_GT(store_requests(), before);

    for (size_t size : {20u, 39u, 200u}) {
        SCOPED_TRACE(size);
        eelite().put(142, 1, Bytes(size, 0x33));
        clear_error();
        EXPECT_EQ(WCorrectV28PrechargeBlock(h), 0);
        EXPECT_EQ(WComGetLastError(), error_word(fid::WReadRampFromFlash, err::invalid_block_size));
        EXPECT_EQ(block142().size(), size);
    }
    eelite().blocks.erase(142);
    clear_error();
    EXPECT_EQ(WCorrectV28PrechargeBlock(h), 0);
    EXPECT_EQ(WComGetLastError(), 0u);
}

} // namespace
} // namespace qvx::testing

/*
 * Runs the AFC, IQ offset and IP coefficient calls against a simulated phone and checks both sides
 * of each exchange. A test first arranges the phone's memory, its trims state, its EELITE blocks
 * or an overridden answer, then calls the library through the handle h. It then compares the
 * frames sent since the last mark, the phone's resulting state, the returned values and the error
 * word. The five IQ layouts share two parameterised tests driven by a table of writers, readers
 * and expected bytes. Output variables are often preset to 0x5555 or 0x55, so that a failing call
 * which still wrote to them would show.
 */
#include "rf/afc_iq.h"
#include "rf/rf_test.h"
#include "sim/services/rf/trims_model.h"

#include <array>
#include <functional>

namespace qvx::testing {
namespace {

constexpr uint32_t chip_word = 0xF07C;
// 0xE000 + 3850 is 0xEF0A, which appears in the request frames low byte first as 0A EF 00 00.
constexpr uint32_t afc_register = 0xE000 + 3850;

class AfcIqTest : public RfTest {
  protected:
    // WSetAFC and WReadAFC look up the Gold version from the chip word before they touch the
    // register, so a word the table knows must be in place. Clearing the error afterwards lets
    // tests expect an error word of 0 at their end.
    void SetUp() override {
        RfTest::SetUp();
        memory().write_u16(chip_word, 0x0311); // Gold version 5
        clear_error();
    }
    sim::TrimsModel &trims() { return phone->state<sim::TrimsModel>(); }
    // Every read of phone memory after the first `reads` ones goes unanswered.
    void answer_memory_reads(int reads) {
        // The handler stays installed after this function returns, so the counter is held by a
        // shared pointer copied into it; a captured reference to a local would dangle.
        auto count = std::make_shared<int>(0);
        phone->override_answer(0x02, 0x02, [count, reads](sim::Phone &p, const sim::Frame &r) {
            if (++*count <= reads) p.serve_normally(r);
        });
    }
};

// ---- AFC register ----------------------------------------------------------------------------

TEST_F(AfcIqTest, SetAfcMarksTheWordOnGoldBasebandsAtTheServiceArea) {
    // The third byte of a frame is the exclusive-or of the first two: 02 and 07 give 05. The first
    // request reads two bytes at 0xF07C, the second writes the register. The value 0x0123 travels
    // as 23 81, because bit 15 is set for Gold version 5, and WReadAFC strips that bit again.
    ASSERT_EQ(WSetAFC(h, 0x0123), 1);
    EXPECT_EQ(sent_hex(), "02 07 05 02 7C F0 00 00 02 00 | 02 07 05 31 0A EF 00 00 23 81");
    EXPECT_EQ(memory().read_u16(afc_register), 0x8123);
    uint16_t value = 0;
    ASSERT_EQ(WReadAFC(h, &value), 1);
    EXPECT_EQ(value, 0x0123);

    // The register moves with the service area's base at each call.
    dwServiceBaseAdr = 0x0000C000;
    ASSERT_EQ(WSetAFC(h, 0x0042), 1);
    EXPECT_EQ(memory().read_u16(0xC000 + 3850), 0x8042);
    EXPECT_EQ(memory().read_u16(afc_register), 0x8123);
    EXPECT_EQ(last_error(), 0u);
}

// For Gold 1, 5 and 12 the word is the value with bit 15 set, and reading drops that bit: 0x8001
// reads back as 0x0001. For 0 and 13 only the low ten bits survive in both directions, so 0x0723
// becomes 0x0323.
TEST_F(AfcIqTest, RegisterWordFormatsByGoldVersion) {
    // Gold versions beyond 12 come from no phone the library knows yet; the word is built so.
    struct Case {
        uint32_t gold;
        uint16_t value, word, read_back;
    } cases[] = {
        {5, 0x0123, 0x8123, 0x0123},  {1, 0x7FFF, 0xFFFF, 0x7FFF}, {12, 0x8001, 0x8001, 0x0001},
        {13, 0x0123, 0x0123, 0x0123}, {13, 0x0723, 0x0323, 0x0323}, {0, 0xFFFF, 0x03FF, 0x03FF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "gold " << c.gold << " value " << c.value);
        EXPECT_EQ(rf::afc_register_word(c.gold, c.value), c.word);
        EXPECT_EQ(rf::afc_register_value(c.gold, c.word), c.read_back);
    }
    // Here the register holds bits above the low ten, which the word builder would not produce for
    // version 13; the reader must mask them itself.
    EXPECT_EQ(rf::afc_register_value(13, 0x8723), 0x0323);
}

TEST_F(AfcIqTest, AfcRegisterFailures) {
    uint16_t value = 0x5555;
    // A chip word the Gold table does not hold.
    memory().write_u16(chip_word, 0x9999);
    memory().write_u16(afc_register, 0x1111);
    mark();
    // The lookup fails after the chip word has been read, so only that one request goes out and
    // the register keeps 0x1111. Both functions give reason 41, each under its own identifier, 34
    // for setting and 65 for reading.
    EXPECT_EQ(WSetAFC(h, 0x0123), 0);
    EXPECT_EQ(last_error(), error_word(34, 41));
    EXPECT_EQ(sent_hex(), "02 07 05 02 7C F0 00 00 02 00");
    EXPECT_EQ(memory().read_u16(afc_register), 0x1111);
    EXPECT_EQ(WReadAFC(h, &value), 0);
    EXPECT_EQ(last_error(), error_word(65, 41));
    EXPECT_EQ(value, 0x5555);

    // The Gold version known, the register read lost.
    memory().write_u16(chip_word, 0x0311);
    // The one read that is answered is the chip word, so the Gold version is found and the loss
    // falls on the register read that follows.
    answer_memory_reads(1);
    clear_error();
    EXPECT_EQ(WReadAFC(h, &value), 0);
    EXPECT_EQ(last_error(), error_word(65, 33));
    EXPECT_EQ(value, 0x5555);
}

// ---- AFC level 1 -----------------------------------------------------------------------------

TEST_F(AfcIqTest, AfcNewSetsAndReadsThroughThePhone) {
    // This pair leaves the register to the phone: the request carries the value low byte first and
    // no chip word is read. Nothing is marked or masked either, so 0x0123 is stored as it is and
    // 0xBEEF comes back whole.
    ASSERT_EQ(WSetAfcNew(h, 0x0123), 1);
    EXPECT_EQ(sent_hex(), "05 04 01 77 00 23 01");
    EXPECT_EQ(memory().read_u16(afc_register), 0x0123);
    memory().write_u16(afc_register, 0xBEEF);
    mark();
    uint16_t value = 0;
    ASSERT_EQ(WReadAfcNew(h, &value), 1);
    EXPECT_EQ(sent_hex(), "05 02 07 77 02");
    EXPECT_EQ(value, 0xBEEF);
    EXPECT_EQ(last_error(), 0u);
}

TEST_F(AfcIqTest, AfcNewFailuresUnderOneIdentifier) {
    struct Case {
        const char *name;
        std::function<void()> arrange;
        // A read_error of 0 means that the outcome of the read is not checked in that case; the
        // refused status is only expected to fail the set call.
        uint16_t set_error, read_error;
    } cases[] = {
        {"refused value", [&] { trims().afc_status = 0x01; }, 80, 0},
        {"no answer", [&] { never_answer(0x77); }, 74, 74},
        {"answers a byte too long",
         [&] { phone->override_answer(0x05, 0x77, [](sim::Phone &p, const sim::Frame &) { p.reply(0x05, {0x77, 0, 0, 0}); }); },
         75, 75},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Overrides and the status live in the phone across iterations, so both are reset before
        // the next case is arranged; otherwise an earlier failure would mask the one under test.
        phone->clear_overrides();
        trims().afc_status = 0;
        c.arrange();
        clear_error();
        uint16_t value = 0x5555;
        EXPECT_EQ(WSetAfcNew(h, 0x0321), 0);
        EXPECT_EQ(last_error(), error_word(34, c.set_error));
        clear_error();
        const int32_t read = WReadAfcNew(h, &value);
        if (c.read_error) {
            EXPECT_EQ(read, 0);
            // Reading reports under identifier 34 as well, the same one the set call uses, unlike
            // WReadAFC with its 65.
            EXPECT_EQ(last_error(), error_word(34, c.read_error));
            EXPECT_EQ(value, 0x5555);
        }
    }
}

TEST_F(AfcIqTest, AfcNewUnsentIsReportedAsSuch) {
    // A handle the library never opened: the write fails, nothing is waited for.
    const QvxHandle stale = 0x7FFF0001;
    EXPECT_EQ(WSetAfcNew(stale, 1), 0);
    EXPECT_EQ(last_error(), error_word(34, 73));
    uint16_t value = 0x5555;
    EXPECT_EQ(WReadAfcNew(stale, &value), 0);
    EXPECT_EQ(last_error(), error_word(34, 73));
    EXPECT_EQ(value, 0x5555);
}

// ---- IQ ------------------------------------------------------------------------------------

struct IqCase {
    const char *name;
    std::function<int32_t(QvxHandle)> write;
    std::function<int32_t(QvxHandle, std::array<uint16_t, 6> &, uint8_t &, uint8_t &)> read;
    int offsets;
    int32_t written; // the writer's result on success
    // The bytes of a 48-byte block of 0xEE after the write, as positions and values.
    std::vector<std::pair<size_t, uint8_t>> changed;
};

void PrintTo(const IqCase &c, std::ostream *os) { *os << c.name; }

// Lays out the eight bytes that the layouts have in common from position at: two offsets, then two
// amplitudes, each a 16-bit word with its low byte first. An amplitude is a single byte, so its
// high byte is written as 0.
std::vector<std::pair<size_t, uint8_t>> first_piece_at(size_t at, std::vector<std::pair<size_t, uint8_t>> more) {
    std::vector<std::pair<size_t, uint8_t>> bytes = {
        {at, 0x01}, {at + 1, 0x11}, {at + 2, 0x02}, {at + 3, 0x22}, {at + 4, 0xA1}, {at + 5, 0}, {at + 6, 0xA2}, {at + 7, 0}};
    bytes.insert(bytes.end(), more.begin(), more.end());
    return bytes;
}

std::vector<IqCase> iq_cases() {
    using O = std::array<uint16_t, 6>;
    return {
        {"generic", [](QvxHandle h) { return WWriteIQOffsetAmplToEELite(h, 0x1101, 0x2202, 0x3303, 0x4404, 0xA1, 0xA2); },
         [](QvxHandle h, O &o, uint8_t &a1, uint8_t &a2) { return WReadIQOffsetAmplFromEELite(h, &o[0], &o[1], &o[2], &o[3], &a1, &a2); },
         4, 1, first_piece_at(26, {{44, 0x03}, {45, 0x33}, {46, 0x04}, {47, 0x44}})},
        {"D27X", [](QvxHandle h) { return WWriteD27XIQOffsetAmplToEELite(h, 0x1101, 0x2202, 0xA1, 0xA2); },
         [](QvxHandle h, O &o, uint8_t &a1, uint8_t &a2) { return WReadD27XIQOffsetAmplFromEELite(h, &o[0], &o[1], &a1, &a2); },
         2, 8, first_piece_at(0, {})},
        {"G74", [](QvxHandle h) { return WWriteG74IQOffsetAmplToEELite(h, 0x1101, 0x2202, 0x3303, 0x4404, 0xA1, 0xA2); },
         [](QvxHandle h, O &o, uint8_t &a1, uint8_t &a2) { return WReadG74IQOffsetAmplFromEELite(h, &o[0], &o[1], &o[2], &o[3], &a1, &a2); },
         4, 1, first_piece_at(0, {{10, 0x03}, {11, 0x33}, {12, 0x04}, {13, 0x44}})},
        {"XJ37", [](QvxHandle h) { return WWriteXJ37IQOffsetAmplToEELite(h, 0x1101, 0x2202, 0x3303, 0x4404, 0xA1, 0xA2); },
         [](QvxHandle h, O &o, uint8_t &a1, uint8_t &a2) { return WReadXJ37IQOffsetAmplFromEELite(h, &o[0], &o[1], &o[2], &o[3], &a1, &a2); },
         4, 1, first_piece_at(0, {{10, 0x03}, {11, 0x33}, {12, 0x04}, {13, 0x44}})},
        {"N83",
         [](QvxHandle h) { return WWriteN83IQOffsetAmplToEELite(h, 0x1101, 0x2202, 0x3303, 0x4404, 0x5505, 0x6606, 0xA1, 0xA2); },
         [](QvxHandle h, O &o, uint8_t &a1, uint8_t &a2) {
             return WReadN83IQOffsetAmplFromEELite(h, &o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &a1, &a2);
         },
         6, 1,
         first_piece_at(0, {{10, 0x03}, {11, 0x33}, {12, 0x04}, {13, 0x44}, {14, 0x05}, {15, 0x55}, {16, 0x06}, {17, 0x66}})},
    };
}

class IqLayoutTest : public AfcIqTest, public ::testing::WithParamInterface<IqCase> {};

TEST_P(IqLayoutTest, WritesItsBytesInPlaceAndReadsThemBack) {
    const IqCase &c = GetParam();
    eelite().put(65, 7, Bytes(48, 0xEE));
    EXPECT_EQ(c.write(h), c.written);
    // Starting from the 0xEE filling makes the comparison cover the untouched bytes too, so a
    // write that strays outside its positions fails.
    Bytes want(48, 0xEE);
    for (auto [at, value] : c.changed) want[at] = value;
    EXPECT_EQ(eelite().blocks.at(65).bytes, want);
    EXPECT_EQ(eelite().blocks.at(65).version, 7);

    // The amplitudes come back from the low byte of their word.
    eelite().blocks.at(65).bytes[c.changed[5].first] = 0x99;
    std::array<uint16_t, 6> offsets{};
    uint8_t a1 = 0, a2 = 0;
    ASSERT_EQ(c.read(h, offsets, a1, a2), 1);
    const uint16_t expected[] = {0x1101, 0x2202, 0x3303, 0x4404, 0x5505, 0x6606};
    for (int i = 0; i < c.offsets; ++i) EXPECT_EQ(offsets[i], expected[i]) << "offset " << i + 1;
    EXPECT_EQ(a1, 0xA1);
    EXPECT_EQ(a2, 0xA2);
    EXPECT_EQ(last_error(), 0u);
}

TEST_P(IqLayoutTest, AFailingPieceEndsTheCall) {
    const IqCase &c = GetParam();
    auto &requests = phone->state<sim::stores::StoreModel>().requests;
    // Too short for the first piece: nothing written, the second piece not tried.
    const size_t first_end = c.changed[7].first + 1;
    eelite().put(65, 7, Bytes(first_end - 1, 0xEE));
    uint8_t piece[8];
    requests.clear();
    // Measures how many 0x05 requests one failing piece costs. The calls below must cost exactly
    // as many, which shows that they stopped at the first piece without fixing the number here.
    ASSERT_EQ(WReadEelite(h, 65, static_cast<uint16_t>(first_end - 8), 8, piece), 0);
    const int one_piece = requests[0x05];
    requests.clear();
    EXPECT_EQ(c.write(h), 0);
    EXPECT_EQ(requests[0x05], one_piece);
    EXPECT_EQ(requests[0x01], 0);
    std::array<uint16_t, 6> offsets;
    offsets.fill(0x5555);
    uint8_t a1 = 0x55, a2 = 0x55;
    requests.clear();
    EXPECT_EQ(c.read(h, offsets, a1, a2), 0);
    EXPECT_EQ(requests[0x05], one_piece);
    EXPECT_EQ(offsets[0], 0x5555);
    EXPECT_EQ(a1, 0x55);
    if (c.offsets == 2) return;

    // Long enough for the first piece only: it stays written, and read.
    eelite().put(65, 7, Bytes(first_end, 0xEE));
    EXPECT_EQ(c.write(h), 0);
    EXPECT_EQ(eelite().blocks.at(65).bytes[first_end - 8], 0x01);
    EXPECT_EQ(c.read(h, offsets, a1, a2), 0);
    EXPECT_EQ(offsets[0], 0x1101);
    EXPECT_EQ(offsets[1], 0x2202);
    // The third offset belongs to the second piece, so it still holds the preset from before the
    // earlier failed read.
    EXPECT_EQ(offsets[2], 0x5555);
    EXPECT_EQ(a2, 0xA2);
    EXPECT_EQ(last_error(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Layouts, IqLayoutTest, ::testing::ValuesIn(iq_cases()),
                         [](const ::testing::TestParamInfo<IqCase> &info) { return std::string(info.param.name); });

// ---- IP coefficients and capacitor ------------------------------------------------------------

TEST_F(AfcIqTest, IpCoefficientsGoToThePhoneConverted) {
    ASSERT_EQ(WSetIPCoefficientsConexant(h, -1, -128, 5, 127), 1);
    // Negative coefficients keep their top bit and have the other seven inverted: -1 (0xFF) goes
    // out as 0x80 and -128 (0x80) as 0xFF, while 5 and 127 are unchanged.
    EXPECT_EQ(sent_hex(), "05 06 03 91 01 80 FF 05 7F");
    mark();
    ASSERT_EQ(WSetIPCoefficientsXJ3x(h, 0, 1, -2, -127, 64, -64, 127, -128), 1);
    EXPECT_EQ(sent_hex(), "05 0A 0F 91 01 00 01 81 FE 40 BF 7F FF");
    EXPECT_EQ(trims().ip_coefficients,
              (std::vector<Bytes>{{0x80, 0xFF, 0x05, 0x7F}, {0x00, 0x01, 0x81, 0xFE, 0x40, 0xBF, 0x7F, 0xFF}}));
    // The conversion is its own inverse for every byte value.
    for (int x = 0; x < 256; ++x) EXPECT_EQ(rf::ip_byte(rf::ip_byte(static_cast<uint8_t>(x))), x);
    EXPECT_EQ(last_error(), 0u);
}

TEST_F(AfcIqTest, CapacitorBitsReversed) {
    // The low five bits are sent in reverse order and higher ones are dropped: 0x13 is 10011 and
    // becomes 11001, or 0x19, while 0x20 leaves nothing.
    const std::pair<uint8_t, uint8_t> cases[] = {{0x01, 0x10}, {0x13, 0x19}, {0xFF, 0x1F}, {0x20, 0x00}, {0x06, 0x0C}};
    for (auto [value, sent_bits] : cases) {
        SCOPED_TRACE(static_cast<int>(value));
        mark();
        ASSERT_EQ(WSetConexantVCXOCapA(h, value), 1);
        EXPECT_EQ(sent_hex(), hex(request({0x92, 0x01, sent_bits})));
        mark();
        ASSERT_EQ(WSetIPCorrectionConexant(h, value), 1);
        EXPECT_EQ(sent_hex(), hex(request({0x92, 0x01, sent_bits})));
    }
}

TEST_F(AfcIqTest, IpAndCapacitorFailures) {
    struct Case {
        const char *name;
        uint8_t command;
        std::function<int32_t()> call;
        uint16_t function_id;
    } cases[] = {
        {"Conexant IP", 0x91, [&] { return WSetIPCoefficientsConexant(h, 1, 2, 3, 4); }, 69},
        {"XJ3x IP", 0x91, [&] { return WSetIPCoefficientsXJ3x(h, 1, 2, 3, 4, 5, 6, 7, 8); }, 69},
        {"capacitor", 0x92, [&] { return WSetConexantVCXOCapA(h, 3); }, 70},
    };
    for (const Case &c : cases) {
        // A mismatched echo makes the call return 0 without setting an error word, whereas silence
        // sets reason 74. The error is cleared first because the previous case ended with one.
        SCOPED_TRACE(c.name);
        // An echo one byte short: no pair.
        phone->override_answer(0x05, c.command, [](sim::Phone &p, const sim::Frame &r) {
            p.reply(0x05, Bytes(r.data.begin(), r.data.end() - 1));
        });
        clear_error();
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(last_error(), 0u);
        never_answer(c.command);
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(last_error(), error_word(c.function_id, 74));
        phone->clear_overrides();
    }
    // Closing comes last, as the cases above need the open handle; on the closed one the request
    // cannot be sent, which gives reason 73.
    ASSERT_EQ(WComClose(h), 1);
    EXPECT_EQ(WSetIPCoefficientsConexant(h, 1, 2, 3, 4), 0);
    EXPECT_EQ(last_error(), error_word(69, 73));
    EXPECT_EQ(WSetConexantVCXOCapA(h, 3), 0);
    EXPECT_EQ(last_error(), error_word(70, 73));
}

TEST_F(AfcIqTest, IpCoefficientsInBlock154) {
    eelite().put(154, 5, Bytes(12, 0xEE));
    // The Conexant writer changes four bytes in place and keeps the block's length and version 5.
    // The XJ3x writer replaces the whole block, so the twelve bytes shrink to eight and the
    // version becomes 2.
    ASSERT_EQ(WWriteIPCoefficientsConexantToEELite(h, -1, -128, 5, 127), 1);
    EXPECT_EQ(eelite().blocks.at(154).bytes, (Bytes{0x80, 0xFF, 0x05, 0x7F, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(eelite().blocks.at(154).version, 5);
    ASSERT_EQ(WWriteIPCoefficientsXJ3xToEELite(h, -1, -128, 5, 127, 0, -2, 3, -4), 1);
    EXPECT_EQ(eelite().blocks.at(154).bytes, (Bytes{0x80, 0xFF, 0x05, 0x7F, 0x00, 0x81, 0x03, 0x83}));
    EXPECT_EQ(eelite().blocks.at(154).version, 2);
    // No block to change in place.
    eelite().blocks.clear();
    EXPECT_EQ(WWriteIPCoefficientsConexantToEELite(h, 1, 2, 3, 4), 0);
    EXPECT_TRUE(eelite().blocks.empty());
    // The XJ3x writer needs no existing block, so its failure is provoked by having the store
    // refuse the write. The reason shows up in GiveLastEeError, and the communication error word
    // stays 0.
    phone->state<sim::stores::StoreModel>().refusal = sim::stores::StoreModel::Refusal{0x01, 154, '5'};
    EXPECT_EQ(WWriteIPCoefficientsXJ3xToEELite(h, 1, 2, 3, 4, 5, 6, 7, 8), 0);
    EXPECT_EQ(GiveLastEeError(), 7u);
    EXPECT_EQ(last_error(), 0u);
}

} // namespace
} // namespace qvx::testing

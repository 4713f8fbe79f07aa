/*
 * Checks the library's connector tests against a simulated phone: which frames go out and in what
 * order, what result comes back, and what the caller's variable holds after a failure. A table
 * gives for a connector its library call, its scripts with the register reads that follow, and the
 * register bits that make up the mask. Helpers turn one table row into both the phone's registers
 * and the expected wire text. Register words belong to a step, so one address can hold different
 * words after different scripts. Where mark() is called, the frames and times compared afterwards
 * are counted from there.
 */
#include "sim/services/memory/phone_memory.h"
#include "sim/services/ui_tests/connector_model.h"
#include "support/library_test.h"
#include "transport/errors.h"

#include <functional>
#include <map>
#include <sstream>

namespace qvx::testing {
namespace {

// Numbers are read until the stream fails, at the end of the text or at the first token that is
// not hex, and whatever follows such a token is dropped without a report. A number is cut to its
// low byte, so a script is written as two digits per byte: "75 D1" gives 0x75, 0xD1.
Bytes bytes_of(const char *text) {
    std::istringstream in(text);
    Bytes out;
    for (unsigned v; in >> std::hex >> v;) out.push_back(static_cast<uint8_t>(v));
    return out;
}

// The scripts as the phone must receive them.
const Bytes r62 = bytes_of("75 D1 80 0E 94 0E E5 D1 80 1E 96 1E E7 D1 80 1E 9A 1E EB D1 80 2E 9A 2E EB DB 00");
const Bytes hw52 = bytes_of("75 D1 80 0E 94 0E E5 D1 80 1E 96 1E E7 DB 00");
const Bytes j68 = bytes_of("75 D1 80 0E 94 0E E5 D1 80 1E 96 1E E7 D1 80 2E 96 2E E7 DB 00");
// One XJ27 test sends these four scripts in this order, with the register reads of each script
// before the next one, since a later script leaves other words in the registers.
const Bytes xj27_1 = bytes_of("75 D1 80 1E 92 1E E3 D1 80 5E 92 5E E3 D1 80 8E 92 8E E3 D1 80 9E 92 9E E3 DB 00");
const Bytes xj27_2 = bytes_of("75 D1 80 5E 94 5E E5 D1 80 7E 94 7E E5 D1 80 0E 98 0E E9 D1 80 1E 98 1E E9 DB 00");
const Bytes xj27_3 = bytes_of("75 D1 80 7E 96 7E E7 D1 80 CE 96 CE E7 D1 80 DE 96 DE E7 D1 80 8E 9A 8E EB DB 00");
const Bytes xj27_4 = bytes_of("75 D1 80 6E 9A 6E EB D1 80 7E 9A 7E EB D1 80 9E 9A 9E EB D1 80 AE 9A AE EB DB 00");
const Bytes yj17_1 = bytes_of("75 D1 80 0E 98 0E E9 D1 80 1E 98 1E E9 D1 80 AE 96 AE E7 DB 00");
const Bytes yj17_2 = bytes_of("75 D1 80 0E 92 0E E3 D1 80 6E 92 6E E3 D1 80 8E 92 8E E3 D1 80 9E 92 9E E3 DB 00");
const Bytes xj17_1 = bytes_of("75 D1 80 0E 98 0E E9 D1 80 1E 98 1E E9 D1 80 7E 96 7E E7 DB 00");
const Bytes xj17_2 = bytes_of("75 D1 80 0E 92 0E E3 D1 80 1E 92 1E E3 D1 80 8E 92 8E E3 D1 80 9E 92 9E E3 DB 00");
const Bytes koi = bytes_of("75 D1 80 2E E4 CC 00 2F E8 2E E4 6F E6 CC 00 2E E5 CC 00 E0 0C 4A E4 FC 20 F6 FC 8E FE DB 00");

// The count is in bytes, not words: {0xFFC8, 6} fetches the words at 0xFFC8, 0xFFCA and 0xFFCC in
// a single answer.
struct Read {
    uint16_t address;
    uint8_t count;
};
struct Step {
    Bytes script;
    std::vector<Read> reads;
};
// Ties one bit of a register word to one bit of the mask: {6, 0xFFCC, 1} says that bit 1 of the
// word at 0xFFCC gives mask bit 6, that is 0x40. The occurrence matters where two steps read the
// same address.
struct Bit {
    int result;
    uint16_t address;
    int bit;
    int occurrence = 0; // 1: the second read of that word
};
// The steps stand in the order in which they must appear on the wire, and so do the reads within a
// step.
struct Model {
    const char *name;
    int32_t (*call)(QvxHandle, uint16_t *);
    std::vector<Step> steps;
    std::vector<Bit> bits;
};

// The order of the rows counts, as the failure test takes R62 by index 0 and XJ27 by index 3. The
// table is built once and lives to the end of the program, so references to its rows stay valid.
const std::vector<Model> &models() {
    static const std::vector<Model> all{
        {"R62", WTestR62Lumberg, {{r62, {{0xFFC8, 6}, {0xFFD4, 2}}}},
         {{7, 0xFFC8, 0}, {6, 0xFFCC, 1}, {1, 0xFFD4, 1}, {2, 0xFFD4, 2}}},
        {"HW52", WTestHW52Lumberg, {{hw52, {{0xFFC8, 6}}}}, {{7, 0xFFC8, 0}, {6, 0xFFCC, 1}}},
        {"J68", WTestJ68Lumberg, {{j68, {{0xFFC8, 6}}}},
         {{7, 0xFFC8, 0}, {6, 0xFFCC, 1}, {1, 0xFFCC, 2}}},
        {"XJ27", WTestXJ27Lumberg,
         {{xj27_1, {{0xFFC4, 2}}},
          {xj27_2, {{0xFFC8, 2}, {0xFFD0, 2}}},
          {xj27_3, {{0xFFCC, 2}, {0xFFD4, 2}}},
          {xj27_4, {{0xFFD4, 2}}}},
         {{0, 0xFFD0, 0}, {1, 0xFFD0, 1}, {2, 0xFFC4, 8}, {3, 0xFFC4, 1}, {4, 0xFFC4, 5},
          {5, 0xFFCC, 12}, {6, 0xFFCC, 7}, {7, 0xFFC8, 7}, {8, 0xFFCC, 13}, {9, 0xFFC4, 9},
          {10, 0xFFC8, 5}, {11, 0xFFD4, 8}, {12, 0xFFD4, 6, 1}, {13, 0xFFD4, 7, 1},
          {14, 0xFFD4, 9, 1}, {15, 0xFFD4, 10, 1}}},
        {"YJ17", WTestYJ17Lumberg,
         {{yj17_1, {{0xFFD0, 2}, {0xFFCC, 2}}}, {yj17_2, {{0xFFC4, 2}}}},
         {{0, 0xFFD0, 0}, {1, 0xFFD0, 1}, {2, 0xFFC4, 0}, {3, 0xFFC4, 6}, {4, 0xFFC4, 8},
          {5, 0xFFC4, 9}, {6, 0xFFCC, 10}}},
        {"XJ17", WTestXJ17Lumberg,
         {{xj17_1, {{0xFFD0, 2}, {0xFFCC, 2}}}, {xj17_2, {{0xFFC4, 2}}}},
         {{0, 0xFFD0, 0}, {1, 0xFFD0, 1}, {2, 0xFFC4, 0}, {3, 0xFFC4, 1}, {4, 0xFFC4, 8},
          {5, 0xFFC4, 9}, {6, 0xFFCC, 7}}},
    };
    return all;
}

// Step and occurrence at which a word is read.
std::pair<size_t, int> read_of(const Model &m, uint16_t address, int occurrence) {
    // Counts the reads that cover the address, across the steps, until the wanted one is reached.
    // For XJ27 the word 0xFFD4 is read in steps 2 and 3 (from 0), so occurrence 0 gives step 2 and
    // occurrence 1 gives step 3.
    int seen = 0;
    for (size_t s = 0; s < m.steps.size(); ++s)
        for (const Read &r : m.steps[s].reads)
            if (address >= r.address && address < r.address + r.count && seen++ == occurrence)
                return {s, occurrence};
    // Reached when a table row names a bit in a word that its steps do not read. The failure is
    // recorded and the test goes on with step 0.
    ADD_FAILURE() << "no read of " << std::hex << address;
    return {0, 0};
}

// Builds the frames of a run without errors: a script, then one read request per entry with the
// address low byte first and the byte count after two zero bytes. The read {0xFFC4, 2} becomes 02
// C4 FF 00 00 02 00.
std::string expected_wire(const Model &m) {
    std::vector<Bytes> frames;
    for (const Step &s : m.steps) {
        frames.push_back(frame(0x02, s.script));
        for (const Read &r : s.reads)
            frames.push_back(frame(0x02, {0x02, static_cast<uint8_t>(r.address),
                                          static_cast<uint8_t>(r.address >> 8), 0, 0, r.count, 0}));
    }
    return frames_hex(frames);
}

class ConnectorTest : public PhoneTest {
  protected:
    sim::ConnectorModel &connector() { return phone->state<sim::ConnectorModel>(); }
    // Each step's script leaves these words in every register 0xFFC4 to 0xFFD4 (all others 0).
    void set_registers(const Model &m, const std::map<std::pair<size_t, uint16_t>, uint16_t> &words) {
        // The words are keyed by step and address and handed to the model together with the step's
        // script, so they take effect when that script arrives. A pair missing from the map counts
        // as 0, so a caller lists just the words that matter.
        for (size_t s = 0; s < m.steps.size(); ++s) {
            std::map<uint32_t, uint16_t> registers;
            for (uint16_t a = 0xFFC4; a <= 0xFFD4; a += 2) {
                const auto found = words.find({s, a});
                registers[a] = found == words.end() ? 0 : found->second;
            }
            connector().on_script(m.steps[s].script, registers);
        }
    }
};

// Each listed register bit alone gives exactly its mask bit, every listed bit gives them all,
// and every other bit of every register read gives nothing.
TEST_F(ConnectorTest, EachListedRegisterBitAloneGivesItsMaskBit) {
    for (const Model &m : models()) {
        SCOPED_TRACE(m.name);
        for (const Bit &b : m.bits) {
            SCOPED_TRACE(b.result);
            const auto [step, occurrence] = read_of(m, b.address, b.occurrence);
            (void)occurrence;
            // Just one bit in one step is set. For an address read twice this also proves that the
            // library takes the bit from the right read: XJ27 bit 6 of 0xFFD4 counts after the
            // fourth script and not after the third.
            set_registers(m, {{{step, b.address}, static_cast<uint16_t>(1u << b.bit)}});
            mark();
            // A start value other than 0 shows that the call replaces the mask instead of adding
            // bits to it.
            uint16_t mask = 0xAAAA;
            ASSERT_EQ(m.call(h, &mask), 1);
            EXPECT_EQ(mask, 1u << b.result);
            EXPECT_EQ(sent_hex(), expected_wire(m));
        }
        std::map<std::pair<size_t, uint16_t>, uint16_t> listed, unlisted;
        uint16_t all = 0;
        // Starts with ones in the nine registers of each step, read or not; the loop below then
        // clears the listed bits, so that what remains must give mask 0.
        for (size_t s = 0; s < m.steps.size(); ++s)
            for (uint16_t a = 0xFFC4; a <= 0xFFD4; a += 2) unlisted[{s, a}] = 0xFFFF;
        // Several bits can share one word, so they are gathered with OR and AND. For J68 the mask
        // bits 7, 6 and 1 add up to 0xC2.
        for (const Bit &b : m.bits) {
            const size_t step = read_of(m, b.address, b.occurrence).first;
            listed[{step, b.address}] |= static_cast<uint16_t>(1u << b.bit);
            unlisted[{step, b.address}] &= static_cast<uint16_t>(~(1u << b.bit));
            all |= static_cast<uint16_t>(1u << b.result);
        }
        uint16_t mask = 0xAAAA;
        set_registers(m, listed);
        ASSERT_EQ(m.call(h, &mask), 1);
        EXPECT_EQ(mask, all);
        set_registers(m, unlisted);
        ASSERT_EQ(m.call(h, &mask), 1);
        EXPECT_EQ(mask, 0);
    }
}

// A missing acknowledgement, a missing answer or a register answer one byte short ends the
// test there: nothing more is sent, the mask stays, and only the transport reports.
TEST_F(ConnectorTest, AFailedStepStopsTheTestAndLeavesTheMask) {
    const Model &xj27 = models()[3];
    const Model &r62_model = models()[0];
    struct Case {
        const char *name;
        const Model &model;
        std::function<void(sim::Phone &)> setup;
        size_t frames_sent;
        bool stores_nothing;
    } cases[] = {
        {"first script unacknowledged", xj27,
         [](sim::Phone &p) { p.override_answer(0x02, 0x75, [](sim::Phone &, const sim::Frame &) {}); },
         1, false},
        {"register read unanswered", xj27,
         [](sim::Phone &p) { p.override_answer(0x02, 0x02, [](sim::Phone &, const sim::Frame &) {}); },
         2, false},
        {"word one byte short", xj27,
         [](sim::Phone &p) { p.script(0x02, 0x02, {{0x02, {0x02, 0xFF}}}); }, 2, true},
        {"six-byte read one byte short", r62_model,
         [](sim::Phone &p) { p.script(0x02, 0x02, {{0x02, {0x02, 1, 0, 0, 0, 0xFF}}}); }, 2, true},
    };
    // Frame counts include the frame that failed: 1 is the script alone, 2 is the script and its
    // first register read. In the short answers the first 0x02 is the repeated command and not
    // data, so {0x02, 0xFF} holds one byte of a two-byte word.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.setup(*phone);
        // A short answer is still a complete frame for the transport, so the last error must keep
        // the value it had before the call.
        const uint32_t before = WComGetLastError();
        mark();
        uint16_t mask = 0x5A5A;
        EXPECT_EQ(c.model.call(h, &mask), 0);
        EXPECT_EQ(mask, 0x5A5A);
        EXPECT_EQ(sent_frames().size(), c.frames_sent);
        if (c.stores_nothing) {
            EXPECT_EQ(WComGetLastError(), before);
        } else {
            EXPECT_EQ(WComGetLastError() >> 16, fid::WComRead);
        }
        // Without this the unanswered 0x75 of the first case would stop the next case at its first
        // frame too.
        phone->clear_overrides();
    }
    // A null mask is refused under the id of WComWrite, not under one of the connector test's own.
    EXPECT_EQ(WTestR62Lumberg(h, nullptr), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComWrite, err::null_pointer));
}

TEST_F(ConnectorTest, LevelOneLineStatesAndTheirErrors) {
    connector().lines = 0xA5;
    connector().loop_back = 0x3C;
    uint8_t g74 = 0;
    uint16_t n83 = 0;
    uint8_t loop = 0;
    // The first two calls send the same command 0x55 and differ in the width of their result: the
    // 16-bit one gets the line byte with a zero high byte.
    ASSERT_EQ(WTestG74Lumberg(h, &g74), 1);
    ASSERT_EQ(WTestN83Lumberg(h, &n83), 1);
    ASSERT_EQ(WTestLumbergLoopBack(h, &loop), 1);
    EXPECT_EQ(sent_hex(), "05 01 04 55 | 05 01 04 55 | 05 01 04 9C");
    EXPECT_EQ(g74, 0xA5);
    EXPECT_EQ(n83, 0x00A5);
    EXPECT_EQ(loop, 0x3C);

    // The offset is added to the handle, so 2 addresses a port that is not open and the frame
    // cannot be sent. The other two cases use the real handle and fail at the answer.
    struct Case {
        const char *name;
        std::function<void()> setup;
        QvxHandle offset;
        uint16_t error;
    } cases[] = {
        {"not written", [] {}, 2, err::level1_send_failed},
        {"no answer", [&] { phone->silent = true; }, 0, err::level1_bad_response},
        {"echo alone", [&] {
             phone->script(0x05, 0x55, {{0x05, {0x55}}, {0x05, {0x55}}});
             phone->script(0x05, 0x9C, {{0x05, {0x9C}}});
         }, 0, err::incomplete},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.setup();
        // 7 is neither 0xA5 nor 0x3C, so a value stored before the failure is noticed would show.
        g74 = 7, n83 = 7, loop = 7;
        EXPECT_EQ(WTestG74Lumberg(h + c.offset, &g74), 0);
        EXPECT_EQ(WComGetLastError(), error_word(fid::WTestLumberg, c.error));
        EXPECT_EQ(WTestN83Lumberg(h + c.offset, &n83), 0);
        EXPECT_EQ(WComGetLastError(), error_word(fid::WTestLumberg, c.error));
        EXPECT_EQ(WTestLumbergLoopBack(h + c.offset, &loop), 0);
        EXPECT_EQ(WComGetLastError(), error_word(fid::WTestLumberg, c.error));
        EXPECT_EQ(g74, 7);
        EXPECT_EQ(n83, 7);
        EXPECT_EQ(loop, 7);
        phone->silent = false;
    }
}

TEST_F(ConnectorTest, ChargePinScriptsByState) {
    const Bytes scripts[] = {
        bytes_of("75 AF E6 D1 80 AE 96 AF E7 0E EA D1 80 0E 9A 0F EB DB 00"),
        bytes_of("75 AF E6 D1 80 AE 96 AF E7 0F EA D1 80 0E 9A 0F EB DB 00"),
        bytes_of("75 0E EA D1 90 0E 9B 0F 9A 0F EB AE E6 D1 80 AF 96 AF E7 DB 00"),
    };
    // The state is the index of the script: 0, 1 and 2 are valid, and a run sends that one script
    // frame and nothing else.
    for (int32_t state = 0; state < 3; ++state) {
        mark();
        ASSERT_EQ(WTestXJ27ChargePin(h, state), 1);
        EXPECT_EQ(hex(sent()), hex(frame(0x02, scripts[state])));
    }
    // States on either side of the range are refused before a byte is sent, so no time passes.
    // With a valid state and a silent phone the call fails as well.
    mark();
    EXPECT_EQ(WTestXJ27ChargePin(h, 3), 0);
    EXPECT_EQ(WTestXJ27ChargePin(h, -1), 0);
    EXPECT_EQ(sent_hex(), "");
    EXPECT_EQ(elapsed_ms(), 0);
    phone->silent = true;
    EXPECT_EQ(WTestXJ27ChargePin(h, 0), 0);
}

TEST_F(ConnectorTest, KoiShortCircuitRunsTheScriptTwiceAndTakesTheSecondByte) {
    const std::string peek = hex(frame(0x02, {0x02, 0x8E, 0xFE, 0, 0, 1, 0}));
    const std::string wire = hex(frame(0x02, koi)) + " | " + hex(frame(0x02, koi)) + " | " + peek +
                             " | " + peek;
    // The first answer must not influence the result: 1 then 0 gives 0, and 0 then 1 gives 1. The
    // value 3 gives 0 although its lowest bit is set, so testing that bit alone would be wrong.
    struct Case {
        Bytes first, second; // the two peek answers
        uint16_t shorted;
    } cases[] = {{{0x02, 1}, {0x02, 1}, 1}, {{0x02, 3}, {0x02, 3}, 0}, {{0x02, 1}, {0x02, 0}, 0},
                 {{0x02, 0}, {0x02, 1}, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(hex(c.first) + " then " + hex(c.second));
        phone->script(0x02, 0x02, {{0x02, c.first}, {0x02, c.second}});
        mark();
        uint16_t shorted = 7;
        ASSERT_EQ(WCheckN83KoiShortCircuit(h, &shorted), 1);
        EXPECT_EQ(shorted, c.shorted);
        EXPECT_EQ(sent_hex(), wire);
        // Two pauses of 100 ms and four exchanges' line time.
        EXPECT_EQ(elapsed_ms(), 211);
    }
    // The first pause, then the script and the port's time-out for its acknowledgement.
    mark();
    // 7 is neither of the two results, so it shows that a failed call leaves the variable as it
    // was.
    uint16_t shorted = 7;
    phone->override_answer(0x02, 0x75, [](sim::Phone &, const sim::Frame &) {});
    EXPECT_EQ(WCheckN83KoiShortCircuit(h, &shorted), 0);
    EXPECT_EQ(elapsed_ms(), 350);
    EXPECT_EQ(sent_frames().size(), 1u);
    EXPECT_EQ(shorted, 7);
    phone->clear_overrides();
    // Here the second answer has the command byte but no data byte; the good first answer must not
    // be used in its place.
    phone->script(0x02, 0x02, {{0x02, {0x02, 1}}, {0x02, {0x02}}});
    EXPECT_EQ(WCheckN83KoiShortCircuit(h, &shorted), 0);
    EXPECT_EQ(shorted, 7);
}

} // namespace
} // namespace qvx::testing

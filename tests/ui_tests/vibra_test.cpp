/*
 * Switches the vibrator of several phone families, probes whether one is fitted, keeps that
 * finding in a store block, and clears a marker in flash. Each test makes a library call and then
 * compares the frames with the simulated state behind them: the vibrator model, the block store or
 * the phone memory. Results are preset to 7, a value the calls do not produce, so an untouched
 * result can be told from a written one.
 */
#include "sim/services/memory/phone_memory.h"
#include "sim/services/stores/block_stores.h"
#include "sim/services/ui_tests/vibra_model.h"
#include "support/library_test.h"
#include "transport/errors.h"

#include <functional>

namespace qvx::testing {
namespace {

class VibraTest : public PhoneTest {
  protected:
    sim::VibraModel &vibra() { return phone->state<sim::VibraModel>(); }
    sim::stores::BlockStore &eelite() { return phone->state<sim::stores::StoreModel>().eelite; }
    sim::PhoneMemory &memory() { return phone->state<sim::PhoneMemory>(); }
};

// The script families treat any nonzero argument as on, while G74 and N83 take only 1 as on. The
// argument 2 therefore starts an R62 and stops a G74.
TEST_F(VibraTest, EachFamilySwitchesByItsOwnRuleAndFrame) {
    const Bytes r62_on{0x75, 0xD1, 0x80, 0x2E, 0x98, 0x7E, 0xE7, 0x2E, 0xE8, 0x2F, 0xE9, 0xDB, 0x00};
    const Bytes d27_on{0x75, 0xD1, 0x80, 0xBE, 0x9A, 0xBE, 0xEB, 0xD1, 0x80,
                       0x3E, 0x94, 0x3F, 0xE5, 0x3E, 0xE4, 0xDB, 0x00};
    const Bytes v28_on{0x75, 0xD1, 0x80, 0xD1, 0x80, 0x3E, 0x94, 0x3F, 0xE5, 0x3E, 0xE4, 0xDB, 0x00};
    const Bytes pwm_on{0x75, 0xEE, 0xA8, 0x3E, 0xE5, 0xDB, 0x00};
    // Takes the frame by value, so the on frame stays as it is. An off frame differs from it only
    // at the listed indexes.
    auto off = [](Bytes b, std::initializer_list<std::pair<size_t, uint8_t>> changes) {
        for (auto [i, v] : changes) b[i] = v;
        return b;
    };
    struct Case {
        const char *name;
        std::function<int32_t(QvxHandle, int32_t)> call;
        Bytes on_frame, off_frame;
        bool only_one_is_on;
    } cases[] = {
        {"R62", [](QvxHandle h, int32_t on) { return WTestR62VibraCall(h, static_cast<uint32_t>(on)); },
         frame(0x02, r62_on), frame(0x02, off(r62_on, {{7, 0x2F}})), false},
        {"D27", WTestD27VibraCall, frame(0x02, d27_on), frame(0x02, off(d27_on, {{13, 0x3F}})), false},
        {"V28", WTestV28VibraCall, frame(0x02, v28_on), frame(0x02, off(v28_on, {{9, 0x3F}})), false},
        {"V28 PWM", WTestV28VibraCallPWM, frame(0x02, pwm_on),
         frame(0x02, off(pwm_on, {{1, 0xEF}, {3, 0x3F}})), false},
        {"G74", [](QvxHandle h, int32_t on) { return WTestG74VibraCall(h, static_cast<uint32_t>(on)); },
         frame(0x05, {0x4B, 0x01}), frame(0x05, {0x4B, 0x00}), true},
        {"N83", [](QvxHandle h, int32_t on) { return WTestN83VibraCall(h, static_cast<uint32_t>(on)); },
         frame(0x05, {0x4B, 0x01}), frame(0x05, {0x4B, 0x00}), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t on : {1, 0, 2, -1}) {
            SCOPED_TRACE(on);
            const bool switched_on = c.only_one_is_on ? on == 1 : on != 0;
            mark();
            ASSERT_EQ(c.call(h, on), 1);
            EXPECT_EQ(hex(sent()), hex(switched_on ? c.on_frame : c.off_frame));
            EXPECT_EQ(vibra().running, switched_on);
            // The call returns soon after the answer and does not wait for the line to go quiet.
            EXPECT_LT(elapsed_ms(), 5);
        }
    }
    // Six families times four arguments; switching off what is already off is recorded too.
    EXPECT_EQ(vibra().switches.size(), 24u);
}

// Both calls store the same id, WTestVibraCall, when the send fails. Once the frame is out and no
// answer comes, the id in the upper 16 bits is that of WComRead.
TEST_F(VibraTest, OnlyTheLevelOneSwitchStoresAPairAndOnlyWhenItCannotWrite) {
    // This is not the handle the fixture opened, so the call fails before the phone sees anything.
    EXPECT_EQ(WTestG74VibraCall(h + 2, 1), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WTestVibraCall, err::level1_send_failed));
    EXPECT_EQ(WTestN83VibraCall(h + 2, 1), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WTestVibraCall, err::level1_send_failed));

    phone->silent = true;
    mark();
    EXPECT_EQ(WTestG74VibraCall(h, 1), 0);
    EXPECT_EQ(elapsed_ms(), 250);
    EXPECT_EQ(WComGetLastError() >> 16, fid::WComRead);
    EXPECT_EQ(WTestR62VibraCall(h, 1), 0);
    EXPECT_EQ(WComGetLastError() >> 16, fid::WComRead);
    EXPECT_TRUE(vibra().switches.empty());
}

// The probe first runs a script and then reads two bytes at 0xFFD4, sent low byte first as D4 FF
// 00 00. Fitted gives 1 and not fitted gives 2, so 0 is never a finding here.
TEST_F(VibraTest, ProbeReportsBit9OfThePortWordAndNeedsTheWholeWord) {
    const std::string wire = "02 09 0B 75 D1 80 9E 9A 9E EB DB 00 | 02 07 05 02 D4 FF 00 00 02 00";
    struct Case {
        bool fitted;
        uint16_t other_bits;
        // 0xFDFF sets every bit except bit 9 and must not change the result.
        uint32_t state;
    } cases[] = {{true, 0x0000, 1}, {false, 0x0000, 2}, {true, 0xFDFF, 1}, {false, 0xFDFF, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        vibra().fitted = c.fitted;
        memory().write_u16(0xFFD4, c.other_bits);
        mark();
        uint32_t state = 7;
        ASSERT_EQ(WIsD27VibraAssembled(h, &state), 1);
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(sent_hex(), wire);
    }
    vibra().fitted = false;
    const uint32_t before = WComGetLastError();
    // One data byte, then none: half a port word is not enough to decide, and neither case changes
    // the last error.
    for (const Bytes &answer : {Bytes{0x02, 0x00}, Bytes{0x02}}) {
        phone->script(0x02, 0x02, {{0x02, answer}});
        uint32_t state = 7;
        EXPECT_EQ(WIsD27VibraAssembled(h, &state), 0);
        EXPECT_EQ(state, 7u);
        EXPECT_EQ(WComGetLastError(), before);
    }
    // With the script unanswered, the read that would follow is not sent, hence the single frame
    // below.
    phone->override_answer(0x02, 0x75, [](sim::Phone &, const sim::Frame &) {});
    mark();
    uint32_t state = 7;
    EXPECT_EQ(WIsD27VibraAssembled(h, &state), 0);
    EXPECT_EQ(sent_frames().size(), 1u);
    EXPECT_EQ(state, 7u);

    // A null result pointer is refused before any traffic.
    mark();
    EXPECT_EQ(WIsD27VibraAssembled(h, nullptr), 0);
    EXPECT_EQ(WReadD27XIsVibraAssembledFromEElite(h, nullptr), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComWrite, err::null_pointer));
    EXPECT_EQ(sent_hex(), "");
}

// The finding round-trips through block 150; the reader asks size and version, asks them
// again as it reads, and reads.
TEST_F(VibraTest, FittedStateRoundTripsThroughBlock150) {
    struct Case {
        uint32_t fitted;
        // 1 is stored as 10 and everything else as 0. Reading back gives 1 for 10 and 2 otherwise,
        // so a stored 0 state returns as 2.
        uint8_t byte;
        uint32_t state;
    } cases[] = {{1, 10, 1}, {2, 0, 2}, {0, 0, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fitted);
        ASSERT_EQ(WWriteD27XIsVibraAssembledToEElite(h, c.fitted), 1);
        EXPECT_EQ(eelite().blocks.at(150).bytes, Bytes{c.byte});
        EXPECT_EQ(eelite().blocks.at(150).version, 0);
        mark();
        uint32_t state = 7;
        ASSERT_EQ(WReadD27XIsVibraAssembledFromEElite(h, &state), 1);
        EXPECT_EQ(state, c.state);
        std::string codes;
        // Byte 0 of a frame is its type and byte 3 its command. at() throws on a shorter frame
        // instead of reading past its end.
        for (const Bytes &f : sent_frames()) codes += hex({f.at(0), f.at(3)}) + " ";
        EXPECT_EQ(codes, "14 05 14 05 14 04 ");
    }
    // A value that the writer never stores reads as not fitted, not as an error.
    eelite().put(150, 0, {0x05});
    uint32_t state = 7;
    ASSERT_EQ(WReadD27XIsVibraAssembledFromEElite(h, &state), 1);
    EXPECT_EQ(state, 2u);

    // A block of another size is no finding, and that check is no store error.
    eelite().put(150, 0, {10, 10});
    // Puts the store error at what a plain query of this block leaves, to be compared with the
    // value after the refused read.
    WGiveEeliteBlockVersionAndSize(h, 150, nullptr, nullptr);
    const uint32_t store_error = GiveLastEeError();
    mark();
    state = 7;
    EXPECT_EQ(WReadD27XIsVibraAssembledFromEElite(h, &state), 0);
    EXPECT_EQ(state, 7u);
    // The reader stops after its first size query and never asks for the data.
    EXPECT_EQ(sent_frames().size(), 1u);
    EXPECT_EQ(GiveLastEeError(), store_error);

    // A missing block, unlike one of the wrong size, does show up as a store error.
    eelite().blocks.erase(150);
    EXPECT_EQ(WReadD27XIsVibraAssembledFromEElite(h, &state), 0);
    EXPECT_EQ(GiveLastEeError(), 2u);
    EXPECT_EQ(state, 7u);
}

// The call reads four bytes at 0x1F0000 and overwrites them with zeros only if they are VMFL.
// Finding no marker is a success with no write.
TEST_F(VibraTest, VoiceMemoMarkerIsClearedOnlyWhenTheFlashSaysSo) {
    // The address goes low byte first, followed by the length 4. The cases keep pointers into
    // these two strings, which therefore have to outlive the table.
    const std::string peek = "02 07 05 02 00 00 1F 00 04 00";
    const std::string wipe = peek + " | 02 0B 09 71 00 00 1F 00 04 00 00 00 00 00";
    struct Case {
        const char *name;
        Bytes at_marker;
        std::function<void(sim::Phone &)> flash_answer;
        int32_t result;
        const char *wire;
        Bytes left;
    } cases[] = {
        {"absent", {'V', 'M', 'F', 'X'}, nullptr, 1, peek.c_str(), {'V', 'M', 'F', 'X'}},
        {"erased flash", {0xFF, 0xFF, 0xFF, 0xFF}, nullptr, 1, peek.c_str(), {0xFF, 0xFF, 0xFF, 0xFF}},
        {"present", {'V', 'M', 'F', 'L'}, nullptr, 1, wipe.c_str(), {0, 0, 0, 0}},
        {"refused", {'V', 'M', 'F', 'L'},
         [](sim::Phone &p) { p.script(0x02, 0x71, {{0x02, {0x71, 0x01}}}); }, 0, wipe.c_str(),
         {'V', 'M', 'F', 'L'}},
        {"answer one byte short", {'V', 'M', 'F', 'L'},
         [](sim::Phone &p) { p.script(0x02, 0x71, {{0x02, {0x71}}}); }, 0, wipe.c_str(),
         {'V', 'M', 'F', 'L'}},
        {"unanswered", {'V', 'M', 'F', 'L'},
         [](sim::Phone &p) { p.override_answer(0x02, 0x71, [](sim::Phone &, const sim::Frame &) {}); },
         0, wipe.c_str(), {'V', 'M', 'F', 'L'}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier case may have left zeros here, and programming flash without an erase cannot
        // turn those back into ones.
        memory().erase(0x1F0000, 4);
        memory().write(0x1F0000, c.at_marker);
        if (c.flash_answer) c.flash_answer(*phone);
        // Counted after the preparation above, so that only writes made by the call are measured.
        const size_t writes = memory().flash_writes();
        mark();
        EXPECT_EQ(WDeleteVoiceMemoOnRestart(h), c.result);
        EXPECT_EQ(sent_hex(), c.wire);
        EXPECT_EQ(memory().read(0x1F0000, 4), c.left);
        // No second go after a refusal.
        EXPECT_LE(memory().flash_writes() - writes, 1u);
        // Otherwise the refusal of one case would also answer the next.
        phone->clear_overrides();
    }
    // Here already the first read gets no answer, and the call must not report success for a
    // marker it could not see.
    phone->silent = true;
    EXPECT_EQ(WDeleteVoiceMemoOnRestart(h), 0);
}

} // namespace
} // namespace qvx::testing

/*
 * Checks the ramp side of the RF library: the scaling arithmetic, the two R62 shape tables, the
 * downloads to the phone, and the small settings and queries around them. The arithmetic and shape
 * tests call plain functions; the rest derive from RampTest, call the library through h and
 * compare the frames sent since mark(), what the simulated radio recorded and the stored error
 * word. Downloads that need phone memory share one path: allocate, write in pieces, send command
 * 0x33 with the address, free. The simulator keeps its records and faults between calls, so loops
 * reset them before the next case.
 */
#include "rf/rf_test.h"
#include "core/bytes.h"
#include "sim/services/connection/power_model.h"
#include "sim/sim.h"

#include <array>
#include <functional>
#include <set>

namespace qvx::testing {
namespace {

using Ramp = std::array<uint16_t, 32>;

// ---- Arithmetic ------------------------------------------------------------------------------

Ramp normalized(uint16_t top, const Ramp &in) {
    Ramp out{};
    // Stretches points so that top becomes 1023: p × 1023 / top.
    WCalculateNormalizedRamp(top, in.data(), out.data());
    return out;
}
Ramp scaled(uint16_t top, const Ramp &in) {
    Ramp out{};
    // The opposite direction, p × top / 1023: point 512 at top 512 gives 256.25, stored as 256.
    WCalculateBlockRamp(top, in.data(), out.data());
    return out;
}

// Thirty-two ramps of 32 consecutive values cover the whole range. At top 1023 both factors are
// 1023 / 1023, so a changed point can only come from the rounding.
TEST(RampArithmetic, Top1023LeavesEveryPointFrom0To1023AsItIs) {
    for (uint16_t base = 0; base < 1024; base += 32) {
        Ramp ramp{};
        for (uint16_t i = 0; i < 32; ++i) ramp[i] = static_cast<uint16_t>(base + i);
        EXPECT_EQ(normalized(1023, ramp), ramp) << base;
        EXPECT_EQ(scaled(1023, ramp), ramp) << base;
    }
}

TEST(RampArithmetic, BothRulesRoundHalvesUpAndKeepTheLow16Bits) {
    // Top 512: the exact quotients, rounded half up (p × 1023 / 512 and p × 512 / 1023).
    for (uint16_t base = 0; base < 1024; base += 32) {
        Ramp ramp{}, up{}, down{};
        for (uint16_t i = 0; i < 32; ++i) {
            // Kept in 32 bits because the products below reach 2046 × 1023 = 2093058, far beyond a
            // uint16_t.
            const uint32_t p = base + i;
            ramp[i] = static_cast<uint16_t>(p);
            // Both fractions are doubled so that half the divisor is a whole number to add before
            // the truncation. For p = 1, up is 2558 / 1024 = 2 (exact value 1.998) and down is
            // 2047 / 2046 = 1 (exact value 0.5005).
            up[i] = static_cast<uint16_t>((2046 * p + 512) / 1024);
            down[i] = static_cast<uint16_t>((1024 * p + 1023) / 2046);
        }
        EXPECT_EQ(normalized(512, ramp), up) << base;
        EXPECT_EQ(scaled(512, ramp), down) << base;
    }
    Ramp ramp{};
    ramp[0] = 512;
    ramp[31] = 256;
    EXPECT_EQ(normalized(512, ramp)[0], 1023);
    EXPECT_EQ(normalized(512, ramp)[31], 512); // trunc(511.5 + 0.5)

    // Top 0 divides nothing; 65535 at top 1 is 67042305, of which 16 bits are kept.
    ramp.fill(65535);
    EXPECT_EQ(normalized(0, ramp), Ramp{});
    // 67042305 is 1022 × 65536 + 64513, which leaves 64513 in the low 16 bits.
    EXPECT_EQ(normalized(1, ramp), [] { Ramp r; r.fill(64513); return r; }());
    EXPECT_EQ(scaled(0, ramp), Ramp{});
    // 65535 × 65535 / 1023 = 4198275.9: 4198276 & 0xFFFF.
    EXPECT_EQ(scaled(65535, ramp)[5], static_cast<uint16_t>(4198276 & 0xFFFF));

    // Null pointers: nothing happens, nothing is written.
    Ramp untouched{};
    untouched.fill(7);
    WCalculateBlockRamp(1023, nullptr, untouched.data());
    WCalculateNormalizedRamp(1023, untouched.data(), nullptr);
    EXPECT_EQ(untouched[0], 7);
}

// ---- R62 shapes ------------------------------------------------------------------------------

struct R62Band {
    const char *name;
    int32_t (*read)(uint16_t, int32_t, int32_t, int32_t, uint16_t *);
    int32_t (*set)(QvxHandle, int32_t, int32_t, int32_t, uint16_t);
    // Both ends are inclusive; one step outside either of them must be refused.
    int32_t first_pcl, last_pcl;
    // The id under which the set function stores its own refusals. A compensation that fails on
    // the wire is stored under the read function's id instead.
    uint16_t function_id;
    // The number of different (pcl, c1, c2) conditions that select a shape of their own, and the
    // sum of all their points at top 1023. The sum acts as a checksum of the table, so an edited
    // point changes it unless another edit cancels it.
    int slots;
    long sum;
};
const R62Band r62_bands[] = {
    {"GSM", WReadR62GSMRamp, WSetR62GSMRamp, 5, 19, fid::WSetR62GSMRamp, 31, 408924},
    {"PCN", WReadR62PCNRamp, WSetR62PCNRamp, 0, 15, fid::WSetR62PCNRamp, 32, 454126},
};

// Walks the conditions that matter, adds up the shapes they return, and then tries values just
// outside the ranges. The count comes from the loops alone; the sum is what ties them to the
// table, since a condition that led to a wrong slot would normally shift it.
TEST(R62Shapes, EveryConditionReachesTheTablesSlotsAndNothingElse) {
    for (const R62Band &band : r62_bands) {
        SCOPED_TRACE(band.name);
        // At top 1023 the shapes come out as the tables hold them; each distinct slot once.
        std::set<std::pair<int, int>> slots; // (pcl, c1) rows and c2 only where it counts
        std::set<Ramp> seen;
        long sum = 0;
        int reachable = 0;
        for (int32_t pcl = band.first_pcl; pcl <= band.last_pcl; ++pcl) {
            // c1 counts in the first two PCLs and the last three; c2 counts in the first PCL only.
            // For GSM that gives 9 conditions at PCL 5, 3 at PCL 6, 10 for PCL 7 to 16 and 9 for
            // PCL 17 to 19, which is 31. PCN has one more PCL in the middle and so gets 32.
            const int c1s = pcl <= band.first_pcl + 1 || pcl > band.last_pcl - 3 ? 3 : 1;
            const int c2s = pcl == band.first_pcl ? 3 : 1;
            for (int32_t c1 = 0; c1 < c1s; ++c1)
                for (int32_t c2 = 0; c2 < c2s; ++c2) {
                    Ramp out{};
                    // At top 1023 the scaling changes nothing, so the points added here are the
                    // raw table values, even those above 1023.
                    ASSERT_EQ(band.read(1023, pcl, c1, c2, out.data()), 1);
                    for (uint16_t p : out) sum += p;
                    ++reachable;
                }
        }
        EXPECT_EQ(reachable, band.slots);
        EXPECT_EQ(sum, band.sum);

        Ramp out{};
        out.fill(7);
        struct Refused {
            int32_t pcl, c1, c2;
        } refused[] = {{band.first_pcl - 1, 0, 0}, {band.last_pcl + 1, 0, 0}, {band.first_pcl, 3, 0},
                       {band.first_pcl, 0, 3},     {band.first_pcl, -1, 0},   {band.first_pcl, 0, -1},
                       {-256 + band.first_pcl, 0, 0}};
        // The last entry, -256 + first_pcl, has the same low byte as a valid PCL. It is refused
        // only if the range check looks at the full 32-bit value before any narrowing.
        for (const Refused &r : refused) {
            EXPECT_EQ(band.read(1023, r.pcl, r.c1, r.c2, out.data()), 0) << r.pcl << " " << r.c1 << " " << r.c2;
            // A refused read leaves the caller's buffer as it was.
            EXPECT_EQ(out[0], 7);
        }
        EXPECT_EQ(band.read(1023, band.first_pcl, 0, 0, nullptr), 0);
    }
    // The conditions of the rows that ignore c2 still reach only their own slot.
    Ramp a{}, b{};
    // PCL 6 uses c1 but not c2, so c2 = 0 and c2 = 2 must give the same shape.
    ASSERT_EQ(WReadR62GSMRamp(1023, 6, 1, 0, a.data()), 1);
    ASSERT_EQ(WReadR62GSMRamp(1023, 6, 1, 2, b.data()), 1);
    EXPECT_EQ(a, b);
}

// The read function scales but does not limit: points over 1023 are handed to the caller. The peak
// of this shape is 1064, at point 14. At top 984 it becomes 1064 × 984 / 1023 = 1023.4, stored as
// 1023; at 985 it is 1024.5 less a little (1024.48), stored as 1024. The set function relies on
// this border when it refuses a top value.
TEST(R62Shapes, Slot6Takes984AsItsLargestTop) {
    Ramp out{};
    ASSERT_EQ(WReadR62GSMRamp(984, 5, 2, 0, out.data()), 1);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 1023);
    ASSERT_EQ(WReadR62GSMRamp(985, 5, 2, 0, out.data()), 1);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 1024);
    ASSERT_EQ(WReadR62GSMRamp(1023, 5, 2, 0, out.data()), 1);
    EXPECT_EQ(out[14], 1064);
}

// ---- Downloads -------------------------------------------------------------------------------

class RampTest : public RfTest {
  protected:
    sim::PowerModel &power() { return phone->state<sim::PowerModel>(); }
    // Holds only after a completed download or a failed one that cleaned up: no block is still
    // allocated on the phone, and none was freed twice or at a wrong address.
    void expect_nothing_held() {
        EXPECT_TRUE(memory().allocations().empty());
        EXPECT_EQ(memory().bad_frees(), 0u);
    }
    // Climbs by 60 to 900 at points 15 and 16 and falls back to 0. The neighbouring points differ,
    // apart from that middle pair, so a lost or shifted piece shows up in the comparison.
    static Ramp rising() {
        Ramp r{};
        for (uint16_t i = 0; i < 32; ++i) r[i] = static_cast<uint16_t>(i < 16 ? 60 * i : 60 * (31 - i));
        return r;
    }
};

TEST_F(RampTest, RampGoesThroughPhoneMemoryInThreePiecesAndIsFreed) {
    const Ramp ramp = rising();
    ASSERT_EQ(WSetRampBid(h, ramp.data()), 1);
    // 32 points of 2 bytes are 64 bytes. A memory write carries 25 at most here, hence 25 + 25 +
    // 14. The free comes after the command has been answered, because the phone reads the ramp
    // from that memory.
    EXPECT_EQ(staging_sequence(), "07:01 02:01(25) 02:01(25) 02:01(14) 05:33 07:02");
    const auto frames = sent_frames();
    // The requested size, 64, goes out low byte first as 40 00.
    EXPECT_EQ(hex(frames.front()), hex(frame(0x07, {0x01, 0x40, 0x00})));
    // Frame 0 is the allocation and frames 1 to 3 are the pieces, so the command is frame 4. After
    // the three header bytes and 0x33 comes the address 0x00440000, low byte first.
    EXPECT_EQ(hex(frames[4]), "05 06 03 33 00 00 44 00 01");
    ASSERT_EQ(radio().ramps.size(), 1u);
    EXPECT_EQ(radio().ramps[0].address, sim::PhoneMemory::heap_start);
    EXPECT_EQ(radio().ramps[0].points(), std::vector<uint16_t>(ramp.begin(), ramp.end()));
    expect_nothing_held();
    EXPECT_EQ(WComGetLastError(), 0u);
}

// The three functions must produce identical traffic. The table has 32 single bytes, half the size
// of a full ramp, so it takes two pieces: 25 + 7.
TEST_F(RampTest, IndexRampIsThirtyTwoBytesUnderThreeNames) {
    std::array<uint8_t, 32> index{};
    for (uint8_t i = 0; i < 32; ++i) index[i] = static_cast<uint8_t>(0xA0 + i);
    for (auto set : {WSetG74IndexRampBid, WSetD27XIndexRampBid, WSetN83IndexRampBid}) {
        radio().ramps.clear();
        mark();
        ASSERT_EQ(set(h, index.data()), 1);
        EXPECT_EQ(staging_sequence(), "07:01 02:01(25) 02:01(7) 05:33 07:02");
        EXPECT_EQ(hex(sent_frames().front()), hex(frame(0x07, {0x01, 0x20, 0x00})));
        ASSERT_EQ(radio().ramps.size(), 1u);
        EXPECT_EQ(hex(radio().ramps[0].bytes), hex(Bytes(index.begin(), index.end())));
        expect_nothing_held();
    }
}

// Breaks the download at one stage after another and runs the case for both the 64-byte ramp and
// the 32-byte index ramp. Whatever the stage, the call returns 0, the phone memory is released and
// the error word names the cause. If the allocation itself fails there is nothing to free, so
// 07:02 is missing from that sequence.
TEST_F(RampTest, EveryDownloadFailureFreesWhatItGotAndStoresItsPair) {
    const Ramp ramp = rising();
    std::array<uint8_t, 32> index{};
    struct Failure {
        const char *what;
        // Receives the number of pieces because the position of the command write depends on it:
        // write 1 is the allocation, so the command is write 5 with three pieces and write 4 with
        // two.
        std::function<void(int pieces)> arrange;
        uint16_t error;
        const char *sequence; // of the full ramp
    } failures[] = {
        {"heap exhausted", [&](int) { memory().set_heap(sim::PhoneMemory::heap_start, 0); },
         err::alloc_in_mobile_failed, "07:01"},
        {"poke refused", [&](int) { phone->wire().pc_faults.refuse_write = 2; }, err::power_ramp_setup_failed,
         "07:01 07:02"},
        // The allocation, the pieces, then the command.
        {"command refused", [&](int pieces) { phone->wire().pc_faults.refuse_write = 2 + pieces; },
         err::power_ramp_setup_failed, "07:01 02:01(25) 02:01(25) 02:01(14) 07:02"},
        {"no echo", [&](int) { never_answer(0x33); }, err::power_ramp_setup_failed,
         "07:01 02:01(25) 02:01(25) 02:01(14) 05:33 07:02"},
        // The free's own unanswered wait leaves the frame layer's word; the pair comes after it.
        {"no echo, free unanswered",
         [&](int) {
             never_answer(0x33);
             // The phone still releases the block here and only keeps its answer back; without the
             // release, expect_nothing_held() would report a leak that the library did not cause.
             phone->override_answer(0x07, 0x02, [](sim::Phone &p, const sim::Frame &f) {
                 p.state<sim::PhoneMemory>().release(get_u32(&f.data[1]));
             });
         },
         err::power_ramp_setup_failed, "07:01 02:01(25) 02:01(25) 02:01(14) 05:33 07:02"},
    };
    for (const Failure &f : failures) {
        SCOPED_TRACE(f.what);
        for (int which = 0; which < 2; ++which) {
            phone->clear_overrides();
            // Undoes the empty heap of the first case, which clear_overrides() is not relied on to
            // do.
            memory().set_heap(sim::PhoneMemory::heap_start, sim::PhoneMemory::heap_size);
            clear_error();
            f.arrange(which == 0 ? 3 : 2);
            mark();
            EXPECT_EQ(which == 0 ? WSetRampBid(h, ramp.data()) : WSetG74IndexRampBid(h, index.data()), 0);
            // The index ramp has no id of its own in the error word; its failures are stored under
            // WSetRampBid as well.
            EXPECT_EQ(WComGetLastError(), error_word(fid::WSetRampBid, f.error));
            if (which == 0) {
                EXPECT_EQ(staging_sequence(), f.sequence);
            }
            expect_nothing_held();
        }
    }
    mark();
    // A null ramp is turned down before the allocation, so no frame is sent.
    EXPECT_EQ(WSetRampBid(h, nullptr), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WSetRampBid, err::null_pointer));
    EXPECT_EQ(sent_hex(), "");
}

// Mode 2 sends a level alone, while modes 0 and 1 send values and a shape through phone memory.
// The arguments are checked before the first frame, and failures are stored under the WSetRampBid
// id.
TEST_F(RampTest, V28RampsByMode) {
    radio().v28 = true;
    const uint16_t values[15] = {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1010, 1020, 1021, 1022, 1023};
    uint16_t shape[16];
    for (uint16_t i = 0; i < 16; ++i) shape[i] = static_cast<uint16_t>(64 * i);

    // One argument at a time goes over its border. first + count = 16 is refused, while the
    // accepted calls below reach 15 (0 + 15 and 3 + 12); level 1024 is refused, while 1023 passes.
    // Mode 256 shows that the mode is compared in full width and not by its low byte, unlike the
    // modes of WSetRXTXTiming.
    struct Refused {
        const char *what;
        int32_t mode;
        uint8_t first, count;
        uint16_t level;
        const uint16_t *shape;
    } refused[] = {
        {"first 8 count 8", 0, 8, 8, 0, shape}, {"first 16", 2, 16, 0, 0, shape},
        {"count 16", 1, 0, 16, 0, shape},       {"level 1024", 2, 0, 0, 1024, shape},
        {"mode 3", 3, 0, 1, 0, shape},          {"mode -1", -1, 0, 1, 0, shape},
        {"mode 256", 256, 0, 1, 0, shape},      {"no shape", 0, 0, 1, 0, nullptr},
    };
    for (const Refused &r : refused) {
        SCOPED_TRACE(r.what);
        mark();
        EXPECT_EQ(WSetV28RampBid(h, r.mode, r.first, r.count, r.level, values, r.shape), 0);
        EXPECT_EQ(WComGetLastError(), error_word(fid::WSetRampBid, err::invalid_power_ramp));
        EXPECT_EQ(sent_hex(), "");
    }

    // Mode 2: one 6-byte request, no phone memory.
    mark();
    ASSERT_EQ(WSetV28RampBid(h, 2, 0, 15, 0x03FF, values, shape), 1);
    // The level 0x03FF goes out low byte first as FF 03. The count of 15 does not appear in the
    // request.
    EXPECT_EQ(sent_hex(), "05 06 03 33 02 00 FF 03 01");
    ASSERT_EQ(radio().v28_ramps.size(), 1u);
    EXPECT_EQ(radio().v28_ramps[0].level, 0x03FF);
    never_answer(0x33);
    EXPECT_EQ(WSetV28RampBid(h, 2, 0, 15, 0x03FF, values, shape), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WSetRampBid, err::power_ramp_setup_failed));
    phone->clear_overrides();

    // Modes 0 and 1: the values, the shape behind them, in one allocation of 2 · count + 32.
    for (int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        radio().v28_ramps.clear();
        mark();
        ASSERT_EQ(WSetV28RampBid(h, mode, 3, 12, 512, values, shape), 1);
        // 2 · 12 + 32 = 56 bytes, written as 25 + 25 + 6.
        EXPECT_EQ(staging_sequence(), "07:01 02:01(25) 02:01(25) 02:01(6) 05:33 07:02");
        const auto frames = sent_frames();
        EXPECT_EQ(hex(frames.front()), hex(frame(0x07, {0x01, 56, 0x00})));
        EXPECT_EQ(hex(frames[4]), hex(request({0x33, static_cast<uint8_t>(mode), 3, 12, 0x00, 0x02, 0x00,
                                              0x00, 0x44, 0x00, 0x01})));
        ASSERT_EQ(radio().v28_ramps.size(), 1u);
        // The values are taken from the start of the caller's array even though first is 3: first
        // is only passed on in the command and is not an index into values.
        EXPECT_EQ(radio().v28_ramps[0].values, std::vector<uint16_t>(values, values + 12));
        EXPECT_EQ(radio().v28_ramps[0].shape, std::vector<uint16_t>(shape, shape + 16));
        expect_nothing_held();
    }
    // Such a phone by port name: the "v28" profile.
    const auto v28 = sim::make_phone("v28", phone->clock());
    ASSERT_TRUE(v28);
    EXPECT_TRUE(v28->state<sim::RadioModel>().v28);

    // Count 0 needs no values.
    ASSERT_EQ(WSetV28RampBid(h, 0, 0, 0, 0, nullptr, shape), 1);
    memory().set_heap(sim::PhoneMemory::heap_start, 0);
    EXPECT_EQ(WSetV28RampBid(h, 1, 0, 1, 0, values, shape), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WSetRampBid, err::alloc_in_mobile_failed));
}

// Two steps in a fixed order: command 0x37 with the compensation, then the ordinary ramp download.
// The downloaded points must equal what the read function returns for the same arguments, which
// ties both functions to one table.
TEST_F(RampTest, R62RampSetsTheCompensationThenDownloadsTheScaledShape) {
    for (const R62Band &band : r62_bands) {
        SCOPED_TRACE(band.name);
        for (int32_t pcl = band.first_pcl; pcl <= band.last_pcl; ++pcl) {
            radio().pa_comps.clear();
            radio().ramps.clear();
            ASSERT_EQ(band.set(h, pcl, 1, 1, 900), 1) << pcl;
            // GSM compensates from PCL 6 on, PCN never.
            EXPECT_EQ(radio().pa_comps, (std::vector<uint8_t>{uint8_t(band.first_pcl == 5 && pcl >= 6)})) << pcl;
            Ramp expected{};
            ASSERT_EQ(band.read(900, pcl, 1, 1, expected.data()), 1);
            ASSERT_EQ(radio().ramps.size(), 1u);
            EXPECT_EQ(radio().ramps[0].points(), std::vector<uint16_t>(expected.begin(), expected.end())) << pcl;
        }
        mark();
        // A condition outside the table stops the call before the compensation, so the phone's
        // setting is not touched.
        EXPECT_EQ(band.set(h, band.first_pcl - 1, 0, 0, 900), 0);
        EXPECT_EQ(band.set(h, band.last_pcl + 1, 0, 0, 900), 0);
        EXPECT_EQ(band.set(h, band.first_pcl, 0, 3, 900), 0);
        EXPECT_EQ(WComGetLastError(), error_word(band.function_id, err::invalid_power_ramp));
        EXPECT_EQ(sent_hex(), "");
    }
    expect_nothing_held();

    // Slot 6 peaks at 1064: at 985 the compensation goes out, the ramp does not.
    radio().pa_comps.clear();
    radio().ramps.clear();
    mark();
    EXPECT_EQ(WSetR62GSMRamp(h, 5, 2, 0, 985), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WSetR62GSMRamp, err::invalid_top_value));
    // Only the compensation frame was sent. The call returns 0, yet the phone has already taken
    // the new compensation; a caller cannot read a 0 as "nothing changed".
    EXPECT_EQ(sent_hex(), "05 02 07 37 00");
    EXPECT_TRUE(radio().ramps.empty());
    ASSERT_EQ(WSetR62GSMRamp(h, 5, 2, 0, 984), 1);
    ASSERT_EQ(radio().ramps.size(), 1u);
    EXPECT_EQ(radio().ramps[0].points()[14], 1023);

    // A compensation the phone does not answer ends it there, with no pair of its own.
    never_answer(0x37);
    clear_error();
    mark();
    EXPECT_EQ(WSetR62PCNRamp(h, 3, 0, 0, 900), 0);
    // The error word is the one the read layer left behind; the set function adds nothing, and no
    // ramp follows.
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComRead, err::no_header));
    EXPECT_EQ(sent_hex(), "05 02 07 37 00");
}

// ---- Pass-through settings -------------------------------------------------------------------

TEST_F(RampTest, TimingModesGoOutAsTheirLowByteAndTheRefusedOnesNotAtAll) {
    // The decision is made on the low byte, not on the full number: 257 is sent as 1, -1 as 0xFF,
    // while 256 (low byte 0) and 0x10002 (low byte 2) are refused like 0 and 2.
    struct Case {
        int32_t mode;
        std::optional<uint8_t> sent;
    } cases[] = {{0, {}},      {2, {}},     {4, {}},    {5, {}},    {7, {}},     {1, 0x01}, {3, 0x03},
                 {6, 0x06},    {8, 0x08},   {255, 0xFF}, {-1, 0xFF}, {256, {}},  {257, 0x01}, {0x10002, {}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        power().power_modes.clear();
        mark();
        EXPECT_EQ(WSetRXTXTiming(h, c.mode), c.sent ? 1 : 0);
        // A refused mode returns 0 without storing an error, so the return value is the only sign
        // of it.
        EXPECT_EQ(WComGetLastError(), 0u);
        if (!c.sent) {
            EXPECT_EQ(sent_hex(), "");
            continue;
        }
        EXPECT_EQ(sent_hex(), hex(request({0x34, *c.sent, 0x01})));
        EXPECT_EQ(power().power_modes, (std::vector<uint8_t>{*c.sent}));
    }
}

TEST_F(RampTest, SmallSettingsAreOneRequestEachAndCountOnlyWhenEchoed) {
    ASSERT_EQ(WSetPaComp(h, 0x05), 1);
    ASSERT_EQ(WSetKeyValueRamp(h, 0x0123), 1);
    ASSERT_EQ(WSetXJ27PreChargeRampValue(h, 0x42), 1);
    // The 16-bit key value 0x0123 goes out low byte first as 23 01.
    EXPECT_EQ(sent_hex(), "05 02 07 37 05 | 05 04 01 43 23 01 01 | 05 03 06 36 42 00");
    EXPECT_EQ(radio().pa_comps, (std::vector<uint8_t>{0x05}));
    EXPECT_EQ(radio().key_value_ramps, (std::vector<uint16_t>{0x0123}));
    EXPECT_EQ(radio().precharge_values, (std::vector<uint8_t>{0x42}));
    for (uint8_t command : {0x37, 0x43, 0x36}) never_answer(command);
    EXPECT_EQ(WSetPaComp(h, 0x05), 0);
    EXPECT_EQ(WSetKeyValueRamp(h, 0x0123), 0);
    EXPECT_EQ(WSetXJ27PreChargeRampValue(h, 0x42), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComRead, err::no_header));
}

// Without the block the call fails and clears the outputs, in contrast to the PWM readers, which
// leave them alone. With it, the three outputs all take byte 0 of the block; 0x17 and 0x99 are not
// used.
TEST_F(RampTest, Xj27PrechargeValueIsReadFromBlock142) {
    uint8_t a = 9, b = 9, c = 9;
    EXPECT_EQ(WReadXJ27PreChargeRampValue(h, &a, &b, &c), 0);
    // The bytes are unsigned, so a sum of 0 means that all three are 0.
    EXPECT_EQ(a + b + c, 0);
    eelite().put(142, 0, {0x42, 0x17, 0x99});
    ASSERT_EQ(WReadXJ27PreChargeRampValue(h, &a, &b, &c), 1);
    EXPECT_EQ(a, 0x42);
    EXPECT_EQ(b, 0x42);
    EXPECT_EQ(c, 0x42);
}

// ---- The phone's ramp bookkeeping ------------------------------------------------------------

TEST_F(RampTest, RampNumberQueryWaits250MsAndPutsTheCallersTimeOutBack) {
    ASSERT_EQ(WComSetTimeOut(h, 400), 1);
    radio().ramp_numbers[{3, 5, 1, 2, 0}] = 0x1234;
    uint16_t number = 0;
    mark();
    ASSERT_EQ(WGetRampNumber(h, 3, 5, 1, 2, 0, &number), 1);
    EXPECT_EQ(sent_hex(), "05 07 02 9A 03 05 01 02 00 01");
    EXPECT_EQ(number, 0x1234);
    EXPECT_EQ(timeout(), 400u);
    ASSERT_EQ(WGetRampNumber(h, 3, 5, 1, 2, 1, &number), 1);
    // An unknown number is a successful answer of 0, so only the return value tells it from a
    // failure.
    EXPECT_EQ(number, 0); // unknown to the phone

    struct Failure {
        const char *what;
        std::function<void()> arrange;
        // 0 means that the elapsed time is not checked for this case.
        int64_t waited_ms;
    } failures[] = {
        {"silence", [&] { never_answer(0x9A); }, 250},
        {"a number cut short", [&] { radio().answer_length = 2; }, 0},
        {"the echo alone", [&] { radio().answer_length = 1; }, 0},
        {"request refused", [&] { phone->wire().pc_faults.refuse_write = 1; }, 0},
    };
    for (const Failure &f : failures) {
        SCOPED_TRACE(f.what);
        phone->clear_overrides();
        radio().answer_length.reset();
        f.arrange();
        number = 0x5555;
        mark();
        EXPECT_EQ(WGetRampNumber(h, 3, 5, 1, 2, 0, &number), 0);
        // The caller's variable is written only after a complete answer.
        EXPECT_EQ(number, 0x5555);
        EXPECT_EQ(timeout(), 400u);
        if (f.waited_ms) {
            EXPECT_EQ(elapsed_ms(), f.waited_ms);
        }
    }
}

// An answer without a condition byte still counts as success and is reported as 'P'. Only silence
// is a failure: it ends after 250 ms although the caller's limit is 1000 ms, leaves the output
// alone and restores the limit.
TEST_F(RampTest, RampConditionIsTheAnswersByteOrP) {
    uint8_t condition = 0;
    ASSERT_EQ(WGetRampConditions(h, 0x11, 0x22, &condition), 1);
    EXPECT_EQ(sent_hex(), "05 03 06 9B 11 22");
    EXPECT_EQ(condition, 'N');
    radio().ramp_condition.reset();
    ASSERT_EQ(WGetRampConditions(h, 0x11, 0x22, &condition), 1);
    EXPECT_EQ(condition, 'P');
    ASSERT_EQ(WComSetTimeOut(h, 1000), 1);
    never_answer(0x9B);
    condition = 0;
    mark();
    EXPECT_EQ(WGetRampConditions(h, 1, 2, &condition), 0);
    EXPECT_EQ(elapsed_ms(), 250);
    EXPECT_EQ(condition, 0);
    EXPECT_EQ(timeout(), 1000u);
}

} // namespace
} // namespace qvx::testing

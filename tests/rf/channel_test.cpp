/*
 * Checks the calls that tune the phone: the channel setters of the single chips, band with
 * channel, the broadcast channel, the programming word, the timing scenario and the XJ27 frequency
 * index. The tests compare the exact frames on the wire and then what the radio model recorded. A
 * gain travels as gain + 40 in one byte, and 16-bit values go low byte first. For refused
 * arguments, mark() followed by an empty sent_hex() shows that nothing went out. Reporting
 * differs: the chip setters refuse without setting an error, while band with channel names one.
 */
#include "rf/rf_test.h"

#include <functional>
#include <string>

namespace qvx::testing {
namespace {

using ChannelSetter = int32_t (*)(QvxHandle, uint32_t, uint32_t, uint16_t, int32_t);

struct Chip {
    const char *name;
    ChannelSetter set;
    // Gain limits in dB, both inclusive.
    int32_t lowest, highest;
};
const Chip chips[] = {
    {"WSetChannelHitachi", WSetChannelHitachi, -22, 58},
    {"WSetChannelSmarti", WSetChannelSmarti, -20, 60},
    {"WSetChannelHitachiIV", WSetChannelHitachiIV, -26, 58},
    {"WSetChannelHitachiIVPlus", WSetChannelHitachiIVPlus, -28, 62},
    {"WSetChannelSmartiPlus", WSetChannelSmartiPlus, -20, 60},
};

class ChannelTest : public RfTest {};

// Runs every case on every chip. The channel cases sit on both sides of each edge: 124, 512 to 885
// and 975 to 1024 are taken, while 125, 511, 886, 974 and 1025 are refused.
TEST_F(ChannelTest, EachChipTakesItsGainsAndTheChannelsOfTheBands) {
    struct Case {
        const char *what;
        uint32_t path, lna;
        uint16_t channel;
        // A function, because the limits depend on the chip: the lowest gain is -22 for one and
        // -28 for another.
        std::function<int32_t(const Chip &)> gain;
        bool sent;
    };
    const auto lowest = [](const Chip &c) { return c.lowest; };
    const auto fixed = [](int32_t g) { return [g](const Chip &) { return g; }; };
    const Case cases[] = {
        {"lowest gain", 0, 0, 62, lowest, true},
        {"below the lowest", 0, 0, 62, [](const Chip &c) { return c.lowest - 1; }, false},
        {"highest gain", 0, 0, 62, [](const Chip &c) { return c.highest; }, true},
        {"above the highest", 0, 0, 62, [](const Chip &c) { return c.highest + 1; }, false},
        {"channel 124", 0, 0, 124, fixed(0), true},
        {"channel 125", 0, 0, 125, fixed(0), false},
        {"channel 511", 0, 0, 511, fixed(0), false},
        {"channel 512", 0, 0, 512, fixed(0), true},
        {"channel 885", 0, 0, 885, fixed(0), true},
        {"channel 886", 0, 0, 886, fixed(0), false},
        {"channel 974", 0, 0, 974, fixed(0), false},
        {"channel 975", 0, 0, 975, fixed(0), true},
        {"channel 1024", 0, 0, 1024, fixed(0), true},
        {"channel 1025", 0, 0, 1025, fixed(0), false},
        {"LNA 1 on the monitor path", 1, 1, 62, fixed(0), true},
        {"LNA 2", 0, 2, 62, fixed(0), false},
        {"path 2", 2, 0, 62, fixed(0), false},
    };
    for (const Chip &chip : chips) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(chip.name) + ", " + c.what);
            // A refusal is expected to leave the last error at 0, so an older error must be gone
            // first. The return value is all the caller gets.
            clear_error();
            radio().channels.clear();
            mark();
            const int32_t gain = c.gain(chip);
            EXPECT_EQ(chip.set(h, c.path, c.lna, c.channel, gain), c.sent ? 1 : 0);
            EXPECT_EQ(WComGetLastError(), 0u);
            if (!c.sent) {
                EXPECT_EQ(sent_hex(), "");
                EXPECT_EQ(elapsed_ms(), 0);
                continue;
            }
            // Adding 40 makes the gain non-negative: -28 becomes 12 and 62 becomes 102. As that
            // stays below 128, bit 7 is free for the LNA.
            const auto gain_byte = static_cast<uint8_t>((gain + 40) | (c.lna ? 0x80 : 0));
            const uint8_t command = c.path == 0 ? 0x31 : 0x32;
            EXPECT_EQ(sent_hex(), hex(request({command, static_cast<uint8_t>(c.channel),
                                               static_cast<uint8_t>(c.channel >> 8), gain_byte, 0x01})));
            ASSERT_EQ(radio().channels.size(), 1u);
            EXPECT_EQ(radio().channels[0].gain_byte, gain_byte);
        }
    }
}

TEST_F(ChannelTest, GainAndLnaShareTheGainByte) {
    // 10 + 40 = 50 = 0x32, and the LNA adds 0x80, which makes B2. Channel 62 goes out as 3E 00.
    ASSERT_EQ(WSetChannelSmarti(h, 0, 1, 62, 10), 1);
    EXPECT_EQ(sent_hex(), "05 05 00 31 3E 00 B2 01");
    EXPECT_EQ(received_hex(), "05 01 04 31");
    // Only the Plus chip of the Hitachi line goes above 58 dB.
    EXPECT_EQ(WSetChannelHitachi(h, 0, 0, 62, 59), 0);
    EXPECT_EQ(WSetChannelHitachiIVPlus(h, 0, 0, 62, 59), 1);
}

// The scripted reply to 0x32 echoes 0x31, so the call fails in the read. The script serves that
// one call, and the repeat gets the normal echo.
TEST_F(ChannelTest, MonitorPathWaitsForItsOwnEcho) {
    // An answer to the other path is no answer to this one.
    phone->script(0x05, 0x32, {{0x05, {0x31}}});
    mark();
    EXPECT_EQ(WSetChannelHitachi(h, 1, 0, 62, 0), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComRead, err::no_header));
    EXPECT_EQ(WSetChannelHitachi(h, 1, 0, 62, 0), 1);
}

// ---- Band with channel ---------------------------------------------------------------------

TEST_F(ChannelTest, BandWithChannelGoesOutWithLnaBeforeTheGainAndTakesThePhonesVerdict) {
    // In the call the LNA stands before the gain, in the frame after it: 3C is 20 + 40 and the 01
    // behind it is the LNA. Path 1 changes the command from 0x73 to 0x74, and -40 dB goes out as
    // 00.
    ASSERT_EQ(WSetBandWithChannel(h, 3, 600, 0, 1, 20), 1);
    EXPECT_EQ(sent_hex(), "05 07 02 73 03 58 02 3C 01 01");
    ASSERT_EQ(radio().band_channels.size(), 1u);
    EXPECT_EQ(radio().band_channels[0].verdict, 0x00);

    mark();
    ASSERT_EQ(WSetBandWithChannel(h, 7, 128, 1, 0, -40), 1);
    EXPECT_EQ(sent_hex(), "05 07 02 74 07 80 00 00 00 01");

    // An answer is the echoed command and one verdict byte, 0x00 meaning taken. A missing or an
    // extra byte is a length error, even when the verdict in it is 0x00.
    struct Verdict {
        Bytes answer;
        uint16_t error;
    } verdicts[] = {
        {{0x73, 0xFD}, err::invalid_lna},
        {{0x73, 0xFE}, err::invalid_gain},
        {{0x73, 0xFF}, err::invalid_band},
        {{0x73}, err::unexpected_length},
        {{0x73, 0x00, 0x00}, err::unexpected_length},
    };
    for (const Verdict &v : verdicts) {
        SCOPED_TRACE(hex(v.answer));
        phone->script(0x05, 0x73, {{0x05, v.answer}});
        EXPECT_EQ(WSetBandWithChannel(h, 3, 600, 0, 1, 20), 0);
        EXPECT_EQ(WComGetLastError(), error_word(fid::WSetBandWithChannel, v.error));
    }
    // The phone's own rule: gains above 80 dB are no gains.
    EXPECT_EQ(WSetBandWithChannel(h, 3, 600, 0, 0, 81), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WSetBandWithChannel, err::invalid_gain));
}

// Arguments refused before sending, a failed write and a missing answer share one return value and
// one error word, so a caller cannot tell them apart by these.
TEST_F(ChannelTest, BandWithChannelRefusalsAndLostExchangesAreOneError) {
    struct Refusal {
        const char *what;
        int32_t band;
        uint16_t channel;
        int32_t path, lna, gain;
    } refusals[] = {
        {"band -1", -1, 600, 0, 0, 0},       {"band 8", 8, 600, 0, 0, 0},
        {"band 0 channel 0", 0, 0, 0, 0, 0}, {"band 3 channel 511", 3, 511, 0, 0, 0},
        {"band 4 channel 811", 4, 811, 0, 0, 0},
        {"LNA 2", 3, 600, 0, 2, 0},          {"LNA -1", 3, 600, 0, -1, 0},
        {"path 2", 3, 600, 2, 0, 0},         {"gain -41", 3, 600, 0, 0, -41},
        // 300 would go out as 44 dB and be taken.
        {"gain 216", 3, 600, 0, 0, 216},     {"gain 300", 3, 600, 0, 0, 300},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.what);
        mark();
        EXPECT_EQ(WSetBandWithChannel(h, r.band, r.channel, r.path, r.lna, r.gain), 0);
        EXPECT_EQ(WComGetLastError(), error_word(fid::WSetBandWithChannel, err::level1_bad_response));
        EXPECT_EQ(sent_hex(), "");
    }
    // Band 1 has channel 0; the largest gain that fits a byte goes to the phone, which judges it.
    mark();
    EXPECT_EQ(WSetBandWithChannel(h, 1, 0, 0, 0, 0), 1);
    EXPECT_EQ(sent_hex(), "05 07 02 73 01 00 00 28 00 01");
    mark();
    // 215 + 40 = 255 is the last gain that fits the byte; 216 would need 256 and is refused above
    // without sending.
    EXPECT_EQ(WSetBandWithChannel(h, 3, 600, 0, 0, 215), 0);
    EXPECT_EQ(sent_hex(), "05 07 02 73 03 58 02 FF 00 01");
    EXPECT_EQ(WComGetLastError(), error_word(fid::WSetBandWithChannel, err::invalid_gain));

    phone->wire().pc_faults.refuse_write = 1;
    EXPECT_EQ(WSetBandWithChannel(h, 3, 600, 0, 0, 0), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WSetBandWithChannel, err::level1_bad_response));
    never_answer(0x73);
    mark();
    EXPECT_EQ(WSetBandWithChannel(h, 3, 600, 0, 0, 0), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WSetBandWithChannel, err::level1_bad_response));
    // The lost answer costs the full timeout of 250 ms.
    EXPECT_EQ(elapsed_ms(), 250);
}

// ---- Broadcast channel, programming word, timing scenario ------------------------------------

TEST_F(ChannelTest, BroadcastChannelIsSentWithoutWaitingAndItsAnswerHarmsNothing) {
    // This frame carries the channel before the band. The call returns without reading the answer,
    // so the next call must skip the 0x98 acknowledgement to find its own echo.
    ASSERT_EQ(WSetBCCHInfo(h, 3, 600), 1);
    EXPECT_EQ(sent_hex(), "05 04 01 98 58 02 03");
    EXPECT_LT(elapsed_ms(), 2);
    // The phone's acknowledgement arrives while the next request waits for its own echo.
    ASSERT_EQ(WSetTxProgrammingWord(h, 0x1234), 1);
    EXPECT_EQ(sent_hex(), "05 04 01 98 58 02 03 | 05 04 01 44 34 12 01");
    EXPECT_EQ(received_hex(), "05 01 04 98 | 05 01 04 44");
    ASSERT_TRUE(radio().bcch.has_value());
    EXPECT_EQ(radio().bcch->channel, 600);
    EXPECT_EQ(radio().bcch->band, 3);
    EXPECT_EQ(radio().tx_programming_words, (std::vector<uint16_t>{0x1234}));

    // Channel 0 in band 1 is refused here, although band with channel takes it. The error word
    // carries the id of WSetBandWithChannel, not one of its own.
    struct Refusal {
        uint32_t band;
        uint16_t channel;
    } refusals[] = {{1, 0}, {2, 0}, {0, 125}, {8, 600}, {0xFFFFFFFF, 600}, {7, 252}};
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(::testing::Message() << "band " << r.band << " channel " << r.channel);
        mark();
        EXPECT_EQ(WSetBCCHInfo(h, r.band, r.channel), 0);
        EXPECT_EQ(WComGetLastError(), error_word(fid::WSetBandWithChannel, err::invalid_band));
        EXPECT_EQ(sent_hex(), "");
    }

    ASSERT_EQ(WResetBCCHInfo(h), 1);
    EXPECT_FALSE(radio().bcch.has_value());
    // Unlike the broadcast channel, the programming word waits for its echo, so a silent phone
    // makes it fail.
    never_answer(0x44);
    EXPECT_EQ(WSetTxProgrammingWord(h, 1), 0);
}

TEST_F(ChannelTest, TimingScenarioIsStagedInPhoneMemoryAndFreedOnEveryPath) {
    const Bytes scenario = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                            21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40};
    const auto length = static_cast<uint16_t>(scenario.size());
    // The scenario is copied into allocated phone memory, request 0x42 passes its address, and the
    // memory is freed. On the wire that is 07 with 01 and the length 40, the pokes, 42 with the
    // address 00 00 44 00, then 07 with 02 and the same address.
    ASSERT_EQ(WSetTimingScenario(h, length, scenario.data()), 1);
    ASSERT_EQ(radio().timing_scenarios.size(), 1u);
    EXPECT_EQ(hex(radio().timing_scenarios[0]), hex(scenario));
    const auto frames = sent_frames();
    // Keeps the size() - 2 index below within the list.
    ASSERT_GE(frames.size(), 4u);
    EXPECT_EQ(hex(frames.front()), hex(frame(0x07, {0x01, 40, 0x00})));
    EXPECT_EQ(hex(frames[frames.size() - 2]), hex(request({0x42, 0x00, 0x00, 0x44, 0x00})));
    EXPECT_EQ(hex(frames.back()), hex(frame(0x07, {0x02, 0x00, 0x00, 0x44, 0x00})));
    EXPECT_TRUE(memory().allocations().empty());

    struct Failure {
        const char *what;
        std::function<void()> arrange;
        uint16_t error;
    } failures[] = {
        {"no memory", [&] { memory().set_heap(sim::PhoneMemory::heap_start, 0); }, err::alloc_in_mobile_failed},
        {"no echo", [&] { never_answer(0x42); }, err::timing_scenario_failed},
        // Allocation, two pokes, the request: the fifth write is the free.
        {"free not sent", [&] { phone->wire().pc_faults.refuse_write = 5; }, err::free_failed},
    };
    for (const Failure &f : failures) {
        SCOPED_TRACE(f.what);
        // Undoes the arrangement of the case before; an empty heap or a silenced 0x42 would
        // otherwise end the next case too early, with the wrong error.
        phone->clear_overrides();
        memory().set_heap(sim::PhoneMemory::heap_start, sim::PhoneMemory::heap_size);
        f.arrange();
        EXPECT_EQ(WSetTimingScenario(h, length, scenario.data()), 0);
        EXPECT_EQ(WComGetLastError(), error_word(fid::WSetTimingScenario, f.error));
        // When the free itself is not sent, the phone still holds the allocation, so only the
        // other failures can demand an empty list.
        if (f.error != err::free_failed) {
            EXPECT_TRUE(memory().allocations().empty());
        }
        EXPECT_EQ(memory().bad_frees(), 0u);
    }

    phone->clear_overrides();
    clear_error();
    mark();
    // A length of 0 and a null pointer are refused before the allocation, so not a single frame
    // goes out.
    EXPECT_EQ(WSetTimingScenario(h, 0, scenario.data()), 0);
    EXPECT_EQ(WSetTimingScenario(h, 4, nullptr), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WSetTimingScenario, err::timing_scenario_failed));
    EXPECT_EQ(sent_hex(), "");
}

// ---- The XJ27's frequency index --------------------------------------------------------------

TEST(Xj27FrequencyIndex, RowsApplyInTheirOrder) {
    struct Case {
        uint32_t arfcn;
        int32_t band;
        // Channels 0 and 124 get their index even with set 9, whereas 128 in band 7 needs set 3
        // (128 + 720 = 848) and gives -1 with set 0.
        uint32_t set;
        int32_t index;
    } cases[] = {
        {0, 3, 9, 125},    {1, 0, 0, 1},      {124, 7, 9, 124},  {975, 1, 0, 126}, {1023, 0, 0, 174},
        {1024, 1, 0, -1},  {512, 3, 0, 175},  {885, 3, 1, 548},  {885, 3, 3, 548}, {886, 3, 0, -1},
        {512, 3, 2, -1},   {810, 4, 0, 847},  {810, 4, 3, 847},  {810, 4, 2, 473}, {811, 4, 0, -1},
        {810, 4, 1, -1},   {128, 7, 3, 848},  {251, 0, 3, 971},  {128, 7, 0, -1},  {252, 7, 3, -1},
        {600, 3, 4, -1},   {125, 0, 0, -1},
        // Below a DCS or PCS band's first channel is no channel of it.
        {128, 3, 0, -1},   {511, 3, 0, -1},   {300, 4, 0, -1},   {300, 4, 2, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.arfcn << " band " << c.band << " set " << c.set);
        EXPECT_EQ(WCalc_XJ27_ARFCN2LinFreqIdx(c.arfcn, c.band, c.set), c.index);
    }
}

} // namespace
} // namespace qvx::testing

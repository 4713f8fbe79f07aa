// The store must never lose a block that was valid, whatever moment the phone loses power.
// Each sequence of operations is cut after every single flash piece the phone acknowledged,
// and torn inside every piece: each prefix of its bytes programmed and the next byte only
// partly. The phone is powered on again, the store reopened and repaired as its messages ask,
// and every block must then read back as it was before the interrupted operation or as it was
// after it; the rest of the sequence must then work on that, and another opening must find
// the same. A second cut, clean or torn, during the repair must not change the outcome either.
// Sequences start on an erased area and on stores whose directory or data area is nearly full.
//
// QVX_POWER_LOSS_SAMPLE=N tries only every N-th torn cut (clean ones are always all tried),
// for the slow runs under valgrind and the sanitizers.
#include "stores/ees_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <unordered_set>

namespace qvx::testing {
namespace {

using namespace qvx::sim::ees;

struct Op {
    enum Kind { open, write, remove } kind = open;
    uint16_t block = 0;
    Bytes data;
    uint16_t refused = 0; // the error it fails with when nothing is cut (a full store); 0: none
};

// The blocks the store holds: number -> content.
using Contents = std::map<uint16_t, Bytes>;

struct Sequence {
    std::string name = {};
    std::vector<Op> ops = {};
    Bytes image = {};     // the area it starts on; empty: erased
    Contents start = {};  // the blocks that image holds
    bool tight = false;   // nearly full: after a cut a write may find no room where it did
};

constexpr uint16_t blocks_in_use = 6;   // sequences use blocks 0-5
constexpr uint16_t spare_block = 9;     // written after each recovery
constexpr int repair_rounds = 8;        // openings a recovery may take
// Which of the bits a torn byte was to clear did go: every other one, the other half, all but
// the lowest. Together they leave each state field and each layout byte somewhere on its way.
constexpr uint8_t torn_bits[] = {0x55, 0xAA, 0xFE};
// Of the torn cuts during a recovery, which are many more, every 16th is tried.
constexpr size_t second_torn_sample = 16;

Contents after_op(const Op &op, Contents contents) {
    if (op.refused) return contents;
    if (op.kind == Op::write) contents[op.block] = op.data;
    if (op.kind == Op::remove) contents.erase(op.block);
    return contents;
}

std::string describe(const Contents &contents) {
    std::string text;
    for (auto &[block, data] : contents)
        text += "[" + std::to_string(block) + ": " + std::to_string(data.size()) + " bytes] ";
    return text.empty() ? "(none)" : text;
}

// Where the power goes: after a piece was acknowledged, or while it was programmed.
struct CutAt {
    size_t piece = 0;
    std::optional<sim::TornWrite> torn;
};

std::string describe(const CutAt &cut) {
    std::string text = (cut.torn ? "torn in piece " : "cut after piece ") + std::to_string(cut.piece);
    if (cut.torn) {
        char bits[8];
        std::snprintf(bits, sizeof bits, "%02X", cut.torn->partial_bits);
        text += " after " + std::to_string(cut.torn->programmed) + " bytes, bits " + bits;
    }
    return text;
}

size_t torn_sample() {
    const char *text = std::getenv("QVX_POWER_LOSS_SAMPLE");
    const long n = text ? std::strtol(text, nullptr, 10) : 1;
    return n > 1 ? static_cast<size_t>(n) : 1;
}

// Every clean cut of pieces of these sizes, and every `sample`-th torn one.
std::vector<CutAt> cuts_of(const std::vector<size_t> &sizes, size_t sample, size_t &torn_counter) {
    std::vector<CutAt> cuts;
    for (size_t k = 1; k <= sizes.size(); ++k) {
        cuts.push_back({k, std::nullopt});
        for (size_t programmed = 0; programmed <= sizes[k - 1]; ++programmed) {
            for (uint8_t bits : torn_bits) {
                if (torn_counter++ % sample == 0) cuts.push_back({k, sim::TornWrite{programmed, bits}});
                if (programmed == sizes[k - 1]) break; // no byte left to tear
            }
        }
    }
    return cuts;
}

uint64_t fingerprint(size_t op, bool reported_done, const Bytes &flash) {
    uint64_t hash = 1469598103934665603ull ^ (op * 2 + reported_done);
    for (uint8_t byte : flash) hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

class EesPowerLossTest : public EesTest {
  protected:
    sim::ees::PowerSupply &power() { return phone->state<sim::ees::PowerSupply>(); }

    void arm(const CutAt &cut) {
        if (cut.torn) tear_piece(*phone, cut.piece, *cut.torn);
        else cut_power_after(*phone, cut.piece);
    }

    void power_up(const Sequence &sequence) {
        // Tens of thousands of runs would otherwise keep every byte they sent.
        phone->wire().clear_log();
        phone->clear_requests();
        mark();
        memory().erase(area_start, area_size);
        if (!sequence.image.empty()) memory().write(area_start, sequence.image);
        power_on(*phone);
    }

    // The area as `lay_out` leaves it on an erased one.
    Bytes image_of(const std::function<void()> &lay_out) {
        memory().erase(area_start, area_size);
        lay_out();
        return memory().read(area_start, area_size);
    }

    int32_t perform(const Op &op) {
        switch (op.kind) {
        case Op::open: return WEesInit(h);
        case Op::write: return write_block(op.block, op.data);
        case Op::remove: return WEesDeleteBlock(h, op.block);
        }
        return 0;
    }

    // What the cut interrupted: the operation under way, and the contents before and after it.
    struct Cut {
        size_t op = 0;
        bool reported_done = false;
        Contents before, after;
    };

    // Runs the sequence from its start with the power going as `at` says (piece 0: never).
    Cut run_until_cut(const Sequence &sequence, const CutAt &at) {
        power_up(sequence);
        arm(at);
        Cut cut;
        cut.before = sequence.start;
        const auto &ops = sequence.ops;
        for (size_t i = 0; i < ops.size(); ++i) {
            cut.after = after_op(ops[i], cut.before);
            const int32_t result = perform(ops[i]);
            if (power().cut) {
                cut.op = i;
                cut.reported_done = result == 1;
                return cut;
            }
            EXPECT_EQ(result, ops[i].refused ? 0 : 1) << "operation " << i << ": " << message();
            if (ops[i].refused) {
                EXPECT_EQ(WComGetLastError() & 0xFFFF, ops[i].refused) << "operation " << i;
            }
            cut.before = cut.after;
        }
        cut.op = ops.size();
        return cut;
    }

    // Opens the store, retiring what the messages name, until it opens. False when the power
    // went meanwhile.
    bool recover() {
        for (int round = 0; round < repair_rounds; ++round) {
            if (WEesInit(h) == 1) return true;
            if (power().cut) return false;
            const std::string text = message();
            int logical = 0, starting = 0, ending = 0, entry = 0;
            EXPECT_EQ(WComGetLastError() & 0xFFFF, err::invalid_block_state) << text;
            if (std::sscanf(text.c_str(), "Logischer Block %d umkopieren, Starting: %d Ending %d",
                            &logical, &starting, &ending) == 3) {
                if (starting == 65535) continue; // the opening got interrupted: open again
                entry = starting;
            } else if (std::sscanf(text.c_str(),
                                   "Logischer Block %d hat ungueltigen Zustand: Started im "
                                   "Phys-Block %d",
                                   &logical, &entry) != 2) {
                ADD_FAILURE() << "no repair for: " << text;
                return true;
            }
            const int32_t retired =
                WEesDeleteBlockWithPhysicalNr(h, static_cast<uint16_t>(entry));
            if (power().cut) return false;
            EXPECT_EQ(retired, 1) << "retiring entry " << entry;
        }
        ADD_FAILURE() << "still not open after " << repair_rounds << " openings: " << message();
        return true;
    }

    Contents read_all() {
        Contents contents;
        for (uint16_t block = 0; block <= spare_block; ++block)
            if (WEesDoesBlockExist(block)) contents[block] = read_block(block);
        return contents;
    }

    // A write after the repair: done, or in a nearly full store perhaps refused for room.
    void write_into(Contents &model, uint16_t block, const Bytes &data, bool tight) {
        if (write_block(block, data) == 1) {
            model[block] = data;
            return;
        }
        const uint32_t error = WComGetLastError() & 0xFFFF;
        EXPECT_TRUE(tight && (error == err::no_directory_space || error == err::no_data_space))
            << "writing block " << block << ": error " << error << ", " << message();
    }

    // The rest of the sequence after the repair, on what the repair found.
    void go_on(const Op &op, Contents &model, bool tight) {
        switch (op.kind) {
        case Op::open: ASSERT_EQ(WEesInit(h), 1) << message(); break;
        case Op::write: write_into(model, op.block, op.data, tight); break;
        case Op::remove:
            if (model.erase(op.block)) {
                EXPECT_EQ(WEesDeleteBlock(h, op.block), 1) << "deleting block " << op.block;
            } else {
                EXPECT_EQ(WEesDeleteBlock(h, op.block), 0);
                EXPECT_EQ(WComGetLastError() & 0xFFFF, err::block_missing);
            }
            break;
        }
    }

    // The store holds one of the two outcomes, and goes on working through the rest of the
    // sequence and another opening.
    void expect_outcome(const Sequence &sequence, const Cut &cut, const std::string &where) {
        SCOPED_TRACE(where);
        const Contents found = read_all();
        const bool after = found == cut.after;
        const bool before = !cut.reported_done && found == cut.before;
        ASSERT_TRUE(after || before) << "found " << describe(found) << "\nbefore "
                                     << describe(cut.before) << "\nafter " << describe(cut.after);

        Contents expected = found;
        for (size_t i = cut.op + 1; i < sequence.ops.size() && !HasFatalFailure(); ++i)
            go_on(sequence.ops[i], expected, sequence.tight);
        ASSERT_EQ(read_all(), expected) << "after the rest of the sequence";

        write_into(expected, spare_block, pattern(12, 0xC3), sequence.tight);
        if (!found.empty()) write_into(expected, found.begin()->first, pattern(5, 0x3C), sequence.tight);
        ASSERT_EQ(WEesInit(h), 1) << message();
        EXPECT_EQ(read_all(), expected) << "after another opening";
    }

    struct Tally {
        size_t clean = 0, torn = 0, same = 0, second = 0;
        size_t tried() const { return clean + torn + second; }
    };

    // Every cut point of a sequence, and every second cut during each recovery.
    void cut_everywhere(const Sequence &sequence) {
        SCOPED_TRACE(sequence.name);
        // A run without a cut tells how many pieces, of which sizes, the sequence writes.
        const Cut whole = run_until_cut(sequence, {});
        EXPECT_EQ(whole.op, sequence.ops.size());
        const std::vector<size_t> sizes = power().piece_sizes;
        EXPECT_GT(sizes.size(), 0u);

        // Cuts that leave the same flash in the same operation end the same way: one of them
        // is followed through.
        std::unordered_set<uint64_t> seen;
        Tally tally;
        size_t torn_counter = 0;
        for (const CutAt &at : cuts_of(sizes, torn_sample(), torn_counter)) {
            if (HasFatalFailure()) break;
            const Cut cut = run_until_cut(sequence, at);
            ++(at.torn ? tally.torn : tally.clean);
            const std::string where = describe(at) + " of " + std::to_string(sizes.size()) +
                                      ", in operation " + std::to_string(cut.op);
            EXPECT_LT(cut.op, sequence.ops.size()) << where;
            const Bytes flash = memory().read(area_start, area_size);
            if (!seen.insert(fingerprint(cut.op, cut.reported_done, flash)).second) {
                ++tally.same;
                continue;
            }

            // Recover without a second cut, noting what the recovery writes.
            power_on(*phone);
            cut_power_after(*phone, 0);
            EXPECT_TRUE(recover()) << where;
            const std::vector<size_t> recovery = power().piece_sizes;
            expect_outcome(sequence, cut, where);

            for (const CutAt &second :
                 cuts_of(recovery, torn_sample() * second_torn_sample, torn_counter)) {
                if (HasFatalFailure()) break;
                memory().write(area_start, flash);
                power_on(*phone);
                arm(second);
                ++tally.second;
                const bool finished = recover();
                const std::string again = where + ", then " + describe(second) + " of the recovery";
                EXPECT_TRUE(power().cut) << again;
                EXPECT_TRUE(!finished || power().cut);
                if (!seen.insert(fingerprint(cut.op, cut.reported_done,
                                             memory().read(area_start, area_size)))
                         .second) {
                    ++tally.same;
                    continue;
                }
                power_on(*phone);
                cut_power_after(*phone, 0);
                EXPECT_TRUE(recover()) << again;
                expect_outcome(sequence, cut, again);
            }
        }
        std::printf("[ power loss ] %s: %zu cut points tried (%zu pieces: %zu clean and %zu torn "
                    "cuts; %zu second cuts during recoveries; %zu left flash as another did)\n",
                    sequence.name.c_str(), tally.tried(), sizes.size(), tally.clean, tally.torn,
                    tally.second, tally.same);
    }

    // Directory entries 0-121 retired, blocks 0 and 1 in 122 and 123: four entries are free.
    Sequence near_full_directory() {
        Sequence s{.name = "nearly full directory",
                   .start = {{0, pattern(8, 0x40)}, {1, pattern(6, 0x50)}},
                   .tight = true};
        s.image = image_of([&] {
            put_formatted_header();
            for (uint16_t number = 0; number < 122; ++number)
                put_block(number, number % blocks_in_use, static_cast<uint16_t>(2 * number),
                          pattern(2, static_cast<uint8_t>(number)), state::invalid);
            put_block(122, 0, 244, s.start[0]);
            put_block(123, 1, 252, s.start[1]);
        });
        s.ops = {
            {Op::open, 0, {}},
            {Op::write, 2, pattern(10, 1)}, {Op::write, 0, pattern(12, 2)}, // a rewrite
            {Op::remove, 1, {}},            {Op::write, 1, pattern(4, 3)},
            {Op::write, 3, pattern(6, 4)},  // the last free entry
            {Op::write, 4, pattern(2, 5), err::no_directory_space},
            {Op::open, 0, {}},              {Op::remove, 0, {}},
            {Op::write, 0, pattern(3, 6), err::no_directory_space},
        };
        return s;
    }

    // 6840 of the 6912 data bytes taken (retired copies, blocks 0 and 1): 72 are free.
    Sequence near_full_data_area() {
        Sequence s{.name = "nearly full data area",
                   .start = {{0, pattern(200, 0x60)}, {1, pattern(40, 0x70)}},
                   .tight = true};
        s.image = image_of([&] {
            put_formatted_header();
            for (uint16_t number = 0; number < 6; ++number)
                put_block(number, number, static_cast<uint16_t>(1100 * number),
                          pattern(1100, static_cast<uint8_t>(number)), state::invalid);
            put_block(6, 0, 6600, s.start[0]);
            put_block(7, 1, 6800, s.start[1]);
        });
        s.ops = {
            {Op::open, 0, {}},
            {Op::write, 2, pattern(30, 1)}, {Op::write, 0, pattern(20, 2)}, // a rewrite
            {Op::remove, 1, {}},
            {Op::write, 1, pattern(21, 3)}, // leaves 1 byte, rounded away
            {Op::write, 3, {}, err::no_data_space},
            {Op::open, 0, {}},              {Op::remove, 2, {}},
            {Op::write, 2, pattern(1, 4), err::no_data_space},
        };
        return s;
    }
};

Op open_op() { return {Op::open, 0, {}}; }
Op write_op(uint16_t block, size_t length, uint8_t seed) {
    return {Op::write, block, pattern(length, seed)};
}
Op remove_op(uint16_t block) { return {Op::remove, block, {}}; }

TEST_F(EesPowerLossTest, ScriptedSequence) {
    const Sequence sequence{.name = "scripted sequence",
                            .ops = {
                                open_op(), // formats the erased area
                                write_op(1, 5, 1), write_op(2, 20, 2),
                                write_op(1, 40, 3), // a rewrite over 3 pieces
                                write_op(3, 0, 4), remove_op(2), write_op(2, 17, 5), open_op(),
                                write_op(3, 16, 6), remove_op(1), write_op(1, 3, 7),
                            }};
    cut_everywhere(sequence);
}

// One test a seed, so that they run side by side.
class EesPowerLossRandomTest : public EesPowerLossTest,
                               public ::testing::WithParamInterface<unsigned> {};

TEST_P(EesPowerLossRandomTest, Sequence) {
    std::mt19937 random(GetParam());
    Sequence sequence{.name = "random sequence " + std::to_string(GetParam()), .ops = {open_op()}};
    Contents contents;
    for (int i = 0; i < 12; ++i) {
        const unsigned roll = random() % 100;
        if (roll < 20 && !contents.empty()) {
            auto it = contents.begin();
            std::advance(it, random() % contents.size());
            sequence.ops.push_back(remove_op(it->first));
        } else if (roll < 30) {
            sequence.ops.push_back(open_op());
        } else {
            const auto block = static_cast<uint16_t>(random() % blocks_in_use);
            sequence.ops.push_back(write_op(block, random() % 41, static_cast<uint8_t>(random())));
        }
        contents = after_op(sequence.ops.back(), contents);
    }
    cut_everywhere(sequence);
}

INSTANTIATE_TEST_SUITE_P(Seeds, EesPowerLossRandomTest, ::testing::Values(11u, 23u, 37u, 41u),
                         [](const auto &seed) { return std::to_string(seed.param); });

TEST_F(EesPowerLossTest, NearlyFullDirectory) { cut_everywhere(near_full_directory()); }

TEST_F(EesPowerLossTest, NearlyFullDataArea) { cut_everywhere(near_full_data_area()); }

} // namespace
} // namespace qvx::testing

// The store must never lose a block that was valid, whatever moment the phone loses power.
// Each sequence of operations is cut after every single flash piece the phone acknowledged;
// the phone is powered on again, the store reopened and repaired as its messages ask, and every
// block must then read back as it was before the interrupted operation or as it was after it.
// A second cut, during that repair, must not change the outcome either.
#include "stores/ees_fixture.h"

#include <cstdio>
#include <map>
#include <random>

namespace qvx::testing {
namespace {

using namespace qvx::sim::ees;

struct Op {
    enum Kind { open, write, remove } kind = open;
    uint16_t block = 0;
    Bytes data;
};

// The blocks the store holds: number -> content.
using Contents = std::map<uint16_t, Bytes>;

constexpr uint16_t blocks_in_use = 6;   // sequences use blocks 0-5
constexpr uint16_t spare_block = 9;     // written after each recovery
constexpr int repair_rounds = 8;        // openings a recovery may take

Contents after_op(const Op &op, Contents contents) {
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

class EesPowerLossTest : public EesTest {
  protected:
    sim::ees::PowerSupply &power() { return phone->state<sim::ees::PowerSupply>(); }

    void power_up_erased() {
        memory().erase(area_start, area_size);
        power_on(*phone);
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

    // Runs the sequence on an erased area with the power cut after the k-th written piece.
    Cut run_until_cut(const std::vector<Op> &ops, size_t k) {
        power_up_erased();
        cut_power_after(*phone, k);
        Cut cut;
        for (size_t i = 0; i < ops.size(); ++i) {
            cut.after = after_op(ops[i], cut.before);
            const int32_t result = perform(ops[i]);
            if (power().cut) {
                cut.op = i;
                cut.reported_done = result == 1;
                return cut;
            }
            EXPECT_EQ(result, 1) << "operation " << i << ": " << message();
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

    // The store holds one of the two outcomes and goes on working.
    void expect_outcome(const Cut &cut, const std::string &where) {
        SCOPED_TRACE(where);
        const Contents found = read_all();
        const bool after = found == cut.after;
        const bool before = !cut.reported_done && found == cut.before;
        ASSERT_TRUE(after || before) << "found " << describe(found) << "\nbefore "
                                     << describe(cut.before) << "\nafter " << describe(cut.after);

        Contents expected = found;
        expected[spare_block] = pattern(12, 0xC3);
        ASSERT_EQ(write_block(spare_block, expected[spare_block]), 1) << message();
        if (!found.empty()) {
            const uint16_t some = found.begin()->first;
            expected[some] = pattern(5, 0x3C);
            ASSERT_EQ(write_block(some, expected[some]), 1) << message();
        }
        ASSERT_EQ(WEesInit(h), 1) << message();
        EXPECT_EQ(read_all(), expected);
    }

    // Every cut point of a sequence, and every second cut during each recovery. Returns how
    // many cut points were tried.
    size_t cut_everywhere(const std::vector<Op> &ops, const char *name) {
        // A run without a cut tells how many pieces the sequence writes.
        const Cut whole = run_until_cut(ops, 0);
        EXPECT_EQ(whole.op, ops.size());
        const size_t pieces = power().pieces_written;
        EXPECT_GT(pieces, 0u);

        size_t tried = 0, second = 0;
        for (size_t k = 1; k <= pieces && !HasFatalFailure(); ++k) {
            const Cut cut = run_until_cut(ops, k);
            ++tried;
            const std::string where = "cut after piece " + std::to_string(k) + " of " +
                                      std::to_string(pieces) + ", in operation " +
                                      std::to_string(cut.op);
            EXPECT_LT(cut.op, ops.size()) << where;
            const Bytes flash = memory().read(area_start, area_size);

            // Recover without a second cut, counting what the recovery writes.
            power_on(*phone);
            cut_power_after(*phone, 0);
            EXPECT_TRUE(recover()) << where;
            const size_t recovery_pieces = power().pieces_written;
            expect_outcome(cut, where);

            for (size_t j = 1; j <= recovery_pieces && !HasFatalFailure(); ++j) {
                memory().write(area_start, flash);
                power_on(*phone);
                cut_power_after(*phone, j);
                ++tried;
                ++second;
                const bool finished = recover();
                EXPECT_TRUE(power().cut) << where << ", recovery piece " << j;
                EXPECT_TRUE(!finished || power().cut);
                power_on(*phone);
                cut_power_after(*phone, 0);
                EXPECT_TRUE(recover());
                expect_outcome(cut, where + ", second cut after recovery piece " +
                                        std::to_string(j));
            }
        }
        std::printf("[ power loss ] %s: %zu cut points tried (%zu in the sequence's %zu pieces, "
                    "%zu during recoveries)\n",
                    name, tried, tried - second, pieces, second);
        return tried;
    }
};

Op open_op() { return {Op::open, 0, {}}; }
Op write_op(uint16_t block, size_t length, uint8_t seed) {
    return {Op::write, block, pattern(length, seed)};
}
Op remove_op(uint16_t block) { return {Op::remove, block, {}}; }

TEST_F(EesPowerLossTest, ScriptedSequence) {
    const std::vector<Op> ops = {
        open_op(),          // formats the erased area
        write_op(1, 5, 1),  write_op(2, 20, 2), write_op(1, 40, 3), // a rewrite over 3 pieces
        write_op(3, 0, 4),  remove_op(2),       write_op(2, 17, 5),
        open_op(),          write_op(3, 16, 6), remove_op(1),       write_op(1, 3, 7),
    };
    cut_everywhere(ops, "scripted sequence");
}

TEST_F(EesPowerLossTest, RandomSequences) {
    size_t total = 0;
    for (unsigned seed : {11u, 23u, 37u, 41u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        std::vector<Op> ops = {open_op()};
        Contents contents;
        for (int i = 0; i < 12; ++i) {
            const unsigned roll = random() % 100;
            if (roll < 20 && !contents.empty()) {
                auto it = contents.begin();
                std::advance(it, random() % contents.size());
                ops.push_back(remove_op(it->first));
            } else if (roll < 30) {
                ops.push_back(open_op());
            } else {
                const auto block = static_cast<uint16_t>(random() % blocks_in_use);
                ops.push_back(write_op(block, random() % 41, static_cast<uint8_t>(random())));
            }
            contents = after_op(ops.back(), contents);
        }
        const std::string name = "random sequence " + std::to_string(seed);
        total += cut_everywhere(ops, name.c_str());
    }
    std::printf("[ power loss ] random sequences: %zu cut points tried\n", total);
}

} // namespace
} // namespace qvx::testing

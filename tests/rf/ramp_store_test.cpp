/*
 * Tests how ramp, key-value and compensation data are placed in numbered, versioned blocks of the
 * simulated phone's store and read back. A condition (band, PCL, c1, c2) selects its block by a
 * rule of the family, except for GL, where the phone is asked for the number. The tests write
 * through a call and inspect eelite().blocks, or put a block there and read it through a call.
 * Errors surface on two paths: last_error() for what the calls refuse and GiveLastEeError() for
 * what the store reports.
 */
#include "rf/rf_test.h"
#include "sim/services/info/info_model.h"

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace qvx::testing {
namespace {

using Writer = int32_t (*)(QvxHandle, int32_t, int32_t, int32_t, int32_t, const uint8_t *);
using Reader = int32_t (*)(QvxHandle, int32_t, int32_t, int32_t, int32_t, uint8_t *);

// error_word joins a function id and an error number. The ramp writers of the different families
// share id 27 and the readers id 26, and the key-value readers also report a wrong size under 26.
constexpr uint32_t invalid_write = error_word(27, 34);
constexpr uint32_t invalid_read = error_word(26, 34);
constexpr uint32_t invalid_size = error_word(26, 35);

// Stores a point low byte first at 2 * index, so 700 (0x02BC) becomes BC 02. The block must
// already have room: 31 is the last index a 64-byte block takes.
void put_point(Bytes &block, int index, uint16_t value) {
    block[2 * index] = static_cast<uint8_t>(value);
    block[2 * index + 1] = static_cast<uint8_t>(value >> 8);
}

class RampStoreTest : public RfTest {
  protected:
    void SetUp() override {
        RfTest::SetUp();
        clear_error();
    }
    // Ids come in the order of the store's map. The family test compares them with the ascending
    // keys of a std::map, so that order matters.
    std::vector<uint16_t> stored_ids() {
        std::vector<uint16_t> ids;
        for (const auto &[id, block] : eelite().blocks) ids.push_back(id);
        return ids;
    }
    // A ramp that tells its condition apart from every other.
    static Bytes ramp_bytes(size_t size, int band, int pcl, int c1, int c2) {
        Bytes b(size);
        // The sum is cut to a byte and grows by one per position: band 0, PCL 5, c1 1, c2 1 starts
        // at 65 + 5 + 3 = 73. The rising bytes make a shifted block or a swapped half visible.
        for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(band * 61 + pcl * 13 + c1 * 5 + c2 * 3 + i);
        return b;
    }
    // The block a writer puts a condition in, found on an otherwise empty store.
    uint16_t block_of(Writer write, size_t size, int band, int pcl, int c1, int c2) {
        // Callers lose whatever the store held. The one id left after the write must be the block
        // it chose, and that block stays behind for the caller to inspect.
        eelite().blocks.clear();
        const Bytes data = ramp_bytes(size, band, pcl, c1, c2);
        EXPECT_EQ(write(h, band, pcl, c1, c2, data.data()), 1);
        const auto ids = stored_ids();
        EXPECT_EQ(ids.size(), 1u);
        // ASSERT cannot be used in a function that returns a value, so an empty list has to be
        // caught before ids[0].
        return ids.empty() ? 0 : ids[0];
    }
};

// ---- Slot rules -----------------------------------------------------------------------------

TEST_F(RampStoreTest, SlotRulesPlaceTheDocumentedCases) {
    // One number can stand for different forms: G74 and G74 Hing both put PCL 5, c1 1, c2 1 in
    // block 7, but with 64 bytes at version 1 and 32 bytes at version 4. Other rows show sharing:
    // XJ27 1900 PCL 9 and 10 meet in block 211, and N83Ru 850 uses the block of 900.
    struct Case {
        const char *name;
        Writer write;
        int band, pcl, c1, c2;
        uint16_t block;
        uint16_t size;
        uint8_t version;
    } cases[] = {
        {"G74 900 PCL 5 nominal", WWriteG74IndexRampToEELite, 0, 5, 1, 1, 7, 64, 1},
        {"G74 900 PCL 14", WWriteG74IndexRampToEELite, 0, 14, 0, 0, 36, 64, 1},
        {"G74 900 PCL 19 c1 2", WWriteG74IndexRampToEELite, 0, 19, 2, 0, 51, 64, 1},
        {"G74 1800 PCL 0", WWriteG74IndexRampToEELite, 1, 0, 0, 0, 77, 64, 1},
        {"G74 1800 PCL 15 c1 2", WWriteG74IndexRampToEELite, 1, 15, 2, 0, 126, 64, 1},
        {"G74 any non-zero flag is 1800", WWriteG74IndexRampToEELite, -7, 15, 2, 0, 126, 64, 1},
        {"G74 Hing as G74", WWriteG74HingIndexRampToEELite, 0, 5, 1, 1, 7, 32, 4},
        {"D27X PCL 5 nominal", WWriteD27XIndexRampToEELite, 0, 5, 1, 1, 3, 32, 1},
        {"D27X PCL 5 c1 0 c2 1", WWriteD27XIndexRampToEELite, 0, 5, 0, 1, 37, 32, 1},
        {"D27X PCL 19 nominal", WWriteD27XIndexRampToEELite, 0, 19, 1, 0, 17, 32, 1},
        {"D27X 1800 PCL 15 nominal", WWriteD27XIndexRampToEELite, 1, 15, 1, 0, 33, 32, 1},
        {"XJ27 1900 PCL 9", WWriteXJ27IndexRampToEELite, 4, 9, 1, 0, 211, 64, 3},
        {"XJ27 1900 PCL 10 shares it", WWriteXJ27IndexRampToEELite, 4, 10, 1, 2, 211, 64, 3},
        {"XJ27 850 PCL 5", WWriteXJ27IndexRampToEELite, 7, 5, 0, 0, 240, 64, 3},
        {"N83Ru 900", WWriteN83RuIndexRampToEELite, 1, 6, 2, 1, 19, 32, 10},
        {"N83Ru 850 shares 900", WWriteN83RuIndexRampToEELite, 7, 6, 2, 1, 19, 32, 10},
        {"N83Ru 1900", WWriteN83RuIndexRampToEELite, 4, 0, 0, 0, 168, 32, 10},
        {"N83Ko 850 from 231", WWriteN83KoIndexRampToEELite, 7, 5, 0, 0, 231, 32, 3},
        {"N83Pe 1900 shares 1800", WWriteN83PeIndexRampToEELite, 4, 3, 0, 0, 104, 64, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(block_of(c.write, c.size, c.band, c.pcl, c.c1, c.c2), c.block);
        // block_of left the block in the store. This ASSERT keeps at() below from throwing when
        // the block has a different number.
        ASSERT_EQ(eelite().blocks.count(c.block), 1u);
        EXPECT_EQ(eelite().blocks.at(c.block).size(), c.size);
        EXPECT_EQ(eelite().blocks.at(c.block).version, c.version);
    }
    EXPECT_EQ(last_error(), 0u);
}

TEST_F(RampStoreTest, G74WriteBeginsWithTheBlockItsConditionSelects) {
    const Bytes data(64, 0x5A);
    mark();
    ASSERT_EQ(WWriteG74IndexRampToEELite(h, 0, 5, 1, 1, data.data()), 1);
    const auto frames = sent_frames();
    ASSERT_FALSE(frames.empty());
    // After the header come 01, block 7 and size 64, both low byte first, version 1 and the check
    // byte: 01 ^ 07 ^ 00 ^ 40 ^ 00 ^ 01 = 47.
    EXPECT_EQ(hex(frames[0]), "14 07 13 01 07 00 40 00 01 47");
}

// Every condition of a family, written and read back: where each lands, which conditions
// share a block, and that the store ends up holding exactly those blocks.
struct FamilyCase {
    const char *name;
    Writer write;
    Reader read;
    size_t size;
    std::vector<int> bands;
    // Parallel to bands: entry b is the number of distinct blocks for bands[b], so both lists need
    // the same length.
    std::vector<size_t> blocks_per_band;
    // Bands that share all their blocks with the first band of the pair.
    std::vector<std::pair<int, int>> shared_bands;
    // Per band, the PCL pairs that share blocks (none outside these).
    std::map<int, std::set<int>> shared_pcls;
    // No ramp may land here, or writing it would destroy these values.
    std::set<uint16_t> neighbours; // the family's key-value and compensation blocks
};

void PrintTo(const FamilyCase &c, std::ostream *os) { *os << c.name; }

class RampFamilyTest : public RampStoreTest, public ::testing::WithParamInterface<FamilyCase> {};

// Tells whether a band runs over PCL 5 to 19 instead of 0 to 15. The length of the list decides
// how the band is read: two bands mean a flag with 0 as the low band, while otherwise they are
// band numbers with 1 and 7 as the low ones.
bool low_band(const FamilyCase &f, int band) {
    return f.bands.size() == 2 ? band == 0 : (band == 1 || band == 7);
}

TEST_P(RampFamilyTest, EveryConditionHasItsBlockAndReadsBack) {
    const FamilyCase &f = GetParam();
    struct Condition {
        int band, pcl, c1, c2;
    };
    // The two lists are parallel: blocks[i] is where conditions[i] landed. A low band gives 15
    // PCLs times 9 combinations of c1 and c2, which is 135 conditions, and another band 16 times
    // 9, which is 144.
    std::vector<Condition> conditions;
    std::vector<uint16_t> blocks;
    for (int band : f.bands) {
        const int first = low_band(f, band) ? 5 : 0, last = low_band(f, band) ? 19 : 15;
        for (int pcl = first; pcl <= last; ++pcl)
            for (int c1 = 0; c1 <= 2; ++c1)
                for (int c2 = 0; c2 <= 2; ++c2) conditions.push_back({band, pcl, c1, c2});
    }
    for (const Condition &c : conditions) blocks.push_back(block_of(f.write, f.size, c.band, c.pcl, c.c1, c.c2));

    // Maps a block to the conditions that use it. The indices go in ascending, so who[0] is the
    // first writer and back() the last, on which the second half of the test relies.
    std::map<uint16_t, std::vector<size_t>> users;
    for (size_t i = 0; i < conditions.size(); ++i) users[blocks[i]].push_back(i);
    for (size_t b = 0; b < f.bands.size(); ++b) {
        std::set<uint16_t> of_band;
        for (size_t i = 0; i < conditions.size(); ++i)
            if (conditions[i].band == f.bands[b]) of_band.insert(blocks[i]);
        EXPECT_EQ(of_band.size(), f.blocks_per_band[b]) << "band " << f.bands[b];
    }
    for (const auto &[block, who] : users) {
        SCOPED_TRACE(::testing::Message() << "block " << block);
        EXPECT_EQ(f.neighbours.count(block), 0u);
        // Each later user is compared with the first, and a different band or PCL needs a
        // permission from the family's entry. Conditions that differ only in c1 or c2 may share
        // freely; the block count above is what limits them.
        const Condition &first = conditions[who[0]];
        for (size_t i : who) {
            const Condition &c = conditions[i];
            if (c.band != first.band) {
                // The pair runs from the band met first to the later one, so shared_bands must
                // follow the order of bands: {1, 7} matches, {7, 1} would not.
                const std::pair<int, int> pair{first.band, c.band};
                EXPECT_NE(std::find(f.shared_bands.begin(), f.shared_bands.end(), pair), f.shared_bands.end())
                    << "bands " << first.band << " and " << c.band;
            }
            if (c.pcl != first.pcl) {
                // A band without an entry gets an empty set, so a shared PCL fails there. The
                // conditional yields a temporary, which the reference keeps alive.
                const auto &shared = f.shared_pcls.count(c.band) ? f.shared_pcls.at(c.band) : std::set<int>{};
                EXPECT_TRUE(shared.count(c.pcl) && shared.count(first.pcl))
                    << "PCL " << first.pcl << " and " << c.pcl;
            }
        }
    }

    // All at once: each block holds the last condition written to it.
    eelite().blocks.clear();
    // The order must be the same as above, so that the last ramp written to a block belongs to
    // users[block].back(). In XJ27 band 4, block 211 ends up with a PCL 10 ramp, and reading PCL 9
    // must return that one.
    for (const Condition &c : conditions) {
        const Bytes data = ramp_bytes(f.size, c.band, c.pcl, c.c1, c.c2);
        ASSERT_EQ(f.write(h, c.band, c.pcl, c.c1, c.c2, data.data()), 1);
    }
    std::vector<uint16_t> expected;
    for (const auto &[block, who] : users) expected.push_back(block);
    // Equality shows that the full run used exactly the blocks found one at a time, with none
    // added and none missing.
    EXPECT_EQ(stored_ids(), expected);
    for (size_t i = 0; i < conditions.size(); ++i) {
        const Condition &c = conditions[i];
        const Condition &last = conditions[users[blocks[i]].back()];
        Bytes out(64, 0xEE);
        ASSERT_EQ(f.read(h, c.band, c.pcl, c.c1, c.c2, out.data()), 1);
        Bytes want = ramp_bytes(f.size, last.band, last.pcl, last.c1, last.c2);
        // For a 32-byte family the upper half of want stays 0xEE, so a reader that writes past its
        // 32 bytes fails the comparison.
        want.resize(64, 0xEE);
        EXPECT_EQ(out, want) << c.band << "/" << c.pcl << "/" << c.c1 << "/" << c.c2;
    }
    EXPECT_EQ(last_error(), 0u);
}

// Blocks are counted per band, so shared ones count twice: the N83Pe entries add up to 198 for 99
// blocks. The XJ27 counts are three lower per band than those of the N83 families, whose PCLs
// share no block. The lambda at the end names the instances, and GoogleTest needs those names to
// be unique.
INSTANTIATE_TEST_SUITE_P(
    Families, RampFamilyTest,
    ::testing::Values(
        FamilyCase{"G74", WWriteG74IndexRampToEELite, WReadG74IndexRampFromEELite, 64, {0, 1}, {49, 50}, {}, {}, {1, 2}},
        FamilyCase{"G74Hing", WWriteG74HingIndexRampToEELite, WReadG74HingIndexRampFromEELite, 32, {0, 1}, {49, 50}, {}, {}, {1, 2}},
        FamilyCase{"D27X", WWriteD27XIndexRampToEELite, WReadD27XIndexRampFromEELite, 32, {0, 1}, {25, 26}, {}, {}, {1, 2}},
        FamilyCase{"N83Ru", WWriteN83RuIndexRampToEELite, WReadN83RuIndexRampFromEELite, 32, {1, 3, 4, 7},
                   {49, 50, 50, 49}, {{1, 7}}, {}, {1, 2, 167, 221, 222, 223}},
        FamilyCase{"N83Ko", WWriteN83KoIndexRampToEELite, WReadN83KoIndexRampFromEELite, 32, {1, 3, 4, 7},
                   {49, 50, 50, 49}, {}, {}, {1, 2, 167, 230, 221, 222, 223}},
        FamilyCase{"N83Pe", WWriteN83PeIndexRampToEELite, WReadN83PeIndexRampFromEELite, 64, {1, 3, 4, 7},
                   {49, 50, 50, 49}, {{1, 7}, {3, 4}}, {}, {1, 2, 221, 222, 223}},
        FamilyCase{"XJ27", WWriteXJ27IndexRampToEELite, WReadXJ27IndexRampFromEELite, 64, {1, 3, 4, 7},
                   {46, 47, 47, 46}, {}, {{1, {13, 14}}, {7, {13, 14}}, {3, {9, 10}}, {4, {9, 10}}},
                   {1, 2, 153, 239}}),
    [](const ::testing::TestParamInfo<FamilyCase> &info) { return std::string(info.param.name); });

// WReadR62GSMRamp and WReadR62PCNRamp take no handle and deliver the points expected for 600. The
// top read back is compared with the largest of them and not with 600, since the block holds
// nothing but its 32 two-byte points.
TEST_F(RampStoreTest, R62RampsOfEveryConditionReadBackWithTheirTop) {
    std::set<uint16_t> gsm, pcn;
    for (int band = 0; band <= 1; ++band) {
        const int first = band ? 0 : 5, last = band ? 15 : 19;
        for (int pcl = first; pcl <= last; ++pcl)
            for (int c1 = 0; c1 <= 2; ++c1)
                for (int c2 = 0; c2 <= 2; ++c2) {
                    SCOPED_TRACE(::testing::Message() << band << "/" << pcl << "/" << c1 << "/" << c2);
                    eelite().blocks.clear();
                    ASSERT_EQ(WWriteR62RampToEELite(h, band, pcl, c1, c2, 600), 1);
                    ASSERT_EQ(stored_ids().size(), 1u);
                    const uint16_t block = stored_ids()[0];
                    (band ? pcn : gsm).insert(block);
                    EXPECT_EQ(eelite().blocks.at(block).version, 1);
                    std::array<uint16_t, 32> shape{}, ramp{};
                    ASSERT_EQ((band ? WReadR62PCNRamp : WReadR62GSMRamp)(600, pcl, c1, c2, shape.data()), 1);
                    uint16_t top = 0;
                    ASSERT_EQ(WReadR62RampFromEELite(h, band, pcl, c1, c2, &top, ramp.data()), 1);
                    EXPECT_EQ(ramp, shape);
                    EXPECT_EQ(top, *std::max_element(shape.begin(), shape.end()));
                }
    }
    // Count and limits together show that the ranges have no gaps: 107 - 77 + 1 = 31 and 139 - 108
    // + 1 = 32, with PCN starting right after GSM.
    EXPECT_EQ(gsm.size(), 31u);
    EXPECT_EQ(pcn.size(), 32u);
    EXPECT_EQ(*gsm.begin(), 77);
    EXPECT_EQ(*gsm.rbegin(), 107);
    EXPECT_EQ(*pcn.begin(), 108);
    EXPECT_EQ(*pcn.rbegin(), 139);
}

// ---- Refusals ------------------------------------------------------------------------------

TEST_F(RampStoreTest, RefusedConditionsSendNothing) {
    Bytes data(348, 0x11), out(348, 0xEE);
    const Bytes untouched = out;
    // Limits are tried one step outside: PCL 4 and 20 for a low band, -1 and 16 for the other, c1
    // or c2 at 3 and -1. A c3 of 256 no longer fits the single byte it takes in the GL request.
    // G74 takes any non-zero band as 1, so its row uses the PCL. Compensation values refuse band 7
    // with a pair of their own, although the N83 ramps accept that band.
    struct Case {
        const char *name;
        std::function<int32_t()> call;
        uint32_t error;
    } cases[] = {
        {"N83Ru band 5", [&] { return WWriteN83RuIndexRampToEELite(h, 5, 10, 0, 0, data.data()); }, invalid_write},
        {"N83Ru band 2 read", [&] { return WReadN83RuIndexRampFromEELite(h, 2, 10, 0, 0, out.data()); }, invalid_read},
        {"N83Ru band -1", [&] { return WWriteN83RuIndexRampToEELite(h, -1, 10, 0, 0, data.data()); }, invalid_write},
        {"N83Ru 900 PCL 4", [&] { return WWriteN83RuIndexRampToEELite(h, 1, 4, 0, 0, data.data()); }, invalid_write},
        {"N83Ru 1800 PCL 16", [&] { return WReadN83RuIndexRampFromEELite(h, 3, 16, 0, 0, out.data()); }, invalid_read},
        {"N83Ru c1 3", [&] { return WWriteN83RuIndexRampToEELite(h, 1, 5, 3, 0, data.data()); }, invalid_write},
        {"N83Ru c2 -1", [&] { return WReadN83RuIndexRampFromEELite(h, 1, 5, 0, -1, out.data()); }, invalid_read},
        {"N83Ru sar 1", [&] { return WWriteN83RuIndexRampToEELiteSar(h, 1, 5, 0, 0, 1, data.data()); }, invalid_write},
        {"N83Ru sar 1 read", [&] { return WReadN83RuIndexRampFromEELiteSar(h, 1, 5, 0, 0, 1, out.data()); }, invalid_read},
        {"G74 PCL 20", [&] { return WWriteG74IndexRampToEELite(h, 0, 20, 0, 0, data.data()); }, invalid_write},
        {"D27X PCL -1", [&] { return WReadD27XIndexRampFromEELite(h, 1, -1, 0, 0, out.data()); }, invalid_read},
        {"GL band 2", [&] { return WWriteGLIndexRampToEELite(h, 2, 5, 0, 0, 0, data.data()); }, invalid_write},
        {"GL c2 3", [&] { return WReadGLIndexRampFromEELite(h, 1, 5, 0, 3, 0, out.data()); }, invalid_read},
        {"GL c3 256", [&] { return WWriteGLIndexRampToEELite(h, 1, 5, 0, 0, 256, data.data()); }, invalid_write},
        {"R62 GSM PCL 4", [&] { return WWriteR62RampToEELite(h, 0, 4, 0, 0, 500); }, invalid_write},
        {"R62 PCN PCL 16", [&] { uint16_t t; return WReadR62RampFromEELite(h, 1, 16, 0, 0, &t, (uint16_t *)out.data()); }, invalid_read},
        {"XJ27 key values band 5", [&] { return WWriteXJ27IndexKeyValuesToEELite(h, 5, data.data()); }, invalid_write},
        {"N83Pe key values band 0", [&] { return WReadN83PeIndexKeyValuesFromEELite(h, 0, out.data()); }, invalid_read},
        {"compensation band 7", [&] { return WWriteN83CompensationValuesToEELite(h, 7, data.data()); }, error_word(79, 77)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clear_error();
        mark();
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(last_error(), c.error);
        // For GL this also means that the phone is not asked for a block number.
        EXPECT_EQ(sent(), Bytes{});
        EXPECT_EQ(out, untouched);
    }
}

// Blocks are put straight into the store, so forms that the writers do not produce can be tried.
// G74 reads 32 bytes at version 1 but not 2, and XJ27 at version 3 but not 1, while the N83 rows
// pass at versions 9 and 0. A wrong version is reported as invalid_size too, even when the size is
// right.
TEST_F(RampStoreTest, ReadersTakeOnlyTheirFamilysForms) {
    struct Case {
        const char *name;
        Reader read;
        uint16_t block, size;
        uint8_t version;
        bool accepted;
    } cases[] = {
        {"G74 32 bytes version 1", WReadG74IndexRampFromEELite, 7, 32, 1, true},
        {"G74 32 bytes version 2", WReadG74IndexRampFromEELite, 7, 32, 2, false},
        {"G74 48 bytes", WReadG74IndexRampFromEELite, 7, 48, 1, false},
        {"XJ27 32 bytes version 3", WReadXJ27IndexRampFromEELite, 19, 32, 3, true},
        {"XJ27 32 bytes version 1", WReadXJ27IndexRampFromEELite, 19, 32, 1, false},
        {"N83Pe 64 bytes any version", WReadN83PeIndexRampFromEELite, 19, 64, 9, true},
        {"N83Ru 32 bytes any version", WReadN83RuIndexRampFromEELite, 19, 32, 0, true},
        {"G74 Hing 16 bytes", WReadG74HingIndexRampFromEELite, 7, 16, 4, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clear_error();
        const Bytes stored = ramp_bytes(c.size, 1, 2, 3, 4);
        eelite().blocks.clear();
        eelite().put(c.block, c.version, stored);
        Bytes out(64, 0xEE);
        // Band 1 PCL 6 c1 2 c2 1 is block 19 in the N83/XJ27 families; G74 band 0 PCL 5 1 1 is 7.
        const bool g74_like = c.block == 7;
        const int32_t result = c.read(h, g74_like ? 0 : 1, g74_like ? 5 : 6, g74_like ? 1 : 2, 1, out.data());
        EXPECT_EQ(result, c.accepted ? 1 : 0);
        // An accepted 32-byte block fills just the first half of out; a refused one leaves all 64
        // bytes alone.
        Bytes want(64, 0xEE);
        if (c.accepted) std::copy(stored.begin(), stored.end(), want.begin());
        EXPECT_EQ(out, want);
        EXPECT_EQ(last_error(), c.accepted ? 0u : invalid_size);
    }
}

TEST_F(RampStoreTest, OversizedBlockIsRefusedBeforeItsPiecesAreRead) {
    // A D27X ramp buffer holds 32 bytes; the guard behind it must survive a 64-byte block.
    eelite().put(3, 1, Bytes(64, 0x77));
    // 32 bytes for the ramp and 8 more that show an overrun.
    std::array<uint8_t, 40> buffer;
    buffer.fill(0xEE);
    mark();
    EXPECT_EQ(WReadD27XIndexRampFromEELite(h, 0, 5, 1, 1, buffer.data()), 0);
    EXPECT_EQ(last_error(), invalid_size);
    for (uint8_t b : buffer) EXPECT_EQ(b, 0xEE);
    // Only the size and version were asked for: 05, block 3, check byte.
    EXPECT_EQ(sent_hex(), "14 04 10 05 03 00 06");

    // A key-value buffer holds 348 bytes.
    eelite().put(2, 1, Bytes(349, 0x77));
    Bytes key_values(348, 0xEE);
    EXPECT_EQ(WReadG74IndexKeyValuesFromEELite(h, 1, key_values.data()), 0);
    EXPECT_EQ(last_error(), invalid_size);
    EXPECT_EQ(key_values, Bytes(348, 0xEE));
}

// A failure in the store leaves last_error() at 0 and shows up in GiveLastEeError(): 2 for a block
// that does not exist, 7 for the refusal set up here. A caller has to ask both to tell a failed
// exchange from a refused argument.
TEST_F(RampStoreTest, StoreFailuresKeepTheirOwnReport) {
    Bytes out(64, 0xEE);
    // No such block: the store's number, no pair.
    EXPECT_EQ(WReadG74IndexRampFromEELite(h, 0, 5, 1, 1, out.data()), 0);
    EXPECT_EQ(last_error(), 0u);
    EXPECT_EQ(GiveLastEeError(), 2u);
    // Aimed at request 0x01, the one that opens a write, and at block 221, where band 1 keeps its
    // compensation values.
    phone->state<sim::stores::StoreModel>().refusal = sim::stores::StoreModel::Refusal{0x01, 221, '5'};
    const Bytes values(20, 0x20);
    EXPECT_EQ(WWriteN83CompensationValuesToEELite(h, 1, values.data()), 0);
    EXPECT_EQ(last_error(), 0u);
    EXPECT_EQ(GiveLastEeError(), 7u);
    EXPECT_EQ(eelite().blocks.count(221), 0u);
}

// ---- Key values and compensation -----------------------------------------------------------

TEST_F(RampStoreTest, KeyValueAndCompensationBlocksByBand) {
    using KvWriter = int32_t (*)(QvxHandle, int32_t, const uint8_t *);
    using KvReader = int32_t (*)(QvxHandle, int32_t, uint8_t *);
    // Bands that share ramps have no key-value block of their own: N83Ru 7 uses block 1 and N83Pe
    // 4 uses block 2. Otherwise the block can sit directly before the band's ramps, as 230 does
    // for the N83Ko 850 ramps from 231 and 239 for the XJ27 850 ramps from 240.
    struct Case {
        const char *name;
        KvWriter write;
        KvReader read;
        int band;
        uint16_t block;
    } cases[] = {
        {"G74 0", WWriteG74IndexKeyValuesToEELite, WReadG74IndexKeyValuesFromEELite, 0, 1},
        {"G74 -3", WWriteG74IndexKeyValuesToEELite, WReadG74IndexKeyValuesFromEELite, -3, 2},
        {"D27X 9", WWriteD27XIndexKeyValuesToEELite, WReadD27XIndexKeyValuesFromEELite, 9, 2},
        {"N83Ru 7", WWriteN83RuIndexKeyValuesToEELite, WReadN83RuIndexKeyValuesFromEELite, 7, 1},
        {"N83Ru 4", WWriteN83RuIndexKeyValuesToEELite, WReadN83RuIndexKeyValuesFromEELite, 4, 167},
        {"N83Ko 7", WWriteN83KoIndexKeyValuesToEELite, WReadN83KoIndexKeyValuesFromEELite, 7, 230},
        {"N83Pe 4", WWriteN83PeIndexKeyValuesToEELite, WReadN83PeIndexKeyValuesFromEELite, 4, 2},
        {"XJ27 4", WWriteXJ27IndexKeyValuesToEELite, WReadXJ27IndexKeyValuesFromEELite, 4, 153},
        {"XJ27 7", WWriteXJ27IndexKeyValuesToEELite, WReadXJ27IndexKeyValuesFromEELite, 7, 239},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        eelite().blocks.clear();
        // The + 3 lifts the flag -3 to 0. With 348 positions the byte values wrap past 255 and
        // start again.
        const Bytes data = ramp_bytes(348, c.band + 3, 1, 2, 3);
        ASSERT_EQ(c.write(h, c.band, data.data()), 1);
        EXPECT_EQ(stored_ids(), std::vector<uint16_t>{c.block});
        EXPECT_EQ(eelite().blocks.at(c.block).version, 1);
        Bytes out(348);
        ASSERT_EQ(c.read(h, c.band, out.data()), 1);
        EXPECT_EQ(out, data);
        // Only a 348-byte block is key values.
        eelite().put(c.block, 1, Bytes(347, 1));
        EXPECT_EQ(c.read(h, c.band, out.data()), 0);
        EXPECT_EQ(last_error(), invalid_size);
        clear_error();
    }
    const Bytes values(20, 0x42);
    for (auto [band, block] : {std::pair{1, 221}, {3, 222}, {4, 223}}) {
        ASSERT_EQ(WWriteN83CompensationValuesToEELite(h, band, values.data()), 1);
        EXPECT_EQ(eelite().blocks.at(block).bytes, values);
        EXPECT_EQ(eelite().blocks.at(block).version, 10);
    }
}

// ---- R62 ------------------------------------------------------------------------------------

TEST_F(RampStoreTest, R62TopIsCheckedAfterScalingAndReadBackAsTheLargestPoint) {
    // For PCL 5, c1 2, c2 0 the highest top that passes is 984. 985 is refused before anything is
    // sent, so the block written here must survive the second call.
    ASSERT_EQ(WWriteR62RampToEELite(h, 0, 5, 2, 0, 984), 1);
    EXPECT_EQ(stored_ids(), std::vector<uint16_t>{83});
    std::array<uint16_t, 32> shape{};
    ASSERT_EQ(WReadR62GSMRamp(984, 5, 2, 0, shape.data()), 1);
    Bytes stored;
    for (uint16_t p : shape) stored.insert(stored.end(), {uint8_t(p), uint8_t(p >> 8)});
    EXPECT_EQ(eelite().blocks.at(83).bytes, stored);

    mark();
    EXPECT_EQ(WWriteR62RampToEELite(h, 0, 5, 2, 0, 985), 0);
    EXPECT_EQ(last_error(), error_word(27, 53));
    EXPECT_EQ(sent(), Bytes{});
    EXPECT_EQ(eelite().blocks.at(83).bytes, stored);

    // Points as stored, whatever the shape: the largest, compared unsigned, is the top.
    Bytes block(64, 0);
    const std::pair<int, uint16_t> points[] = {{3, 700}, {20, 699}, {31, 12}};
    for (auto [i, v] : points) put_point(block, i, v);
    // Block 110 belongs to PCN PCL 0, c1 0, c2 2, two after the first PCN block, 108.
    eelite().put(110, 1, block);
    std::array<uint16_t, 32> ramp{};
    uint16_t top = 1;
    ASSERT_EQ(WReadR62RampFromEELite(h, 1, 0, 0, 2, &top, ramp.data()), 1);
    EXPECT_EQ(top, 700);
    EXPECT_EQ(ramp[3], 700);
    EXPECT_EQ(ramp[20], 699);
    // 0x8000 is 32768 unsigned, but as a signed 16-bit number it would be -32768 and lose to 700.
    put_point(block, 5, 0x8000);
    eelite().put(110, 1, block);
    ASSERT_EQ(WReadR62RampFromEELite(h, 1, 0, 0, 2, &top, ramp.data()), 1);
    EXPECT_EQ(top, 0x8000);

    eelite().put(110, 1, Bytes(32, 0));
    top = 1;
    EXPECT_EQ(WReadR62RampFromEELite(h, 1, 0, 0, 2, &top, ramp.data()), 0);
    EXPECT_EQ(last_error(), invalid_size);
    EXPECT_EQ(top, 1);
}

// ---- GL: the phone names the block ----------------------------------------------------------

TEST_F(RampStoreTest, GLAsksThePhoneForTheBlock) {
    // The key is band, PCL, c1, c2, c3, in the order the request carries them after 9A. 300 does
    // not fit a byte, so a block number cut to its low byte would come out as 44 and fail.
    radio().ramp_numbers[{3, 2, 1, 0, 7}] = 300;
    const Bytes data = ramp_bytes(64, 3, 2, 1, 0);
    mark();
    ASSERT_EQ(WWriteGLIndexRampToEELite(h, 3, 2, 1, 0, 7, data.data()), 1);
    const auto frames = sent_frames();
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(hex(frames[0]), "05 07 02 9A 03 02 01 00 07 01");
    EXPECT_EQ(eelite().blocks.at(300).bytes, data);
    EXPECT_EQ(eelite().blocks.at(300).version, 3);
    Bytes out(64);
    ASSERT_EQ(WReadGLIndexRampFromEELite(h, 3, 2, 1, 0, 7, out.data()), 1);
    EXPECT_EQ(out, data);
    // GL takes 32 bytes at version 3 and refuses them at version 1, as XJ27 does.
    eelite().put(300, 3, Bytes(32, 9));
    ASSERT_EQ(WReadGLIndexRampFromEELite(h, 3, 2, 1, 0, 7, out.data()), 1);
    eelite().put(300, 1, Bytes(32, 9));
    EXPECT_EQ(WReadGLIndexRampFromEELite(h, 3, 2, 1, 0, 7, out.data()), 0);
    EXPECT_EQ(last_error(), invalid_size);
}

TEST_F(RampStoreTest, GLWritesNothingWhenThePhoneKnowsNoBlock) {
    ASSERT_EQ(WComSetTimeOut(h, 900), 1);
    const Bytes data(64, 1);
    Bytes out(64, 0xEE);
    // A number of 0 means the phone has no block for the condition. That pass has to come first,
    // because never_answer silences the query for the calls after it.
    for (bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "no answer" : "number 0");
        if (silent) never_answer(0x9A);
        mark();
        EXPECT_EQ(WWriteGLIndexRampToEELite(h, 1, 5, 0, 0, 0, data.data()), 0);
        EXPECT_EQ(WReadGLIndexRampFromEELite(h, 1, 5, 0, 0, 0, out.data()), 0);
        // Silence leaves the frame layer's word; neither case stores one of its own.
        if (!silent) {
            EXPECT_EQ(last_error(), 0u);
        }
        EXPECT_EQ(sent_hex(), "05 07 02 9A 01 05 00 00 00 01 | 05 07 02 9A 01 05 00 00 00 01");
        if (silent) {
            // Two calls wait about 250 ms each: the ramp query runs under its own time-out, not
            // the caller's 900, and puts the 900 back.
            EXPECT_GE(elapsed_ms(), 500);
            EXPECT_LT(elapsed_ms(), 520);
        }
        EXPECT_EQ(timeout(), 900u);
    }
    EXPECT_TRUE(eelite().blocks.empty());
    EXPECT_EQ(out, Bytes(64, 0xEE));
}

// ---- G74 HgRu --------------------------------------------------------------------------------

class HgRuTest : public RampStoreTest {
  protected:
    sim::info::Identity &identity() { return phone->state<sim::info::Identity>(); }
    // The condition is fixed at the one the G74 rule places in block 7, which is why the tests
    // fill that block.
    int32_t read(std::array<uint8_t, 32> &out) { return WReadG74HgRuIndexRampFromEELite(h, 0, 5, 1, 1, out.data()); }
};

// The identification picks the path. Without bit 0x80 the call reads a 32-byte Hing block and asks
// nothing more. With it, the call asks for hardware information 4: 2 selects the first 32 bytes of
// the G74 block, 1 the second 32, and 3 ends the call with 0. 0x0181 and 0x0081 behave alike at
// information 2, so the high byte does not change the path.
TEST_F(HgRuTest, EachHardwarePathReadsItsBlock) {
    // The bytes start at 73, so the first half holds 73 to 104 and the second 105 to 136, and a
    // swapped half cannot pass.
    const Bytes g74 = ramp_bytes(64, 0, 5, 1, 1);
    const Bytes hing = ramp_bytes(32, 9, 9, 9, 9);
    struct Case {
        const char *name;
        uint16_t ident;
        std::optional<uint8_t> info;
        Bytes block;     // the G74-sized block 7 holds
        int32_t result;
        Bytes out;       // empty: untouched
        uint32_t error;
    } cases[] = {
        {"other hardware reads the Hing block", 0x0024, std::nullopt, hing, 1, hing, 0},
        {"0x81 info 2: first half", 0x0181, 2, g74, 1, Bytes(g74.begin(), g74.begin() + 32), 0},
        {"0x80 info 1: second half", 0x0080, 1, g74, 1, Bytes(g74.begin() + 32, g74.end()), 0},
        {"0x81 info 3: no store exchange", 0x0081, 3, g74, 0, {}, 0},
        {"32-byte block, info 2", 0x0081, 2, hing, 1, hing, 0},
        {"32-byte block, info 1: no second half", 0x0081, 1, hing, 0, {}, invalid_size},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clear_error();
        identity().hardware_identification = c.ident;
        identity().hardware_info.clear();
        if (c.info) identity().hardware_info[4] = *c.info;
        eelite().blocks.clear();
        eelite().put(7, 1, c.block);
        std::array<uint8_t, 32> out;
        out.fill(0xEE);
        const int before = store_requests();
        mark();
        EXPECT_EQ(read(out), c.result);
        const auto frames = sent_frames();
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(hex(frames[0]), "05 01 04 21");
        if (c.ident & 0x80) {
            ASSERT_GE(frames.size(), 2u);
            EXPECT_EQ(hex(frames[1]), "05 02 07 24 04");
        }
        // An empty optional does not equal 3, so the row without hardware information skips this.
        if (c.info == 3) {
            EXPECT_EQ(store_requests(), before);
        }
        EXPECT_EQ(Bytes(out.begin(), out.end()), c.out.empty() ? Bytes(32, 0xEE) : c.out);
        EXPECT_EQ(last_error(), c.error);
    }
}

TEST_F(HgRuTest, FailedQueriesEndTheCall) {
    // A readable block is in place, so the first two failures come from the queries and not from
    // the store.
    eelite().put(7, 1, Bytes(64, 3));
    identity().hardware_identification = 0x0081;
    std::array<uint8_t, 32> out;
    out.fill(0xEE);
    // The hardware information answers 0: unsupported.
    EXPECT_EQ(read(out), 0);
    EXPECT_EQ(last_error(), error_word(64, 76));
    // An identification of the wrong length.
    clear_error();
    // This answer has one byte after 21 instead of a full identification. The call must stop
    // there: no second query, no store request, no error word.
    phone->override_answer(0x05, 0x21, [](sim::Phone &p, const sim::Frame &) { p.reply(0x05, {0x21, 0x81}); });
    const int before = store_requests();
    mark();
    EXPECT_EQ(read(out), 0);
    EXPECT_EQ(sent_hex(), "05 01 04 21");
    EXPECT_EQ(last_error(), 0u);
    EXPECT_EQ(store_requests(), before);
    EXPECT_EQ(Bytes(out.begin(), out.end()), Bytes(32, 0xEE));
    // A bad PCL is found by the G74 reader after both queries.
    phone->clear_overrides();
    identity().hardware_info[4] = 2;
    // PCL 4 is refused under the ramp reader's id 26, not under the 64 of the information query.
    EXPECT_EQ(WReadG74HgRuIndexRampFromEELite(h, 0, 4, 1, 1, out.data()), 0);
    EXPECT_EQ(last_error(), invalid_read);
}

} // namespace
} // namespace qvx::testing

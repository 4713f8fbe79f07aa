/*
 * Exercises the AGC calls against the simulated phone: how a writer cuts a flat image into blocks,
 * how an R62 gain table becomes signed eighths relative to a reference cell, what the built-in
 * tables hold, and how a stored table is read back. The conversion fills the gain part of the
 * image, the dual-band writer carries that part into block 58, and the row and value readers
 * decode it again, so several tests pin the same byte format from different sides. Failures
 * surface in two separate places, the general last error and the EE error, and the tests check
 * which one is set.
 */
#include "rf/agc.h"
#include "rf/rf_test.h"
#include "sim/services/info/info_model.h"
#include "sim/services/rf/trims_model.h"

#include <array>
#include <cmath>
#include <functional>
#include <set>

namespace qvx::testing {
namespace {

using Writer = int32_t (*)(QvxHandle, const uint8_t *);
using RowReader = int32_t (*)(double *, int32_t);
using ValueReader = int32_t (*)(double *, int32_t, int32_t);

class AgcTest : public RfTest {
  protected:
    // Clearing after the base set-up drops whatever error that left behind; tests that expect a
    // last error of 0 rely on it.
    void SetUp() override {
        RfTest::SetUp();
        clear_error();
    }
    // Builds a pattern that gives away a wrong offset. 7 is odd, so each run of 256 bytes holds
    // 256 different values, and i / 256 shifts the next run by one: byte 0 is 0, byte 256 is 1793
    // cut to 1. A block copied from 256 bytes too far therefore does not match.
    static Bytes image_of(size_t size) {
        Bytes image(size);
        for (size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(i * 7 + i / 256);
        return image;
    }
};

// ---- AGC writers -----------------------------------------------------------------------------

struct Block {
    // The offset counts from the start of the caller's image. In the lists below each block starts
    // where the one before it ends.
    uint16_t id, size, offset;
    uint8_t version;
};

// Runs each writer against an empty store and compares the ids begun, the ids stored, and the
// bytes and version of each block. The expected bytes are cut from the same image, so a wrong size
// or offset shows as a mismatch.
TEST_F(AgcTest, EachWriterCutsItsImageIntoItsBlocks) {
    // 14 + 549 = 563, 563 + 549 = 1112, 1112 + 451 = 1563. The last part is the gain table, 11
    // rows of 41 one-byte cells.
    const std::vector<Block> dual = {{55, 14, 0, 0}, {56, 549, 14, 0}, {57, 549, 563, 0}, {58, 451, 1112, 0}};
    const std::vector<Block> g74 = {{55, 14, 0, 0}, {56, 48, 14, 0}, {57, 48, 62, 0}, {144, 48, 110, 0}};
    // The gain writers take the table alone, so it starts at offset 0 and not at 1112 as in the
    // dual-band image.
    const std::vector<Block> g74_gain = {{58, 451, 0, 0}};
    const std::vector<Block> n84 = {{55, 18, 0, 0}, {56, 72, 18, 10}, {57, 72, 90, 10}, {144, 72, 162, 10}};
    const std::vector<Block> n83 = {{55, 14, 0, 0}, {56, 72, 14, 10}, {57, 72, 86, 10}, {144, 72, 158, 10}};
    const std::vector<Block> tri = {{55, 14, 0, 0}};
    const std::vector<Block> quadro = {{55, 24, 0, 12}, {56, 120, 24, 12}, {57, 120, 144, 12}, {144, 120, 264, 12}};
    // Versions belong to the block, not to the phone: 56 and 57 carry 3 here, 144 carries 2.
    const std::vector<Block> zj27 = {{55, 14, 0, 0}, {56, 64, 14, 3}, {57, 64, 78, 3}, {144, 64, 142, 2}};
    const std::vector<Block> xj28 = {{55, 32, 0, 12}, {56, 84, 32, 12}, {57, 84, 116, 12}, {144, 84, 200, 12}};
    const std::vector<Block> xj37 = {{55, 26, 0, 12}, {56, 84, 26, 12}, {57, 84, 110, 12}, {144, 84, 194, 12}};
    struct Case {
        const char *name;
        Writer write;
        std::vector<Block> blocks;
    } cases[] = {
        {"DualBand", WWriteDualBandAGCDataToFlash, dual},
        {"G74DualBand", WWriteG74DualBandAGCDataToFlash, g74},
        {"D27XDualBand", WWriteD27XDualBandAGCDataToFlash, g74},
        {"G74GainDevPgc", WWriteG74GainDevPgcDataToFlash, g74_gain},
        {"D27XGainDevPgc", WWriteD27XGainDevPgcDataToFlash, g74_gain},
        {"N84DualBand", WWriteN84DualBandAGCDataToFlash, n84},
        {"N84DualBandStatic", WWriteN84DualBandStaticAGCDataToFlash, {{55, 18, 0, 0}}},
        {"N83TripleBand", WWriteN83TripleBandAGCDataToFlash, n83},
        {"N83GainDevPgc", WWriteN83GainDevPgcDataToFlash, {{58, 451, 0, 10}}},
        {"N83RuTriBand", WWriteN83RuTriBandAGCDataToFlash, tri},
        {"N83PeHitTriBand", WWriteN83PeHitTriBandAGCDataToFlash, tri},
        {"XJ27SaTriBand", WWriteXJ27SaTriBandAGCDataToFlash, tri},
        {"QuadroBand", WWriteQuadroBandAGCDataToFlash, quadro},
        {"QuadroBandBlock55", WWriteQuadroBandAGCBlock55ToFlash, {{55, 24, 0, 12}}},
        {"ZJ27DualBand", WWriteZJ27DualBandAGCDataToFlash, zj27},
        {"XJ27TripleBand", WWriteXJ27TripleBandAGCDataToFlash, zj27},
        {"XJ28QuadBand", WWriteXJ28QuadBandAGCDataToFlash, xj28},
        {"XJ28Block55only", WWriteXJ28Block55onlyAGCDataToFlash, {{55, 32, 0, 12}}},
        {"XJ37QuadBand", WWriteXJ37QuadBandAGCDataToFlash, xj37},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Blocks left by the case before would turn up in stored and fail the id comparison.
        eelite().blocks.clear();
        // The image ends where the last listed block ends. A new list must keep its highest offset
        // last, or the slices compared below run past the image.
        const Bytes image = image_of(c.blocks.back().offset + c.blocks.back().size);
        mark();
        ASSERT_EQ(c.write(h, image.data()), 1);
        std::vector<uint16_t> begun, stored;
        // Byte 3 is the first after the three-byte header, here request 0x01, and bytes 4 and 5
        // hold the block id, low byte first: 144 is 90 00. The ids stay in the order sent, so
        // swapped blocks fail even if the store ends up the same.
        for (const Bytes &f : sent_frames())
            if (f[3] == 0x01) begun.push_back(static_cast<uint16_t>(f[4] | f[5] << 8));
        for (const auto &[id, block] : eelite().blocks) stored.push_back(id);
        std::vector<uint16_t> expected, expected_stored;
        for (const Block &b : c.blocks) expected.push_back(b.id);
        EXPECT_EQ(begun, expected);
        expected_stored = expected;
        std::sort(expected_stored.begin(), expected_stored.end());
        EXPECT_EQ(stored, expected_stored);
        for (const Block &b : c.blocks) {
            const auto &block = eelite().blocks.at(b.id);
            EXPECT_EQ(block.bytes, Bytes(image.begin() + b.offset, image.begin() + b.offset + b.size)) << b.id;
            EXPECT_EQ(block.version, b.version) << b.id;
        }
    }
    // Ties the list to the 1563-byte images that later tests hand to the dual-band writer and the
    // R62 conversions.
    EXPECT_EQ(dual.back().offset + dual.back().size, 1563);
}

// Blocks go out in order and a refusal ends the call: 55 stays stored, 56 is refused, 57 and 58 do
// not reach the store. Nothing is rolled back. The cause is in GiveLastEeError, while the general
// last error stays 0.
TEST_F(AgcTest, AFailingBlockEndsTheWriting) {
    const Bytes image = image_of(1563);
    auto &store = phone->state<sim::stores::StoreModel>();
    store.refusal = sim::stores::StoreModel::Refusal{0x01, 56, '5'};
    EXPECT_EQ(WWriteDualBandAGCDataToFlash(h, image.data()), 0);
    EXPECT_EQ(eelite().blocks.size(), 1u);
    EXPECT_EQ(eelite().blocks.count(55), 1u);
    EXPECT_EQ(GiveLastEeError(), 7u);
    EXPECT_EQ(last_error(), 0u);
    // The last block failing fails the call as well.
    eelite().blocks.clear();
    // The XJ37 order is 55, 56, 57, 144, so three blocks are stored before the refusal. Its layout
    // uses only the first 278 bytes of the image.
    store.refusal = sim::stores::StoreModel::Refusal{0x01, 144, '5'};
    EXPECT_EQ(WWriteXJ37QuadBandAGCDataToFlash(h, image.data()), 0);
    EXPECT_EQ(eelite().blocks.size(), 3u);
}

// ---- The R62 conversion ------------------------------------------------------------------------

TEST_F(AgcTest, R62ConversionFillsOnlyTheGainPartRelativeToTheReference) {
    // 37 bytes more than the 1563-byte layout, so that a write past its end would show as a
    // changed 0xEE.
    Bytes image(1600, 0xEE);
    ASSERT_EQ(WCalculateR62OldGainDevPgc(image.data(), 5, 37), 1);
    // A cell lies at 1112 + row x 41 + column and holds its difference from the reference cell in
    // eighths, as a signed byte. The reference (5, 37) is at 1112 + 205 + 37 = 1354 and so holds
    // 0. Cell (0, 0) is 1.59 - 0.00, times 8 = 12.72, stored as 13 or 0x0D; cell (10, 40) is
    // -1.18, giving -9.44 and so -9 or 0xF7.
    const std::pair<size_t, uint8_t> given[] = {{1112, 0x0D}, {1152, 0x2F}, {1317, 0xFD}, {1354, 0x00},
                                                {1357, 0x0B}, {1522, 0xFE}, {1562, 0xF7}};
    for (auto [at, value] : given) EXPECT_EQ(image[at], value) << at;
    for (size_t i = 0; i < image.size(); ++i)
        if (i < 1112 || i > 1562) {
            ASSERT_EQ(image[i], 0xEE) << i;
        }

    // Smarti holds the R62 default's values, so their stored forms are the same.
    Bytes smarti(1563, 0);
    ASSERT_EQ(WCalculateR62SmrtiGainDevPgc(smarti.data(), 5, 37), 1);
    EXPECT_TRUE(std::equal(smarti.begin() + 1112, smarti.end(), image.begin() + 1112));
    Bytes bright(1563, 0);
    ASSERT_EQ(WCalculateR62BrghtGainDevPgc(bright.data(), 0, 0), 1);
    // (-2.065 - -0.853) x 8 = -9.696 -> -10; (6.866 - -0.853) x 8 = 61.752 -> 62.
    EXPECT_EQ(bright[1112], 0x00);
    EXPECT_EQ(bright[1522], 0xF6);
    EXPECT_EQ(bright[1152], 62);

    Bytes untouched(1563, 0xEE);
    // Rows run from 0 to 10 and columns from 0 to 40. One step outside returns 0 with the image
    // untouched and no last error, so the return value is the only sign of refusal.
    for (auto [row, column] : {std::pair{-1, 0}, {11, 0}, {0, -1}, {0, 41}}) {
        EXPECT_EQ(WCalculateR62OldGainDevPgc(untouched.data(), row, column), 0);
        EXPECT_EQ(WCalculateR62BrghtGainDevPgc(untouched.data(), row, column), 0);
    }
    EXPECT_EQ(untouched, Bytes(1563, 0xEE));
    EXPECT_EQ(last_error(), 0u);
}

// The stored value is (value - reference) x 8, rounded to a whole number. 0.0625 gives 0.5 and
// becomes 1, while 0.0624 gives 0.4992 and becomes 0. The last two cases span the whole R62 range,
// 9.18 x 8 = 73.44, so the difference between any two R62 cells fits a signed byte.
TEST_F(AgcTest, StoredDeviationRoundsHalvesAwayFromZero) {
    const struct {
        double value, reference;
        int8_t stored;
    } cases[] = {
        {0.0625, 0.0, 1}, {-0.0625, 0.0, -1}, {0.0624, 0.0, 0}, {0.0, 0.0, 0},
        {1.40, 0.0, 11}, {-0.42, 0.0, -3}, {5.91, -3.27, 73}, {-3.27, 5.91, -73},
    };
    for (const auto &c : cases) EXPECT_EQ(rf::stored_gain_deviation(c.value, c.reference), c.stored) << c.value;
}

// Takes the full route: convert, write, read back as identifier 82, compare with the built-in
// table minus its reference cell. Scale, sign and row order must agree in the conversion, the
// writer and the reader for this to pass.
TEST_F(AgcTest, StoredTableReadsBackAsTheDeviationToTheNearestEighth) {
    Bytes image = image_of(1563);
    const int ref_row = 5, ref_column = 37;
    ASSERT_EQ(WCalculateR62OldGainDevPgc(image.data(), ref_row, ref_column), 1);
    ASSERT_EQ(WWriteDualBandAGCDataToFlash(h, image.data()), 1);
    std::array<double, 41> reference_row{};
    ASSERT_EQ(WReadR62GainDevPgcIndex(reference_row.data(), ref_row), 1);
    const double r = reference_row[ref_column];
    for (int row = 0; row <= 10; ++row) {
        std::array<double, 41> table{}, stored{};
        ASSERT_EQ(WReadR62GainDevPgcIndex(table.data(), row), 1);
        ASSERT_EQ(WReadGainDevPgcIndex(h, 82, stored.data(), row), 1);
        // A stored step is 0.125, so rounding moves a value by half of that at most: 1.59 is
        // stored as 13 and comes back as 1.625.
        for (int j = 0; j < 41; ++j) EXPECT_LE(std::fabs(stored[j] - (table[j] - r)), 0.0625) << row << "/" << j;
    }
}

// ---- The built-in tables ----------------------------------------------------------------------

struct TableCase {
    const char *name;
    RowReader rows;
    ValueReader values; // null for the R62 tables
    int decimals;
    // Smallest and largest cell, both inclusive; the test wants each of them exactly once.
    double low, high;
    std::array<double, 4> row5;
    std::array<double, 4> corners; // (0,0), (0,40), (10,0), (10,40)
    // Rows [first, last) of column 0 whose given cells rise instead of falling.
    int column0_rises_from = 0, column0_rises_to = 0;
};

// Checks the 451 cells of each table by its corners, the start of row 5, the range, the decimals
// and the fall from row to row. A wrong cell that breaks one of these properties is caught even if
// it is not listed here.
TEST_F(AgcTest, DefaultTablesHoldTheirGivenCellsRangesAndShape) {
    const TableCase tables[] = {
        {"R62", WReadR62GainDevPgcIndex, nullptr, 2, -3.27, 5.91, {-0.42, -0.42, -0.61, -0.53}, {1.59, 5.91, -0.29, -1.18}, 5, 10},
        {"R62Bright", WReadR62BrightGainDevPgcIndex, nullptr, 3, -2.673, 7.800, {-0.609, -0.439, -0.438, -0.491}, {-0.853, 6.866, -2.065, 6.615}, 0, 5},
        {"R62Smarti", WReadR62SmartiGainDevPgcIndex, nullptr, 2, -3.27, 5.91, {-0.42, -0.42, -0.61, -0.53}, {1.59, 5.91, -0.29, -1.18}, 5, 10},
        {"G74Bright", WReadG74BrightGainDevPgcIndex, WReadG74BrightGainDevPgcValue, 3, -2.652, 3.936, {-0.167, -0.203, -0.320, -0.215}, {1.498, 3.936, -1.903, 1.195}},
        {"G74Smarti", WReadG74SmartiGainDevPgcIndex, WReadG74SmartiGainDevPgcValue, 3, -4.646, 4.525, {-0.651, -0.696, -0.714, -0.755}, {2.453, 4.525, -4.136, -1.266}},
        {"D27X", WReadD27XGainDevPgcIndex, WReadD27XGainDevPgcValue, 2, -1.93, 3.48, {-0.74, -0.48, -0.40, -0.38}, {0.81, 2.90, -1.93, 1.27}},
        {"N83Ru", WReadN83RuGainDevPgcIndex, WReadN83RuGainDevPgcValue, 3, -2.361, 2.781, {0.256, 0.293, 0.095, 0.064}, {1.605, 2.781, -1.267, 1.004}},
        {"XJ27", WReadXJ27GainDevPgcIndex, WReadXJ27GainDevPgcValue, 3, -2.592, 1.583, {-0.160, -0.091, -0.062, -0.101}, {1.417, 1.084, -1.763, -1.847}},
    };
    for (const TableCase &t : tables) {
        SCOPED_TRACE(t.name);
        std::array<std::array<double, 41>, 11> table{};
        for (int row = 0; row <= 10; ++row) ASSERT_EQ(t.rows(table[row].data(), row), 1);
        for (int j = 0; j < 4; ++j) EXPECT_DOUBLE_EQ(table[5][j], t.row5[j]);
        EXPECT_DOUBLE_EQ(table[0][0], t.corners[0]);
        EXPECT_DOUBLE_EQ(table[0][40], t.corners[1]);
        EXPECT_DOUBLE_EQ(table[10][0], t.corners[2]);
        EXPECT_DOUBLE_EQ(table[10][40], t.corners[3]);
        int lows = 0, highs = 0;
        // In a two-decimal table -0.42 becomes -42, while a cell of 1.595 would give 159.5 and
        // fail. The tolerance of 1e-6 absorbs binary fractions that do not multiply out exactly.
        const double scale = std::pow(10.0, t.decimals);
        for (int i = 0; i <= 10; ++i)
            for (int j = 0; j <= 40; ++j) {
                const double v = table[i][j];
                EXPECT_GE(v, t.low);
                EXPECT_LE(v, t.high);
                // Exact equality: the limit has to be the very double the cell holds. With the
                // bounds above, a count of 1 proves that the limit is reached, and by one cell
                // only.
                lows += v == t.low;
                highs += v == t.high;
                EXPECT_NEAR(v * scale, std::round(v * scale), 1e-6) << i << "/" << j;
                if (t.values) {
                    double one = 0;
                    ASSERT_EQ(t.values(&one, i, j), 1);
                    EXPECT_EQ(one, v);
                }
                // Falling from row to row, but where the given cells of column 0 say otherwise.
                const bool against_given = j == 0 && i >= t.column0_rises_from && i < t.column0_rises_to;
                // Row 10 has no row after it. The default range 0 to 0 exempts nothing; for R62 it
                // exempts rows 5 to 9 of column 0, which goes from -0.42 in row 5 to -0.29 in row
                // 10.
                if (i < 10 && !against_given) {
                    EXPECT_GT(v, table[i + 1][j]) << i << "/" << j;
                }
            }
        EXPECT_EQ(lows, 1);
        EXPECT_EQ(highs, 1);
    }
    // The R62 default's reference case.
    std::array<double, 41> row5{};
    ASSERT_EQ(WReadR62GainDevPgcIndex(row5.data(), 5), 1);
    // The conversion tests use this cell as their reference. Being 0.00, it makes the stored R62
    // deviations equal to the table's own values in eighths.
    EXPECT_EQ(row5[37], 0.00);
    EXPECT_EQ(row5[40], 1.40);
}

TEST_F(AgcTest, TableReadersRefuseCellsOutsideTheTable) {
    std::array<double, 41> out;
    // 99.0 is far above the largest cell of the tables, 7.800, so a write by a refused call would
    // show.
    out.fill(99.0);
    for (RowReader read : {WReadR62GainDevPgcIndex, WReadR62BrightGainDevPgcIndex, WReadXJ27GainDevPgcIndex}) {
        EXPECT_EQ(read(out.data(), 11), 0);
        EXPECT_EQ(read(out.data(), -1), 0);
    }
    for (ValueReader read : {WReadD27XGainDevPgcValue, WReadG74SmartiGainDevPgcValue}) {
        EXPECT_EQ(read(out.data(), 11, 0), 0);
        EXPECT_EQ(read(out.data(), 0, 41), 0);
        EXPECT_EQ(read(out.data(), 0, -1), 0);
    }
    for (double v : out) EXPECT_EQ(v, 99.0);
    EXPECT_EQ(last_error(), 0u);
}

// ---- The stored table read from a phone ---------------------------------------------------------

class StoredGainTest : public AgcTest {
  protected:
    void SetUp() override {
        AgcTest::SetUp();
        // Two tables of 451 bytes in one block 58; the second starts at byte 451.
        Bytes both(902);
        for (size_t i = 0; i < both.size(); ++i) both[i] = static_cast<uint8_t>(i);
        // Sign check at the start of the second table: 0x80 is -128 eighths or -16.0, and 0xFF is
        // -1 eighth or -0.125. Read as unsigned they would give 16.0 and 31.875.
        both[451] = 0x80;
        both[451 + 1] = 0xFF;
        eelite().put(58, 0, both);
    }
    sim::info::Identity &identity() { return phone->state<sim::info::Identity>(); }
    static double stored(uint8_t byte) { return static_cast<int8_t>(byte) * 0.125; }
};

// Identifiers 82, 83, 84 and 228 read the first table and 128 the second. For 130 the phone's
// hardware item 1 decides: 2, 3 and 5 mean the first table, 1 and 4 the second.
TEST_F(StoredGainTest, MobileIdentifierNamesTheTable) {
    const struct {
        int32_t mobile;
        std::optional<uint8_t> front_end; // hardware information item 1
        size_t start;
    } cases[] = {{82, {}, 0}, {83, {}, 0}, {84, {}, 0}, {228, {}, 0}, {128, {}, 451},
                 {130, 2, 0}, {130, 3, 0}, {130, 5, 0}, {130, 4, 451}, {130, 1, 451}};
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.mobile << " item " << int(c.front_end.value_or(0)));
        identity().hardware_info.clear();
        if (c.front_end) identity().hardware_info[1] = *c.front_end;
        std::array<double, 41> row{};
        mark();
        // Row 1 is clear of bytes 451 and 452, which break the counting pattern that stored()
        // expects. With start 451 its first cell is byte 492, which holds 236.
        ASSERT_EQ(WReadGainDevPgcIndex(h, c.mobile, row.data(), 1), 1);
        for (int j = 0; j < 41; ++j) EXPECT_EQ(row[j], stored(static_cast<uint8_t>(c.start + 41 + j))) << j;
        // The question about item 1 has to be the first frame, as its answer picks the table; the
        // other identifiers must not start with it.
        if (c.front_end) {
            EXPECT_EQ(hex(sent_frames()[0]), "05 02 07 24 01");
        } else {
            EXPECT_NE(sent_frames()[0][0], 0x05);
        }
        double value = 0;
        ASSERT_EQ(WReadGainDevPgcValue(h, c.mobile, &value, 2, 7), 1);
        EXPECT_EQ(value, stored(static_cast<uint8_t>(c.start + 2 * 41 + 7)));
    }
    // Identifier 128, row 0: bytes 451-491, signed eighths.
    std::array<double, 41> row{};
    ASSERT_EQ(WReadGainDevPgcIndex(h, 128, row.data(), 0), 1);
    EXPECT_EQ(row[0], -16.0);
    EXPECT_EQ(row[1], -0.125);
    EXPECT_EQ(row[40], stored(static_cast<uint8_t>(491)));
    EXPECT_EQ(last_error(), 0u);
}

// Two faults at once reveal the order of the checks. Identifier 0 with row 11 reports the
// identifier; identifier 130 with row 11 reports the hardware question, which therefore goes out
// before the row is judged. A bad row gives error_word(74, 81) from the row reader but
// error_word(73, 81) from the value reader, while an unknown identifier gives the same word from
// both.
TEST_F(StoredGainTest, RefusalsInTheirOrder) {
    std::array<double, 41> row;
    row.fill(99.0);
    double value = 99.0;
    struct Case {
        const char *name;
        std::function<int32_t()> call;
        uint32_t error;
        bool sends;
    } cases[] = {
        {"unknown mobile, row", [&] { return WReadGainDevPgcIndex(h, 85, row.data(), 0); }, error_word(73, 67), false},
        {"unknown mobile, value", [&] { return WReadGainDevPgcValue(h, 85, &value, 0, 0); }, error_word(73, 67), false},
        {"unknown mobile before a bad row", [&] { return WReadGainDevPgcIndex(h, 0, row.data(), 11); }, error_word(73, 67), false},
        {"row 11", [&] { return WReadGainDevPgcIndex(h, 82, row.data(), 11); }, error_word(74, 81), false},
        {"row -1", [&] { return WReadGainDevPgcValue(h, 82, &value, -1, 0); }, error_word(73, 81), false},
        {"column 41", [&] { return WReadGainDevPgcValue(h, 128, &value, 0, 41); }, error_word(73, 81), false},
        {"hardware item refused", [&] { return WReadGainDevPgcIndex(h, 130, row.data(), 11); }, error_word(64, 76), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clear_error();
        mark();
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(last_error(), c.error);
        EXPECT_EQ(sent().empty(), !c.sends);
    }
    // No block 58.
    eelite().blocks.clear();
    clear_error();
    EXPECT_EQ(WReadGainDevPgcValue(h, 82, &value, 0, 0), 0);
    EXPECT_EQ(GiveLastEeError(), 2u);
    EXPECT_EQ(last_error(), 0u);
    // Covers the calls above together: no refusal has written to row or value.
    for (double v : row) EXPECT_EQ(v, 99.0);
    EXPECT_EQ(value, 99.0);
}

// ---- Power ASIC ---------------------------------------------------------------------------------

TEST_F(AgcTest, PowerAsicProject) {
    phone->state<sim::TrimsModel>().power_asic_project = 0x3C;
    uint8_t project = 0;
    ASSERT_EQ(WReadPowerAsicProject(h, &project), 1);
    EXPECT_EQ(sent_hex(), "05 01 04 4F");
    EXPECT_EQ(project, 0x3C);

    // Three failures follow, each with its own error word: an echo without the project byte, no
    // answer, and a handle other than the fixture's. The 0x55 must survive them all, so the output
    // is written only once an answer is accepted.
    project = 0x55;
    phone->override_answer(0x05, 0x4F, [](sim::Phone &p, const sim::Frame &) { p.reply(0x05, {0x4F}); });
    EXPECT_EQ(WReadPowerAsicProject(h, &project), 0);
    EXPECT_EQ(last_error(), error_word(58, 10));
    never_answer(0x4F);
    EXPECT_EQ(WReadPowerAsicProject(h, &project), 0);
    EXPECT_EQ(last_error(), error_word(58, 74));
    EXPECT_EQ(WReadPowerAsicProject(0x7FFF0001, &project), 0);
    EXPECT_EQ(last_error(), error_word(58, 73));
    EXPECT_EQ(project, 0x55);
}

} // namespace
} // namespace qvx::testing

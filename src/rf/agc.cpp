// Receiver gain calibration: the AGC writers that cut an application's image into the EELITE
// blocks of each model, the built-in GainDevPgc tables and the R62 conversion into their stored
// form, the stored table read back from a phone, and the power ASIC's project code.
// Compiled with the ramp arithmetic's floating-point settings: the stored form of a table
// comes out byte for byte the same on every build.
#include "rf/agc.h"

#include "commands/level1.h"
#include "commands/protocol.h"
#include "qvx/qvx.h"
#include "rf/gain_tables.h"
#include "transport/boundary.h"
#include "transport/errors.h"

#include <array>
#include <cstring>
#include <optional>

namespace qvx::rf {

int8_t stored_gain_deviation(double value, double reference) {
    double d = (value - reference) * 8.0;
    d += d >= 0 ? 0.5 : -0.5;
    // Truncated toward zero; only the low 8 bits are kept.
    return static_cast<int8_t>(static_cast<uint8_t>(static_cast<int32_t>(d) & 0xFF));
}

namespace {

// ---- AGC writers -----------------------------------------------------------------------

struct AgcBlock {
    // The EELITE block number, passed on with size and version to WWriteEeliteBlock.
    uint16_t id;
    uint16_t size;
    uint16_t offset; // in the image
    uint8_t version;
};

struct AgcWriter {
    // How many entries of blocks are in use, at most 4; the remaining ones are zero and are not
    // visited.
    uint8_t count;
    std::array<AgcBlock, 4> blocks; // in the order written
};

// Each image is its blocks' contents one after another, with no gaps.
constexpr bool contiguous(const AgcWriter &w) {
    // The running sum is where the next block has to begin. For dual_band it goes 0, 14, 563,
    // 1112, matching the offsets listed below.
    uint32_t next = 0;
    for (int i = 0; i < w.count; ++i) {
        // Catches an overlap as well as a gap.
        if (w.blocks[i].offset != next) return false;
        next += w.blocks[i].size;
    }
    return true;
}

constexpr uint16_t static_agc = 55, agc_first = 56, agc_second = 57, agc_third = 144;
constexpr uint16_t gain_dev_block = 58;
// One byte per table entry. It also gives the distance between the two tables in block 58, see
// second_table.
constexpr uint16_t gain_dev_size = gain_rows * gain_columns;

// The caller's image must hold 1112 bytes plus the gain table. This is the one four-block writer
// that includes block 58.
constexpr AgcWriter dual_band{4, {{{static_agc, 14, 0, 0}, {agc_first, 549, 14, 0},
                                   {agc_second, 549, 563, 0}, {gain_dev_block, gain_dev_size, 1112, 0}}}};
// An image of 14 + 3 * 48 = 158 bytes. The gain table is not part of it and has a writer of its
// own below, whose image starts directly with the table.
constexpr AgcWriter g74_dual_band{4, {{{static_agc, 14, 0, 0}, {agc_first, 48, 14, 0},
                                       {agc_second, 48, 62, 0}, {agc_third, 48, 110, 0}}}};
constexpr AgcWriter g74_gain_dev{1, {{{gain_dev_block, gain_dev_size, 0, 0}}}};
// An image of 18 + 3 * 72 = 234 bytes. Versions belong to single blocks: block 55 goes out with 0,
// the others with 10.
constexpr AgcWriter n84_dual_band{4, {{{static_agc, 18, 0, 0}, {agc_first, 72, 18, 10},
                                       {agc_second, 72, 90, 10}, {agc_third, 72, 162, 10}}}};
// Takes just the leading 18 bytes, so a full N84 image can be passed here as well.
constexpr AgcWriter n84_dual_band_static{1, {{{static_agc, 18, 0, 0}}}};
constexpr AgcWriter n83_triple_band{4, {{{static_agc, 14, 0, 0}, {agc_first, 72, 14, 10},
                                         {agc_second, 72, 86, 10}, {agc_third, 72, 158, 10}}}};
constexpr AgcWriter n83_gain_dev{1, {{{gain_dev_block, gain_dev_size, 0, 10}}}};
constexpr AgcWriter n83_ru_tri_band{1, {{{static_agc, 14, 0, 0}}}};
// An image of 24 + 3 * 120 = 384 bytes; the single-block form below uses its first 24.
constexpr AgcWriter quadro_band{4, {{{static_agc, 24, 0, 12}, {agc_first, 120, 24, 12},
                                     {agc_second, 120, 144, 12}, {agc_third, 120, 264, 12}}}};
constexpr AgcWriter quadro_block55{1, {{{static_agc, 24, 0, 12}}}};
// An image of 14 + 3 * 64 = 206 bytes, with version 2 for the last block after 3 for the two
// before it.
constexpr AgcWriter zj27_dual_band{4, {{{static_agc, 14, 0, 0}, {agc_first, 64, 14, 3},
                                        {agc_second, 64, 78, 3}, {agc_third, 64, 142, 2}}}};
// 32 + 3 * 84 = 284 bytes. The XJ37 image has the same three larger blocks but a 26-byte start, so
// its later offsets are each 6 lower.
constexpr AgcWriter xj28_quad_band{4, {{{static_agc, 32, 0, 12}, {agc_first, 84, 32, 12},
                                        {agc_second, 84, 116, 12}, {agc_third, 84, 200, 12}}}};
constexpr AgcWriter xj28_block55{1, {{{static_agc, 32, 0, 12}}}};
constexpr AgcWriter xj37_quad_band{4, {{{static_agc, 26, 0, 12}, {agc_first, 84, 26, 12},
                                        {agc_second, 84, 110, 12}, {agc_third, 84, 194, 12}}}};

// Changing a size without moving the offsets after it stops the build here. A new writer has to be
// added to this list by hand to be covered.
static_assert(contiguous(dual_band) && contiguous(g74_dual_band) && contiguous(g74_gain_dev) &&
              contiguous(n84_dual_band) && contiguous(n84_dual_band_static) &&
              contiguous(n83_triple_band) && contiguous(n83_gain_dev) && contiguous(n83_ru_tri_band) &&
              contiguous(quadro_band) && contiguous(quadro_block55) && contiguous(zj27_dual_band) &&
              contiguous(xj28_quad_band) && contiguous(xj28_block55) && contiguous(xj37_quad_band));
// The R62 conversion fills the dual-band image's GainDevPgc part.
static_assert(dual_band.blocks[3].offset == gain_image_offset);

// Blocks written before a failing one stay written; the call ends with the failure.
int32_t write_agc(QvxHandle handle, const AgcWriter &writer, const uint8_t *image) {
    int32_t result = 0;
    for (int i = 0; i < writer.count; ++i) {
        const AgcBlock &b = writer.blocks[i];
        // A null image is passed on as null for each block, not as null plus an offset. The
        // image's length is unknown here, so the caller must supply all the bytes the writer
        // covers.
        result = WWriteEeliteBlock(handle, b.id, b.size, b.version, image ? image + b.offset : nullptr);
        if (!result) return 0;
    }
    // The result of the last block written.
    return result;
}

// ---- Built-in tables -------------------------------------------------------------------

bool in_table(int32_t row, int32_t column = 0) {
    // The default column lets callers that deal in whole rows check the row alone.
    return row >= 0 && row < gain_rows && column >= 0 && column < gain_columns;
}

// out needs room for a whole row of gain_columns doubles. A null pointer or a bad row returns 0
// without recording an error.
int32_t copy_row(const GainTable &table, double *out, int32_t row) {
    if (!out || !in_table(row)) return 0;
    std::memcpy(out, table[row].data(), sizeof(GainRow));
    return 1;
}

// Single-entry counterpart of copy_row, with the same silent 0 for bad input.
int32_t copy_value(const GainTable &table, double *out, int32_t row, int32_t column) {
    if (!out || !in_table(row, column)) return 0;
    *out = table[row][column];
    return 1;
}

int32_t calculate(const GainTable &table, uint8_t *image, int32_t ref_row, int32_t ref_column) {
    // The image must reach gain_image_offset plus the whole table, even though the bytes before
    // that offset are not touched.
    if (!image || !in_table(ref_row, ref_column)) return 0;
    // The reference entry itself is stored as 0, and all others relative to it.
    const double reference = table[ref_row][ref_column];
    // Row after row, one byte each: row 2, column 3 lands at gain_image_offset + 2 * gain_columns
    // + 3. The stored-table readers compute positions in the same order.
    for (int i = 0; i < gain_rows; ++i)
        for (int j = 0; j < gain_columns; ++j)
            image[gain_image_offset + gain_columns * i + j] =
                static_cast<uint8_t>(stored_gain_deviation(table[i][j], reference));
    return 1;
}

// ---- The stored table in a phone --------------------------------------------------------

constexpr uint16_t second_table = gain_dev_size;
constexpr uint8_t hardware_info_front_end = 1;
// The inverse of the factor 8 in stored_gain_deviation; the two have to change together.
constexpr double stored_step_db = 0.125;

// Where the mobile's table starts in block 58, or nothing (its pair stored, or the hardware
// query's failure standing).
std::optional<uint16_t> table_start(QvxHandle handle, int32_t mobile) {
    // A start of 0 is a valid answer, so callers must test whether the optional is filled and not
    // its number.
    switch (mobile) {
    case 82: case 83: case 84: case 228: return 0;
    case 128: return second_table;
    case 130: {
        uint32_t info = 0;
        // Mobile 130 alone needs the phone to decide, because its table depends on the hardware
        // fitted.
        if (!WGetHardwareInfo(handle, hardware_info_front_end, &info)) return std::nullopt;
        // Just the low byte of the information counts: 0x0102 is taken as 2.
        const uint8_t front_end = static_cast<uint8_t>(info);
        return front_end == 2 || front_end == 3 || front_end == 5 ? 0 : second_table;
    }
    default:
        fail(fid::WReadGainDevPgcValue, err::wrong_mobile_identifier);
        return std::nullopt;
    }
}

// Reads `count` stored deviations from `first` on and hands them out in dB.
int32_t read_stored(QvxHandle handle, uint16_t first, uint16_t count, double *out) {
    // Room for one row, so count must not exceed gain_columns; the callers ask for a full row or
    // for 1.
    std::array<uint8_t, gain_columns> bytes{};
    if (!WReadEelite(handle, gain_dev_block, first, count, bytes.data())) return 0;
    // The signed cast restores negative deviations: 0xFD is -3 and comes out as -0.375 dB. out is
    // filled after the read has succeeded and stays unchanged otherwise.
    for (int j = 0; j < count; ++j) out[j] = static_cast<int8_t>(bytes[j]) * stored_step_db;
    return 1;
}

// At least two bytes, because the project code is taken from byte 1; longer answers are accepted.
constexpr level1::Row power_asic_answer{
    .request = commands::request::power_asic_project,
    .length = level1::at_least(2),
    .errors = level1::errors(fid::WReadPowerAsicProject, err::incomplete),
};

} // namespace
} // namespace qvx::rf

using namespace qvx;
using namespace qvx::rf;

// ---- AGC writers -----------------------------------------------------------------------------

#define QVX_AGC_WRITER(name, writer)                                                               \
    extern "C" QVX_API int32_t QVX_CALL name(QvxHandle handle, const uint8_t *image) QVX_GUARD {   \
        return write_agc(handle, writer, image);                                                   \
    }                                                                                              \
    QVX_GUARD_END

// Each use defines one exported function. Models with equal layouts share a writer, as the G74 and
// D27X do, so editing a layout affects all names listed with it.
QVX_AGC_WRITER(WWriteDualBandAGCDataToFlash, dual_band)
QVX_AGC_WRITER(WWriteG74DualBandAGCDataToFlash, g74_dual_band)
QVX_AGC_WRITER(WWriteD27XDualBandAGCDataToFlash, g74_dual_band)
QVX_AGC_WRITER(WWriteG74GainDevPgcDataToFlash, g74_gain_dev)
QVX_AGC_WRITER(WWriteD27XGainDevPgcDataToFlash, g74_gain_dev)
QVX_AGC_WRITER(WWriteN84DualBandAGCDataToFlash, n84_dual_band)
QVX_AGC_WRITER(WWriteN84DualBandStaticAGCDataToFlash, n84_dual_band_static)
QVX_AGC_WRITER(WWriteN83TripleBandAGCDataToFlash, n83_triple_band)
QVX_AGC_WRITER(WWriteN83GainDevPgcDataToFlash, n83_gain_dev)
QVX_AGC_WRITER(WWriteN83RuTriBandAGCDataToFlash, n83_ru_tri_band)
QVX_AGC_WRITER(WWriteN83PeHitTriBandAGCDataToFlash, n83_ru_tri_band)
QVX_AGC_WRITER(WWriteXJ27SaTriBandAGCDataToFlash, n83_ru_tri_band)
QVX_AGC_WRITER(WWriteQuadroBandAGCDataToFlash, quadro_band)
QVX_AGC_WRITER(WWriteQuadroBandAGCBlock55ToFlash, quadro_block55)
QVX_AGC_WRITER(WWriteZJ27DualBandAGCDataToFlash, zj27_dual_band)
QVX_AGC_WRITER(WWriteXJ27TripleBandAGCDataToFlash, zj27_dual_band)
QVX_AGC_WRITER(WWriteXJ28QuadBandAGCDataToFlash, xj28_quad_band)
QVX_AGC_WRITER(WWriteXJ28Block55onlyAGCDataToFlash, xj28_block55)
QVX_AGC_WRITER(WWriteXJ37QuadBandAGCDataToFlash, xj37_quad_band)

// ---- Built-in tables -------------------------------------------------------------------------

#define QVX_GAIN_ROW_READER(name, table)                                                           \
    extern "C" QVX_API int32_t QVX_CALL name(double *out, int32_t row) QVX_GUARD {                 \
        return copy_row(table, out, row);                                                          \
    }                                                                                              \
    QVX_GUARD_END
#define QVX_GAIN_VALUE_READER(name, table)                                                         \
    extern "C" QVX_API int32_t QVX_CALL name(double *out, int32_t row, int32_t column) QVX_GUARD { \
        return copy_value(table, out, row, column);                                                \
    }                                                                                              \
    QVX_GUARD_END

QVX_GAIN_ROW_READER(WReadR62GainDevPgcIndex, r62_default)
QVX_GAIN_ROW_READER(WReadR62BrightGainDevPgcIndex, r62_bright_default)
QVX_GAIN_ROW_READER(WReadR62SmartiGainDevPgcIndex, r62_smarti_default)
QVX_GAIN_ROW_READER(WReadG74BrightGainDevPgcIndex, g74_bright_default)
QVX_GAIN_ROW_READER(WReadG74SmartiGainDevPgcIndex, g74_smarti_default)
QVX_GAIN_ROW_READER(WReadD27XGainDevPgcIndex, d27x_default)
QVX_GAIN_ROW_READER(WReadN83RuGainDevPgcIndex, n83_ru_default)
QVX_GAIN_ROW_READER(WReadXJ27GainDevPgcIndex, xj27_default)
QVX_GAIN_VALUE_READER(WReadG74BrightGainDevPgcValue, g74_bright_default)
QVX_GAIN_VALUE_READER(WReadG74SmartiGainDevPgcValue, g74_smarti_default)
QVX_GAIN_VALUE_READER(WReadD27XGainDevPgcValue, d27x_default)
QVX_GAIN_VALUE_READER(WReadN83RuGainDevPgcValue, n83_ru_default)
QVX_GAIN_VALUE_READER(WReadXJ27GainDevPgcValue, xj27_default)

extern "C" QVX_API int32_t QVX_CALL WCalculateR62OldGainDevPgc(uint8_t *image, int32_t ref_row, int32_t ref_column) QVX_GUARD {
    // Fills the table part of a dual-band image, which WWriteDualBandAGCDataToFlash can then
    // store. The two functions below differ just in the source table.
    return calculate(r62_default, image, ref_row, ref_column);
} QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WCalculateR62BrghtGainDevPgc(uint8_t *image, int32_t ref_row, int32_t ref_column) QVX_GUARD {
    return calculate(r62_bright_default, image, ref_row, ref_column);
} QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WCalculateR62SmrtiGainDevPgc(uint8_t *image, int32_t ref_row, int32_t ref_column) QVX_GUARD {
    return calculate(r62_smarti_default, image, ref_row, ref_column);
} QVX_GUARD_END

// ---- The stored table ------------------------------------------------------------------------

extern "C" QVX_API int32_t QVX_CALL WReadGainDevPgcIndex(QvxHandle handle, int32_t mobile, double *out,
                                                         int32_t row) QVX_GUARD {
    if (!out) return 0;
    // Comes before the row check, so an unknown mobile is reported ahead of a bad row, and mobile
    // 130 is queried even when the row is out of range.
    const auto start = table_start(handle, mobile);
    if (!start) return 0;
    if (!in_table(row)) return fail(fid::WReadGainDevPgcIndex, err::index_out_of_bounds);
    // Skips the preceding rows at one byte per entry and fetches a complete row, so out must hold
    // gain_columns doubles.
    return read_stored(handle, static_cast<uint16_t>(*start + gain_columns * row), gain_columns, out);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadGainDevPgcValue(QvxHandle handle, int32_t mobile, double *out,
                                                         int32_t row, int32_t column) QVX_GUARD {
    if (!out) return 0;
    const auto start = table_start(handle, mobile);
    if (!start) return 0;
    if (!in_table(row, column)) return fail(fid::WReadGainDevPgcValue, err::index_out_of_bounds);
    // Reads a single byte: for mobile 128, row 1, column 2 it lies at gain_dev_size + gain_columns
    // + 2.
    return read_stored(handle, static_cast<uint16_t>(*start + gain_columns * row + column), 1, out);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadPowerAsicProject(QvxHandle handle, uint8_t *out) QVX_GUARD {
    // Tested before the command is sent, so a null pointer costs no exchange.
    if (!out) return 0;
    level1::Answer answer;
    // On failure the caller's byte keeps its old content.
    if (!level1::exchange(handle, power_asic_answer, WReadPowerAsicProjectCommand(handle), answer)) return 0;
    *out = answer.byte(1);
    return 1;
} QVX_GUARD_END

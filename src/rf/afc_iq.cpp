// Three small trims of the radio: the AFC value (a register word in the service area, or the
// level-1 form of newer phones), the modulator's IQ offsets and amplitudes in block 65, and
// the IP coefficients and oscillator capacitor of the Conexant and XJ3x transceivers.
#include "rf/afc_iq.h"

#include "commands/level1.h"
#include "commands/message.h"
#include "commands/protocol.h"
#include "core/bytes.h"
#include "qvx/qvx.h"
#include "transport/boundary.h"
#include "transport/errors.h"

#include <array>
#include <cstddef>

namespace qvx::rf {

namespace {
// The last gold version whose AFC word carries the mark bit; version 13 is the first above it to
// use the ten-bit form.
constexpr uint32_t newest_marked_gold = 12;
constexpr uint16_t gold_mark = 0x8000;
constexpr uint16_t marked_value_mask = 0x7FFF;
constexpr uint16_t ten_bit_mask = 0x03FF;

// Version 0 lies outside the marked range and is therefore treated like the later basebands. Both
// conversions below ask this one function, so the writing and reading formats cannot drift apart.
bool marks_afc(uint32_t gold_version) { return gold_version >= 1 && gold_version <= newest_marked_gold; }
} // namespace

// With version 12 the value 0x0123 becomes 0x8123; with version 13 the value 0x0523 is cut to
// 0x0123. Excess bits are lost without an error, so a caller who needs a range check must make it
// first.
uint16_t afc_register_word(uint32_t gold_version, uint16_t value) {
    return marks_afc(gold_version) ? static_cast<uint16_t>(value | gold_mark)
                                   : static_cast<uint16_t>(value & ten_bit_mask);
}

// Undoes afc_register_word: 0x8123 gives 0x0123 again for version 12. The version must be the one
// used for writing, because the ten-bit mask would also strip bits 10 to 14 of a marked value.
uint16_t afc_register_value(uint32_t gold_version, uint16_t word) {
    return static_cast<uint16_t>(word & (marks_afc(gold_version) ? marked_value_mask : ten_bit_mask));
}

// The subtraction runs in int and maps 128..255 onto 255..128, so the result fits a byte and stays
// in the upper half. That is why a second pass restores the input: 200 becomes 183, and 183
// becomes 200.
uint8_t ip_byte(uint8_t x) { return x < 128 ? x : static_cast<uint8_t>(383 - x); }

uint8_t reversed_capacitor_bits(uint8_t value) {
    uint8_t r = 0;
    for (int i = 0; i < 5; ++i) {
        // Each turn moves the lowest bit of value to the low end of r, pushing earlier bits up.
        // For 22 (10110) the bits arrive as 0, 1, 1, 0, 1, giving 01101, which is 13.
        r = static_cast<uint8_t>((r << 1) | (value & 1));
        value = static_cast<uint8_t>(value >> 1);
    }
    return r;
}

namespace {

namespace request = commands::request;

// ---- AFC ---------------------------------------------------------------------------------

constexpr uint32_t afc_register_offset = 3850;
constexpr uint8_t afc_set = 0x00;
constexpr uint8_t afc_read = 0x02;

// The address follows dwServiceBaseAdr as it is at each call.
uint32_t afc_register() { return dwServiceBaseAdr + afc_register_offset; }

// The two answers differ in length although they share a request: setting expects two bytes, of
// which byte 1 is examined, while reading expects three because a word is taken from position 1.
constexpr level1::Row afc_set_answer{.request = request::afc, .length = level1::exactly(2),
                                     .errors = level1::errors(fid::WSetAFC)};
constexpr level1::Row afc_read_answer{.request = request::afc, .length = level1::exactly(3),
                                      .errors = level1::errors(fid::WSetAFC)};

// ---- IQ offsets and amplitudes in block 65 ------------------------------------------------

constexpr uint16_t iq_block = 65;

// Where a family keeps its values: the first piece holds offset1, offset2 and the two
// amplitudes (each widened to a word), the second the remaining offsets, if any.
struct IqLayout {
    // Positions are byte offsets inside block 65. second_at has no effect when offsets is 2, since
    // both directions stop after the first piece.
    uint16_t first_at;
    uint16_t second_at;
    uint8_t offsets; // 2, 4 or 6
};

// The first piece fills bytes 26 to 33 and the second bytes 44 to 47. What lies between them is
// left alone, which is why the values are moved as two pieces and not as one run.
constexpr IqLayout generic_iq{26, 44, 4};
constexpr IqLayout d27x_iq{0, 0, 2};
// Bytes 0 to 7 and 10 to 13 are used here; the N83 layout below continues to byte 17 for its two
// extra offsets. Bytes 8 and 9 belong to neither piece.
constexpr IqLayout g74_iq{0, 10, 4};
constexpr IqLayout n83_iq{0, 10, 6};

// Sizes the offsets array as well as the buffers for the second piece. A layout with more offsets
// than this would overrun both, so raise it before adding one.
constexpr size_t max_offsets = 6;
constexpr size_t first_piece_size = 8;

// Offsets a caller leaves out of the braces stay zero. They are not sent, because write_iq goes by
// the layout's count and not by the array's size.
struct IqValues {
    std::array<uint16_t, max_offsets> offsets{};
    uint8_t ampl1 = 0, ampl2 = 0;
};

// The result of each WWriteEelite in turn; the first that fails ends the writing.
int32_t write_iq(QvxHandle handle, const IqLayout &layout, const IqValues &v) {
    // Four words: two offsets, then two amplitudes. An amplitude of 0x12 is stored as the word
    // 0x0012.
    uint8_t first[first_piece_size];
    put_u16(first, v.offsets[0]);
    put_u16(first + 2, v.offsets[1]);
    put_u16(first + 4, v.ampl1);
    put_u16(first + 6, v.ampl2);
    // The first piece goes out before the second is built. If the second write then fails, the
    // phone keeps the new first piece beside its old remaining offsets.
    int32_t result = WWriteEelite(handle, iq_block, layout.first_at, first_piece_size, first);
    // For a two-offset layout this is the whole job, so the first write's result is the final one.
    if (result == 0 || layout.offsets == 2) return result;
    uint8_t second[2 * (max_offsets - 2)];
    // Four offsets give 2 * (4 - 2) = 4 bytes and six give 8, which is the full buffer.
    const uint16_t second_size = static_cast<uint16_t>(2 * (layout.offsets - 2));
    // Offset index 2 lands at byte 0 of the second piece and index 5 at byte 6.
    for (size_t i = 2; i < layout.offsets; ++i) put_u16(second + 2 * (i - 2), v.offsets[i]);
    return WWriteEelite(handle, iq_block, layout.second_at, second_size, second);
}

// Reduces a write result to 1 or 0 by its low 16 bits: 8 gives 1, while 0x10000 gives 0 although
// it is not zero as a whole.
int32_t low_half_set(int32_t result) { return (result & 0xFFFF) != 0 ? 1 : 0; }

// Outputs of the first piece are set once it is read, even if the second read fails.
int32_t read_iq(QvxHandle handle, const IqLayout &layout, uint16_t *const *offsets,
                uint8_t *ampl1, uint8_t *ampl2) {
    // All output pointers are checked before the phone is asked, so a null among them returns 0
    // with nothing read and no output changed. The array must hold at least layout.offsets
    // entries.
    for (size_t i = 0; i < layout.offsets; ++i)
        if (!offsets[i]) return 0;
    if (!ampl1 || !ampl2) return 0;
    uint8_t first[first_piece_size];
    // A failure here leaves the outputs as they were.
    if (!WReadEelite(handle, iq_block, layout.first_at, first_piece_size, first)) return 0;
    *offsets[0] = get_u16(first);
    *offsets[1] = get_u16(first + 2);
    *ampl1 = first[4];
    *ampl2 = first[6];
    // Amplitudes were taken from the low bytes at 4 and 6; the high bytes of their words are
    // ignored. With two offsets nothing remains to be read.
    if (layout.offsets == 2) return 1;
    uint8_t second[2 * (max_offsets - 2)];
    // Must match the size computed in write_iq, or the two directions would disagree about the
    // second piece.
    const uint16_t second_size = static_cast<uint16_t>(2 * (layout.offsets - 2));
    if (!WReadEelite(handle, iq_block, layout.second_at, second_size, second)) return 0;
    for (size_t i = 2; i < layout.offsets; ++i) *offsets[i] = get_u16(second + 2 * (i - 2));
    return 1;
}

// ---- IP coefficients and the oscillator capacitor ---------------------------------------

constexpr uint16_t ip_block = 154;
constexpr uint8_t ip_xj3x_version = 2;
constexpr uint8_t to_running_phone = 0x01;

// A wrong answer length fails without a word of its own.
constexpr level1::Errors unjudged_length(uint16_t function_id) {
    // Starts from the function's usual errors and blanks a single entry, so other failures are
    // still reported under that function.
    level1::Errors e = level1::errors(function_id);
    e.wrong_length = 0;
    return e;
}

// Expected length is the coefficient count plus two: 6 for four coefficients, 10 for eight. The
// capacitor's single byte follows the same pattern with 3.
constexpr level1::Row conexant_ip_answer{.request = request::ip_coefficients, .length = level1::exactly(6),
                                         .errors = unjudged_length(fid::WSETCELINEIP2)};
constexpr level1::Row xj3x_ip_answer{.request = request::ip_coefficients, .length = level1::exactly(10),
                                     .errors = unjudged_length(fid::WSETCELINEIP2)};
constexpr level1::Row capacitor_answer{.request = request::vcxo_capacitor, .length = level1::exactly(3),
                                       .errors = unjudged_length(fid::WSETCELINECAPA)};

// Applies the phone's byte form to each coefficient. The cast to unsigned must come first because
// ip_byte splits its range at 128: -2 is seen as 254 and becomes 129 (0x81), while 5 stays 5.
template <size_t N> std::array<uint8_t, N> ip_bytes(const std::array<int8_t, N> &coefficients) {
    std::array<uint8_t, N> bytes{};
    for (size_t i = 0; i < N; ++i) bytes[i] = ip_byte(static_cast<uint8_t>(coefficients[i]));
    return bytes;
}

template <size_t N>
int32_t send_ip(QvxHandle handle, const level1::Row &row, const std::array<int8_t, N> &coefficients) {
    // Kept in a named local because Raw is given a pointer into it, so the bytes have to live
    // through the send.
    const auto bytes = ip_bytes(coefficients);
    // The row supplies the request code, so the message sent and the answer awaited belong
    // together. Nothing ties N to the row's length, though: callers must pair four coefficients
    // with the Conexant row and eight with the XJ3x row.
    const int32_t sent = commands::send(handle, row.request, to_running_phone, commands::Raw{bytes.data(), N});
    // The send result is handed on to the exchange instead of being tested here.
    return level1::exchange(handle, row, sent) ? 1 : 0;
}

} // namespace
} // namespace qvx::rf

using namespace qvx;
using namespace qvx::rf;

// ---- AFC -------------------------------------------------------------------------------------

extern "C" QVX_API int32_t QVX_CALL WSetAFC(QvxHandle handle, uint16_t value) QVX_GUARD {
    // The gold version decides the word's format, so it is fetched before anything is written; if
    // that fails, the register is left untouched.
    uint32_t gold = 0;
    if (!WGetGoldVersion(handle, &gold)) return fail(fid::WSetAFC, err::gold_version_unknown);
    // The poke's own result is returned unchanged.
    return WPokeWord(handle, afc_register(), afc_register_word(gold, value));
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadAFC(QvxHandle handle, uint16_t *value) QVX_GUARD {
    // Checked first, so a null pointer causes no traffic with the phone.
    if (!value) return 0;
    uint32_t gold = 0;
    if (!WGetGoldVersion(handle, &gold)) return fail(fid::WReadAFC, err::gold_version_unknown);
    // Read into a local, so the caller's value changes just when both the version query and the
    // peek have succeeded.
    uint16_t word = 0;
    if (!WPeekWord(handle, afc_register(), &word)) return fail(fid::WReadAFC, err::info_read_failed);
    *value = afc_register_value(gold, word);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WSetAfcNew(QvxHandle handle, uint16_t value) QVX_GUARD {
    // Unlike WSetAFC, this route asks for no gold version and hands the value to the command
    // unconverted.
    level1::Answer answer;
    if (!level1::exchange(handle, afc_set_answer, WSetAfcNewCommand(handle, value), answer)) return 0;
    // A completed exchange is not yet success: byte 1 of the answer must be 0, otherwise the value
    // was refused.
    if (answer.byte(1) != 0) return fail(fid::WSetAFC, err::value_not_accepted);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadAfcNew(QvxHandle handle, uint16_t *value) QVX_GUARD {
    if (!value) return 0;
    level1::Answer answer;
    // As in WReadAFC, the output stays unchanged on failure.
    if (!level1::exchange(handle, afc_read_answer, WReadAfcNewCommand(handle), answer)) return 0;
    *value = answer.word(1);
    return 1;
} QVX_GUARD_END

// ---- IQ --------------------------------------------------------------------------------------

extern "C" QVX_API int32_t QVX_CALL WWriteIQOffsetAmplToEELite(QvxHandle handle, uint16_t offset1,
                                                               uint16_t offset2, uint16_t offset3,
                                                               uint16_t offset4, uint8_t ampl1,
                                                               uint8_t ampl2) QVX_GUARD {
    // Four offsets fill the layout's count; entries five and six of the array stay zero and
    // unsent.
    return low_half_set(write_iq(handle, generic_iq, {{offset1, offset2, offset3, offset4}, ampl1, ampl2}));
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadIQOffsetAmplFromEELite(QvxHandle handle, uint16_t *offset1,
                                                                uint16_t *offset2, uint16_t *offset3,
                                                                uint16_t *offset4, uint8_t *ampl1,
                                                                uint8_t *ampl2) QVX_GUARD {
    // Listed in the layout's order. read_iq gets a bare pointer and trusts the layout's count, so
    // this array's length must agree with it.
    uint16_t *const offsets[] = {offset1, offset2, offset3, offset4};
    return read_iq(handle, generic_iq, offsets, ampl1, ampl2);
} QVX_GUARD_END

// The D27X's result is WWriteEelite's own, cut to 16 bits: 8 when the values were stored.
extern "C" QVX_API int32_t QVX_CALL WWriteD27XIQOffsetAmplToEELite(QvxHandle handle, uint16_t offset1,
                                                                   uint16_t offset2, uint8_t ampl1,
                                                                   uint8_t ampl2) QVX_GUARD {
    // Skips low_half_set, so callers see the stored byte count instead of 1.
    return write_iq(handle, d27x_iq, {{offset1, offset2}, ampl1, ampl2}) & 0xFFFF;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadD27XIQOffsetAmplFromEELite(QvxHandle handle, uint16_t *offset1,
                                                                    uint16_t *offset2, uint8_t *ampl1,
                                                                    uint8_t *ampl2) QVX_GUARD {
    uint16_t *const offsets[] = {offset1, offset2};
    return read_iq(handle, d27x_iq, offsets, ampl1, ampl2);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WWriteG74IQOffsetAmplToEELite(QvxHandle handle, uint16_t offset1,
                                                                  uint16_t offset2, uint16_t offset3,
                                                                  uint16_t offset4, uint8_t ampl1,
                                                                  uint8_t ampl2) QVX_GUARD {
    // Same steps as the generic writer, with the pieces at bytes 0 and 10.
    return low_half_set(write_iq(handle, g74_iq, {{offset1, offset2, offset3, offset4}, ampl1, ampl2}));
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadG74IQOffsetAmplFromEELite(QvxHandle handle, uint16_t *offset1,
                                                                   uint16_t *offset2, uint16_t *offset3,
                                                                   uint16_t *offset4, uint8_t *ampl1,
                                                                   uint8_t *ampl2) QVX_GUARD {
    uint16_t *const offsets[] = {offset1, offset2, offset3, offset4};
    return read_iq(handle, g74_iq, offsets, ampl1, ampl2);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WWriteXJ37IQOffsetAmplToEELite(QvxHandle handle, uint16_t offset1,
                                                                   uint16_t offset2, uint16_t offset3,
                                                                   uint16_t offset4, uint8_t ampl1,
                                                                   uint8_t ampl2) QVX_GUARD {
    // The XJ37 shares the G74 layout, so a change to g74_iq moves its values too.
    return WWriteG74IQOffsetAmplToEELite(handle, offset1, offset2, offset3, offset4, ampl1, ampl2);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadXJ37IQOffsetAmplFromEELite(QvxHandle handle, uint16_t *offset1,
                                                                    uint16_t *offset2, uint16_t *offset3,
                                                                    uint16_t *offset4, uint8_t *ampl1,
                                                                    uint8_t *ampl2) QVX_GUARD {
    return WReadG74IQOffsetAmplFromEELite(handle, offset1, offset2, offset3, offset4, ampl1, ampl2);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WWriteN83IQOffsetAmplToEELite(QvxHandle handle, uint16_t offset1,
                                                                  uint16_t offset2, uint16_t offset3,
                                                                  uint16_t offset4, uint16_t offset5,
                                                                  uint16_t offset6, uint8_t ampl1,
                                                                  uint8_t ampl2) QVX_GUARD {
    // Six offsets make the second piece eight bytes long.
    return low_half_set(
        write_iq(handle, n83_iq, {{offset1, offset2, offset3, offset4, offset5, offset6}, ampl1, ampl2}));
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadN83IQOffsetAmplFromEELite(QvxHandle handle, uint16_t *offset1,
                                                                   uint16_t *offset2, uint16_t *offset3,
                                                                   uint16_t *offset4, uint16_t *offset5,
                                                                   uint16_t *offset6, uint8_t *ampl1,
                                                                   uint8_t *ampl2) QVX_GUARD {
    uint16_t *const offsets[] = {offset1, offset2, offset3, offset4, offset5, offset6};
    return read_iq(handle, n83_iq, offsets, ampl1, ampl2);
} QVX_GUARD_END

// ---- IP coefficients and capacitor -----------------------------------------------------------

extern "C" QVX_API int32_t QVX_CALL WSetIPCoefficientsConexant(QvxHandle handle, int8_t c1, int8_t c2,
                                                               int8_t c3, int8_t c4) QVX_GUARD {
    // The array type fixes N at 4, which has to go with the six-byte answer row.
    return send_ip(handle, conexant_ip_answer, std::array<int8_t, 4>{c1, c2, c3, c4});
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WSetIPCoefficientsXJ3x(QvxHandle handle, int8_t c1, int8_t c2,
                                                           int8_t c3, int8_t c4, int8_t c5, int8_t c6,
                                                           int8_t c7, int8_t c8) QVX_GUARD {
    // Eight coefficients, hence the ten-byte answer row.
    return send_ip(handle, xj3x_ip_answer, std::array<int8_t, 8>{c1, c2, c3, c4, c5, c6, c7, c8});
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WSetConexantVCXOCapA(QvxHandle handle, uint8_t value) QVX_GUARD {
    // The bits are turned round just before sending. Values above 31 are not refused: 0x25 loses
    // its upper bit, counts as 0x05 (00101) and goes out as 0x14 (10100).
    const int32_t sent = commands::send(handle, commands::request::vcxo_capacitor, to_running_phone,
                                        reversed_capacitor_bits(value));
    return level1::exchange(handle, capacitor_answer, sent) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WSetIPCorrectionConexant(QvxHandle handle, uint8_t value) QVX_GUARD {
    // A second name for the capacitor setting, including its bit reversal.
    return WSetConexantVCXOCapA(handle, value);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WWriteIPCoefficientsConexantToEELite(QvxHandle handle, int8_t c1,
                                                                         int8_t c2, int8_t c3,
                                                                         int8_t c4) QVX_GUARD {
    // The stored bytes get the same conversion as those sent by WSetIPCoefficientsConexant.
    const auto bytes = ip_bytes(std::array<int8_t, 4>{c1, c2, c3, c4});
    // A plain write of four bytes at offset 0 of the block, with no version given.
    return low_half_set(WWriteEelite(handle, ip_block, 0, static_cast<uint16_t>(bytes.size()), bytes.data()));
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WWriteIPCoefficientsXJ3xToEELite(QvxHandle handle, int8_t c1,
                                                                     int8_t c2, int8_t c3, int8_t c4,
                                                                     int8_t c5, int8_t c6, int8_t c7,
                                                                     int8_t c8) QVX_GUARD {
    const auto bytes = ip_bytes(std::array<int8_t, 8>{c1, c2, c3, c4, c5, c6, c7, c8});
    // Unlike the Conexant form, this writes block 154 with a size and a version, so the two
    // families use different write calls on one block number.
    return WWriteEeliteBlock(handle, ip_block, static_cast<uint16_t>(bytes.size()), ip_xj3x_version,
                             bytes.data()) ? 1 : 0;
} QVX_GUARD_END

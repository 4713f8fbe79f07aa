// Display access: take the display over, write lines into its buffer in phone memory and
// show them with an update, read its events, type and contrast, and store the contrast.
#include "ui_tests/display.h"

#include "commands/level1.h"
#include "commands/message.h"
#include "platform/platform.h"
#include "qvx/qvx.h"
#include "transport/boundary.h"
#include "transport/errors.h"

#include <algorithm>

namespace qvx::ui_tests {
namespace {

namespace request = commands::request;

// Acknowledgements: only their arrival counts, and none stores a pair of its own.
constexpr level1::Row redirect_row{.request = request::redirect_display};
constexpr level1::Row restore_row{.request = request::restore_display};
constexpr level1::Row switch_off_row{.request = request::switch_off_display};
constexpr level1::Row contrast_row{.request = request::display_contrast};
constexpr level1::Row active_display_row{.request = request::active_display};
constexpr level1::Row update_row{.request = request::display_update};

// Whatever goes wrong, the caller learns that the address is unknown.
constexpr level1::Row address_row{
    .request = request::display_buffer_address,
    .length = level1::exactly(5),
    .errors = {fid::WGetDisplayBufferAddress, err::display_buffer_unknown, err::display_buffer_unknown,
               err::display_buffer_unknown, err::display_buffer_unknown},
};
// Five bytes are the echo and the four event bytes that WGetDisplay hands out one by one.
constexpr level1::Row event_row{.request = request::display_event, .length = level1::exactly(5)};
// A longer answer also passes, because only byte 1 is read from it.
constexpr level1::Row type_row{.request = request::display_type, .length = level1::at_least(2)};
// Only a wrong answer is the pattern function's own failure.
constexpr level1::Row own_pattern_row{
    .request = request::display_pattern,
    .length = level1::exactly(2),
    .errors = {fid::WWriteDisplayPattern, 0, 0, err::level1_bad_response, err::level1_bad_response},
};

// The display answers its tests slowly.
constexpr uint32_t display_test_timeout_ms = 1000;
// Both tests travel under the same display_test request, so this first parameter byte is what
// tells them apart. Each caller also hands it to exchange in braces and reads its value from byte
// 2 on.
constexpr uint8_t read_contrast = 0x05, ram_test = 0x04;
// Two leading bytes and the one-byte contrast value.
constexpr level1::Row contrast_read_row{
    .request = request::display_test, .length = level1::exactly(3), .timeout_ms = display_test_timeout_ms};
// Two leading bytes and a 32-bit value, read back with dword(2).
constexpr level1::Row ram_test_row{
    .request = request::display_test, .length = level1::exactly(6), .timeout_ms = display_test_timeout_ms};

// The D27X takes its second, empty update only after this pause.
constexpr uint32_t d27x_settle_ms = 100;

// One block holds both settings: the contrast at offsets 0 and 1, the reference value at offsets 2
// and 3. Each writer must keep to its own pair.
constexpr uint16_t contrast_block = 5007;

// The y position and height count display lines, not bytes. The command goes out while the
// arguments are evaluated, and exchange then waits for the answer.
int32_t updated(QvxHandle handle, uint16_t x, uint16_t y, uint16_t width, uint16_t height) {
    return level1::exchange(handle, update_row, WDispUpdate(handle, x, y, width, height)) ? 1 : 0;
}

// Writes exactly two bytes at the given offset. Only a returned count of 2 is success, so a
// partial write is reported as 0.
int32_t store_contrast_bytes(QvxHandle handle, uint16_t offset, uint8_t first, uint8_t second) {
    const uint8_t bytes[2] = {first, second};
    return WWriteEefull(handle, contrast_block, offset, 2, bytes) == 2 ? 1 : 0;
}

} // namespace

int32_t write_lines(QvxHandle handle, const Geometry &geometry, uint16_t first_line,
                    uint16_t line_count, const uint8_t *data) {
    // Clamping the start first keeps the subtraction below from going negative. With 100 lines, a
    // start of 120 becomes 100 and the count becomes 0.
    const uint16_t first = std::min(first_line, geometry.lines);
    // The subtraction yields an int, hence the cast back to 16 bits. With 100 lines, a start of 90
    // and 20 lines asked for, 10 are written.
    const auto count = std::min<uint16_t>(line_count, static_cast<uint16_t>(geometry.lines - first));
    uint32_t address = 0;
    // The address is asked for on each call rather than remembered, and a failure here ends the
    // call before any memory is written.
    if (!WGetDisplayBufferAddress(handle, &address)) return 0;
    // Phone addresses are 32 bits wide and wrap as the phone's do.
    const uint32_t stride = geometry.bytes_per_line;
    // The end address is exclusive. With a stride of 16, a start of 2 and 3 lines, the range runs
    // from address + 32 to address + 80, which is 48 bytes.
    if (!WPokeMemory(handle, address + stride * first, address + stride * (uint32_t{first} + count), data))
        return 0;
    if (!updated(handle, 0, first, geometry.width, count)) return 0;
    if (!geometry.settle_with_empty_update) return 1;
    platform::sleep_ms(handle, d27x_settle_ms);
    // This result is the return value, so a 0 can also mean that the lines were written and the
    // first update succeeded.
    return updated(handle, 0, 0, 0, 0);
}

} // namespace qvx::ui_tests

using namespace qvx;
using namespace qvx::ui_tests;

extern "C" QVX_API int32_t QVX_CALL WRedirectDisplay(QvxHandle handle) QVX_GUARD {
    return level1::exchange(handle, redirect_row, WRedirectDisp(handle)) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WRestoreDisplay(QvxHandle handle) QVX_GUARD {
    return level1::exchange(handle, restore_row, WRestoreDisp(handle)) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGetDisplayBufferAddress(QvxHandle handle, uint32_t *address) QVX_GUARD {
    // A null pointer stores the same error as a failed request, so callers see one failure code
    // for both.
    if (!address) return fail(fid::WGetDisplayBufferAddress, err::display_buffer_unknown);
    level1::Answer answer;
    if (!level1::exchange(handle, address_row, WGetDispBuffAdr(handle), answer)) return 0;
    *address = answer.dword(1);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGetDisplay(QvxHandle handle, uint8_t *a, uint8_t *b, uint8_t *c,
                                                uint8_t *d) QVX_GUARD {
    if (!a || !b || !c || !d) return 0;
    level1::Answer answer;
    // Nothing is sent here: the call only waits for an event message from the phone. The pointers
    // are checked beforehand, so a bad call takes no event off the line.
    if (!level1::receive(handle, event_row, answer)) return 0;
    *a = answer.byte(1);
    *b = answer.byte(2);
    *c = answer.byte(3);
    *d = answer.byte(4);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WWriteDisplay(QvxHandle handle, uint16_t first_line,
                                                  uint16_t line_count, const uint8_t *data) QVX_GUARD {
    return write_lines(handle, f19_geometry, first_line, line_count, data);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WWriteDisplayGeneric(QvxHandle handle, uint16_t first_line,
                                                         uint16_t line_count, uint16_t width,
                                                         const uint8_t *data) QVX_GUARD {
    // The caller gives no display height, so the lines are clipped against max_lines only, and the
    // stride is worked out from the width.
    return write_lines(handle, {max_lines, bytes_per_line(width), width, false}, first_line,
                       line_count, data);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WWriteDisplaywithanysize(QvxHandle handle, uint16_t first_line,
                                                             uint16_t total_lines, uint16_t width,
                                                             uint16_t line_count,
                                                             uint16_t bytes_per_line,
                                                             const uint8_t *data) QVX_GUARD {
    // The geometry takes lines, stride and width in that order, unlike this function's parameters.
    // All are uint16_t, so a swapped pair would still compile.
    return write_lines(handle, {total_lines, bytes_per_line, width, false}, first_line, line_count, data);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WWriteD27XDisplay(QvxHandle handle, uint16_t first_line,
                                                      uint16_t line_count, const uint8_t *data) QVX_GUARD {
    return write_lines(handle, d27x_geometry, first_line, line_count, data);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WSetDisplayContrast(QvxHandle handle, uint8_t value) QVX_GUARD {
    return level1::exchange(handle, contrast_row, WSetContrast(handle, value)) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadDisplayContrastValue(QvxHandle handle, uint8_t *value) QVX_GUARD {
    if (!value) return 0;
    level1::Answer answer;
    if (!level1::exchange(handle, contrast_read_row, commands::send(handle, request::display_test, read_contrast),
                          answer, {read_contrast}))
        return 0;
    *value = answer.byte(2);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WDisplayRWTest(QvxHandle handle, uint32_t value, uint32_t *result) QVX_GUARD {
    if (!result) return 0;
    level1::Answer answer;
    // Returns 1 for any answer of the right form, even when the value read back differs from the
    // one sent. Comparing the two is left to the caller.
    if (!level1::exchange(handle, ram_test_row,
                          commands::send(handle, request::display_test, ram_test, commands::U32{value}), answer,
                          {ram_test}))
        return 0;
    *result = answer.dword(2);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGetR62DisplayType(QvxHandle handle, uint8_t *type) QVX_GUARD {
    if (!type) return 0;
    level1::Answer answer;
    // An answer without the type byte tells nothing.
    if (!level1::exchange(handle, type_row, WDispType(handle), answer)) return 0;
    *type = answer.byte(1);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WSwitchOffDisplay(QvxHandle handle) QVX_GUARD {
    return level1::exchange(handle, switch_off_row, WSwitchOffDisp(handle)) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WSetActiveDisplay(QvxHandle handle, uint8_t display) QVX_GUARD {
    return level1::exchange(handle, active_display_row, WSetActiveDisp(handle, display)) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGenerateDisplayPattern(QvxHandle handle, uint8_t pattern) QVX_GUARD {
    // The pattern goes into the command and, in braces, to exchange as well.
    return level1::exchange(handle, own_pattern_row, WGenerateDispPattern(handle, pattern), {pattern}) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WWriteDisplayContrastToEEFull(QvxHandle handle, uint8_t contrast) QVX_GUARD {
    // The same byte fills both offsets: a contrast of 0x2A is stored as 0x2A, 0x2A.
    return store_contrast_bytes(handle, 0, contrast, contrast);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WWriteVRefForDisplayContrastToEefull(QvxHandle handle, uint16_t vref) QVX_GUARD {
    // Stored low byte first: 0x1234 puts 0x34 at offset 2 and 0x12 at offset 3, leaving the
    // contrast bytes before them alone.
    return store_contrast_bytes(handle, 2, static_cast<uint8_t>(vref), static_cast<uint8_t>(vref >> 8));
} QVX_GUARD_END

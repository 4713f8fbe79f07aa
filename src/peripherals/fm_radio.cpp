// The FM radio receiver's test services: self-test, tuning to the three test frequencies and
// reading the tuning back with the signal level.
#include "commands/level1.h"
#include "commands/message.h"
#include "commands/protocol.h"
#include "qvx/qvx.h"
#include "transport/boundary.h"
#include "transport/errors.h"

#include <array>

namespace qvx::peripherals {
namespace {

// The radio answers slower than the port's usual time-out: every service waits one second of
// its own, restored on every path, for an answer of exactly `length` bytes (0x86, the service
// echoed, its values).
constexpr uint32_t fm_radio_timeout_ms = 1000;
constexpr level1::Row fm_radio_row(uint8_t length, level1::Errors errors = level1::no_errors()) {
    return {.request = commands::request::fm_radio,
            .length = level1::exactly(length),
            .errors = errors,
            .timeout_ms = fm_radio_timeout_ms};
}

constexpr uint8_t self_test = 1;
constexpr uint8_t read_registers = 3;
constexpr uint8_t write_registers = 4;

// PLL words for a 32.768 kHz reference, oscillator 225 kHz below (flag 0) or above (flag 1)
// each test frequency: 88.0, 97.8 and 106.2 MHz. One table for tuning and for reading back.
struct Tuning {
    uint16_t below;
    uint16_t above;
};
constexpr std::array<Tuning, 3> tunings{{{10715, 10770}, {11911, 11966}, {12936, 12991}}};
constexpr uint16_t pll_mask = 0x3FFF;
constexpr uint8_t injection_bits = 4; // OR'd with the flag into w3's upper nibble
constexpr uint8_t w4 = 0x10;
constexpr uint8_t w5 = 0x00;

constexpr level1::Row self_test_row = fm_radio_row(6);
constexpr level1::Row write_row =
    fm_radio_row(6, level1::errors(fid::WFMRadioWriteReg, err::level1_bad_response));
constexpr level1::Row read_row =
    fm_radio_row(7, level1::errors(fid::WFMRadioReadReg, err::level1_bad_response));

int32_t send_fm(QvxHandle handle, std::initializer_list<uint8_t> fields) {
    commands::Message message;
    message.put(commands::request::fm_radio.command);
    for (uint8_t byte : fields) message.put(byte);
    return commands::send(handle, commands::request::fm_radio.type, message);
}

} // namespace
} // namespace qvx::peripherals

using namespace qvx;
using namespace qvx::peripherals;

extern "C" QVX_API int32_t QVX_CALL WFMRadioTest(QvxHandle handle, uint32_t *result) QVX_GUARD {
    if (!result) return fail(fid::WComWrite, err::null_pointer);
    level1::Answer answer;
    if (!level1::exchange(handle, self_test_row, send_fm(handle, {self_test}), answer, {self_test}))
        return 0;
    *result = answer.dword(2);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WFMRadioWriteReg(QvxHandle handle, int32_t band, uint32_t flag) QVX_GUARD {
    if (band < 0 || band >= static_cast<int32_t>(tunings.size()))
        return fail(fid::WFMRadioWriteReg, err::parameter_invalid);
    const Tuning &tuning = tunings[static_cast<size_t>(band)];
    const uint16_t word = flag ? tuning.above : tuning.below;
    // w3 carries the caller's flag as given: 7 gives 0x70.
    const auto w3 = static_cast<uint8_t>((flag | injection_bits) * 16);
    const int32_t sent = send_fm(handle, {write_registers, static_cast<uint8_t>(word >> 8),
                                          static_cast<uint8_t>(word), w3, w4, w5});
    level1::Answer answer;
    if (!level1::exchange(handle, write_row, sent, answer, {write_registers})) return 0;
    if (answer.word(2) != 0) return fail(fid::WFMRadioWriteReg, err::level1_bad_response);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WFMRadioReadReg(QvxHandle handle, uint32_t *band,
                                                    uint32_t *flag, uint8_t *level) QVX_GUARD {
    if (!band || !flag || !level) return fail(fid::WFMRadioReadReg, err::null_pointer);
    level1::Answer answer;
    if (!level1::exchange(handle, read_row, send_fm(handle, {read_registers}), answer,
                          {read_registers}))
        return 0;
    const auto word = static_cast<uint16_t>(((answer.byte(2) << 8) | answer.byte(3)) & pll_mask);
    for (size_t i = 0; i < tunings.size(); ++i) {
        if (word != tunings[i].below && word != tunings[i].above) continue;
        *band = static_cast<uint32_t>(i);
        *flag = word == tunings[i].above ? 1 : 0;
        *level = static_cast<uint8_t>(answer.byte(5) >> 4);
        return 1;
    }
    return fail(fid::WFMRadioReadReg, err::unexpected_response);
} QVX_GUARD_END

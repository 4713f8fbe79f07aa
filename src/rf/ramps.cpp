// Power ramps: downloads into the running phone (full, index and V28 ramps), the settings
// that go with them, the ramp arithmetic, the R62 shapes, and the phone's ramp bookkeeping.
#include "commands/level1.h"
#include "commands/message.h"
#include "commands/protocol.h"
#include "core/bytes.h"
#include "memory/staging.h"
#include "qvx/qvx.h"
#include "rf/ramp_shapes.h"
#include "transport/boundary.h"
#include "transport/errors.h"

#include <algorithm>
#include <vector>

namespace qvx::rf {
namespace {

namespace request = commands::request;

constexpr uint16_t precharge_block = 142;
constexpr uint32_t ramp_query_timeout_ms = 250;

// The phone's answer to a condition query that names no condition.
constexpr uint8_t no_condition = 'P';

// Requests that count once their echo arrives; they store no pair of their own.
constexpr level1::Row ramp_echo{.request = request::ramp_bid};
// No length rule and no error pair are set: the callers turn a failed exchange into a plain 0.
constexpr level1::Row timing_mode_echo{.request = request::power_mode};
constexpr level1::Row pa_comp_echo{.request = request::pa_compensation};
constexpr level1::Row key_value_ramp_echo{.request = request::key_value_ramp};
constexpr level1::Row precharge_echo{.request = request::tx_pwm};

// The ramp queries wait 250 ms, in force before the request goes out, with the port's
// time-out back before they return. A ramp number the phone did not send (fewer than
// 3 bytes) is no number.
constexpr level1::Row ramp_number_query{.request = request::ramp_number, .length = level1::at_least(3)};
// Sets no minimum length, because a short answer has a meaning here. WGetRampConditions therefore
// checks the length itself before it reads byte 1.
constexpr level1::Row ramp_conditions_query{.request = request::ramp_conditions};

// Shared by the full, index and V28 downloads, so their staging errors are all stored under
// WSetRampBid, whichever export was called.
constexpr memory::Staging ramp_staging{request::ramp_bid, fid::WSetRampBid, err::alloc_in_mobile_failed,
                                       err::power_ramp_setup_failed, std::nullopt};

// The data goes into the phone's memory first, and the command then carries just the address it
// was placed at. The bytes are needed only for the duration of the call.
bool download(QvxHandle handle, const uint8_t *bytes, uint16_t size) {
    return memory::stage(handle, bytes, size,
                         [handle](uint32_t address) { return WSetRampBidCommand(handle, address); },
                         ramp_staging);
}

// With a count of 0 the result is empty and `values` is not read, which lets WSetV28RampBid accept
// a null pointer for an empty list.
std::vector<uint8_t> little_endian(const uint16_t *values, size_t count) {
    std::vector<uint8_t> bytes(2 * count);
    for (size_t i = 0; i < count; ++i) put_u16(&bytes[2 * i], values[i]);
    return bytes;
}

// An index ramp has one byte per point, so 32 bytes are sent, against the 64 of a full ramp in
// WSetRampBid. The length is not passed in, so the caller must supply all 32.
int32_t download_index_ramp(QvxHandle handle, const uint8_t *ramp) {
    if (!ramp) return fail(fid::WSetRampBid, err::null_pointer);
    return download(handle, ramp, ramp_points) ? 1 : 0;
}

// The timing modes refused without asking the phone.
bool refused_timing_mode(uint8_t mode) {
    // Modes 1, 3, 6 and everything from 8 up go on to the phone, which has the last word on them.
    constexpr uint8_t refused[] = {0, 2, 4, 5, 7};
    return std::find(std::begin(refused), std::end(refused), mode) != std::end(refused);
}

// The input is copied before the rule runs and the result is written afterwards, so `in` and `out`
// may be the same array. Both must hold ramp_points values; if either is null, nothing is written.
void calculate(uint16_t top, const uint16_t *in, uint16_t *out, Ramp (*rule)(const Ramp &, uint16_t)) {
    if (!in || !out) return;
    Ramp ramp{};
    std::copy_n(in, ramp_points, ramp.begin());
    const Ramp result = rule(ramp, top);
    std::copy(result.begin(), result.end(), out);
}

// Pure calculation with no phone involved. Arguments that have no ramp return 0 without an error
// pair, and `out` is then left alone. The top is not checked against the DAC range here.
int32_t read_r62(const R62Band &band, uint16_t top, int32_t pcl, int32_t c1, int32_t c2, uint16_t *out) {
    if (!out) return 0;
    const auto ramp = r62_ramp(band, top, pcl, c1, c2);
    if (!ramp) return 0;
    std::copy(ramp->begin(), ramp->end(), out);
    return 1;
}

int32_t set_r62(QvxHandle handle, const R62Band &band, int32_t pcl, int32_t c1, int32_t c2, uint16_t top) {
    // Must come first: a found slot is also what shows that `pcl` is a valid index into pa_comp
    // below. A bad argument is thus refused before anything is sent.
    const auto slot = r62_slot(band, pcl, c1, c2);
    if (!slot) return fail(band.function_id, err::invalid_power_ramp);
    // The table is indexed by the PCL itself, not by its distance from the band's first PCL. If
    // the phone does not confirm the value, no ramp is sent.
    if (!WSetPaComp(handle, band.pa_comp[pcl])) return 0;
    const Ramp ramp = scale(band.shapes[*slot], top);
    // Checked after the compensation went out: a refused top leaves it set.
    if (!within_dac_range(ramp)) return fail(band.function_id, err::invalid_top_value);
    // From here on errors are stored under WSetRampBid, not under the band's own function id as
    // above.
    return WSetRampBid(handle, ramp.data());
}

} // namespace
} // namespace qvx::rf

using namespace qvx;
using namespace qvx::rf;

extern "C" QVX_API int32_t QVX_CALL WSetRampBid(QvxHandle handle, const uint16_t *ramp) QVX_GUARD {
    if (!ramp) return fail(fid::WSetRampBid, err::null_pointer);
    const auto bytes = little_endian(ramp, ramp_points);
    // Two bytes per point: the 32 points go out as 64 bytes.
    return download(handle, bytes.data(), static_cast<uint16_t>(bytes.size())) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WSetG74IndexRampBid(QvxHandle handle, const uint8_t *index_ramp) QVX_GUARD {
    // This and the next two exports do the same thing; neither the length nor the command depends
    // on the phone family.
    return download_index_ramp(handle, index_ramp);
} QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WSetD27XIndexRampBid(QvxHandle handle, const uint8_t *index_ramp) QVX_GUARD {
    return download_index_ramp(handle, index_ramp);
} QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WSetN83IndexRampBid(QvxHandle handle, const uint8_t *index_ramp) QVX_GUARD {
    return download_index_ramp(handle, index_ramp);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WSetV28RampBid(QvxHandle handle, int32_t mode, uint8_t first,
                                                   uint8_t count, uint16_t level,
                                                   const uint16_t *values, const uint16_t *shape) QVX_GUARD {
    // Start and count together may not pass 15: first = 10 with count = 5 is accepted, count = 6
    // is refused. The sum is formed as int, so two large bytes cannot wrap round to a small value.
    constexpr int edge = 15;
    // Modes 0 and 1 place data in the phone's memory. Mode 2 sends just `first` and `level`, so
    // its pointers may be null, though its `count` is still held to the limits.
    const bool staged = mode == 0 || mode == 1;
    if ((!staged && mode != 2) || first > edge || count > edge || first + count > edge ||
        level > max_dac_code || (staged && (!shape || (count > 0 && !values))))
        return fail(fid::WSetRampBid, err::invalid_power_ramp);
    if (!staged) {
        // Nothing is staged on this path, so a missing echo is reported here with the setup error
        // that the staging row supplies for the other modes.
        if (!level1::exchange(handle, ramp_echo, WSetV28RampBidCommand2(handle, 2, first, level)))
            return fail(fid::WSetRampBid, err::power_ramp_setup_failed);
        return 1;
    }
    // The values, then the 16-point shape right behind them, in one poke.
    auto bytes = little_endian(values, count);
    // At most 15 values and 16 shape points are sent, 30 + 32 = 62 bytes. With count = 0 the shape
    // stands alone at the start.
    const auto shape_bytes = little_endian(shape, ramp_points / 2);
    bytes.insert(bytes.end(), shape_bytes.begin(), shape_bytes.end());
    const auto mode_byte = static_cast<uint8_t>(mode);
    return memory::stage(handle, bytes.data(), static_cast<uint16_t>(bytes.size()),
                         [&](uint32_t address) {
                             // One address covers both parts, so the shape begins 2 * count bytes
                             // after it. The count in the command must therefore match the values
                             // actually poked.
                             return WSetV28RampBidCommand1(handle, mode_byte, first, count, level, address);
                         },
                         ramp_staging)
               ? 1
               : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WSetPaComp(QvxHandle handle, uint8_t value) QVX_GUARD {
    return level1::exchange(handle, pa_comp_echo, WSetPaCompCommand(handle, value)) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WSetRXTXTiming(QvxHandle handle, int32_t mode) QVX_GUARD {
    // The phone reads one byte: 256 would be the refused mode 0.
    const auto mode_byte = static_cast<uint8_t>(mode);
    // Tests the byte that will be sent, not the caller's int: 258 becomes 2 and is refused as
    // well. A refusal returns 0 without an exchange.
    if (refused_timing_mode(mode_byte)) return 0;
    return level1::exchange(handle, timing_mode_echo, WSetPowerModeCommand(handle, mode_byte)) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WSetKeyValueRamp(QvxHandle handle, uint16_t value) QVX_GUARD {
    return level1::exchange(handle, key_value_ramp_echo, WSetKeyValueRampCommand(handle, value)) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WSetXJ27PreChargeRampValue(QvxHandle handle, uint8_t value) QVX_GUARD {
    // The value is followed by a fixed zero byte. The result of the send is handed to the
    // exchange, which then waits for the echo.
    const int32_t sent = commands::send(handle, request::tx_pwm, value, uint8_t{0x00});
    return level1::exchange(handle, precharge_echo, sent) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadXJ27PreChargeRampValue(QvxHandle handle, uint8_t *out1,
                                                                uint8_t *out2, uint8_t *out3) QVX_GUARD {
    if (!out1 || !out2 || !out3) return 0;
    *out1 = *out2 = *out3 = 0;
    // Two bytes are read but only the first is used, and all three outputs receive it. They are
    // zeroed beforehand, so a failed read leaves zeros and not the caller's old values.
    uint8_t stored[2] = {};
    if (!WReadEelite(handle, precharge_block, 0, sizeof stored, stored)) return 0;
    *out1 = *out2 = *out3 = stored[0];
    return 1;
} QVX_GUARD_END

extern "C" QVX_API void QVX_CALL WCalculateNormalizedRamp(uint16_t top, const uint16_t *in, uint16_t *out) QVX_GUARD {
    calculate(top, in, out, normalize);
} QVX_GUARD_END_VOID

extern "C" QVX_API void QVX_CALL WCalculateBlockRamp(uint16_t top, const uint16_t *in, uint16_t *out) QVX_GUARD {
    // Applies the same scaling that set_r62 uses on its stored shapes, but without the DAC range
    // check, which is left to the caller.
    calculate(top, in, out, scale);
} QVX_GUARD_END_VOID

extern "C" QVX_API int32_t QVX_CALL WReadR62GSMRamp(uint16_t top, int32_t pcl, int32_t c1, int32_t c2,
                                                    uint16_t *out) QVX_GUARD {
    return read_r62(r62_gsm, top, pcl, c1, c2, out);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadR62PCNRamp(uint16_t top, int32_t pcl, int32_t c1, int32_t c2,
                                                    uint16_t *out) QVX_GUARD {
    return read_r62(r62_pcn, top, pcl, c1, c2, out);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WSetR62GSMRamp(QvxHandle handle, int32_t pcl, int32_t c1, int32_t c2,
                                                   uint16_t top) QVX_GUARD {
    return set_r62(handle, r62_gsm, pcl, c1, c2, top);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WSetR62PCNRamp(QvxHandle handle, int32_t pcl, int32_t c1, int32_t c2,
                                                   uint16_t top) QVX_GUARD {
    return set_r62(handle, r62_pcn, pcl, c1, c2, top);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGetRampNumber(QvxHandle handle, uint8_t band, uint8_t pcl,
                                                   uint8_t c1, uint8_t c2, uint8_t c3, uint16_t *number) QVX_GUARD {
    if (!number) return 0;
    level1::Answer answer;
    // The send is wrapped so that exchange_within can put the 250 ms in force first. Sending
    // directly at this point would start the exchange under the port's old time-out.
    const auto send = [&] { return commands::send(handle, request::ramp_number, band, pcl, c1, c2, c3, uint8_t{0x01}); };
    // The row guarantees three bytes, so the word at offset 1 is complete. On failure `number` is
    // not touched, and number_from_phone does not use it then.
    if (!level1::exchange_within(handle, ramp_query_timeout_ms, ramp_number_query, send, answer)) return 0;
    *number = answer.word(1);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGetRampConditions(QvxHandle handle, uint8_t a, uint8_t b,
                                                       uint8_t *condition) QVX_GUARD {
    if (!condition) return 0;
    level1::Answer answer;
    const auto send = [&] { return commands::send(handle, request::ramp_conditions, a, b); };
    // A missing answer is a failure and leaves `condition` as it was. An answer of a single byte
    // is a success and yields 'P', so callers must test for that value besides the return code.
    if (!level1::exchange_within(handle, ramp_query_timeout_ms, ramp_conditions_query, send, answer)) return 0;
    *condition = answer.length >= 2 ? answer.byte(1) : no_condition;
    return 1;
} QVX_GUARD_END

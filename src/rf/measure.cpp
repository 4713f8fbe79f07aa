// Radio measurements: received power by family, the normal-mode receive level, IQ mean and
// drift, the ZJ27's SMIQ values, and the reset of the broadcast channel.
#include "commands/level1.h"
#include "commands/message.h"
#include "commands/protocol.h"
#include "qvx/qvx.h"
#include "transport/boundary.h"
#include "transport/errors.h"

namespace qvx::rf {
namespace {

namespace request = commands::request;

// An answer word of all ones means there is no level to report. WGetNormalModeRXLevel then returns
// 0 and leaves the caller's variable as it was.
constexpr uint16_t no_measurement = 0xFFFF;
constexpr double level_unit = 0.0625; // the phone counts in 1/16 dB

// A measurement over `count` bursts waits (count + 50) × 5 ms for its answer, in force before
// the request goes out, with the port's time-out back before it returns. Words the phone did
// not send (fewer than 5 bytes) are no measurement; these requests store no pair of their own.
uint32_t counted_timeout_ms(uint8_t count) { return (count + 50u) * 5u; }
// Five bytes is the least that covers both words read later: word(1) takes bytes 1 and 2, word(3)
// bytes 3 and 4.
constexpr level1::Row power_values_query{.request = request::power_values, .length = level1::at_least(5)};
constexpr level1::Row smiq_values_query{.request = request::smiq_values, .length = level1::at_least(5)};

// One word at byte 1 ends at byte 2, hence at least 3 bytes.
constexpr level1::Row rx_level_query{.request = request::normal_mode_rx_level, .length = level1::at_least(3)};
// The mean and drift queries share one request code, so the exact length tells their answers
// apart: 5 bytes hold two words after byte 0, 17 bytes hold eight.
constexpr level1::Row iq_mean_query{.request = request::iq_values,
                                    .length = level1::exactly(5),
                                    .errors = {.function_id = fid::WGetIQMeanValues,
                                               .wrong_length = err::unexpected_length}};
constexpr level1::Row iq_drift_query{.request = request::iq_values,
                                     .length = level1::exactly(17),
                                     .errors = {.function_id = fid::WGetIQDriftValues,
                                                .wrong_length = err::unexpected_length}};
constexpr level1::Row bcch_reset_echo{.request = request::reset_bcch_info};

// How a family turns the answer's two words into its raw value and a level.
struct PowerRow {
    // Both functions get the same two words, the ones at bytes 1 and 3 of the answer, and each row
    // picks which of them count.
    uint16_t (*raw)(uint16_t w1, uint16_t w2);
    double (*level)(uint16_t w1, uint16_t w2);
};
uint16_t first_word(uint16_t w1, uint16_t) { return w1; }
// The sum is kept to 16 bits, so 0xFFFF + 2 gives 1.
uint16_t word_sum(uint16_t w1, uint16_t w2) { return static_cast<uint16_t>(w1 + w2); }
// Differences are signed: a level below the zero point is negative, never a wrapped word.
template <int Zero> double above(uint16_t w1, uint16_t) { return (static_cast<int32_t>(w1) - Zero) * level_unit; }
// Widening to 32 bits before subtracting keeps the sign: words 100 and 116 give -16 x 0.0625 =
// -1.0 dB.
double difference(uint16_t w1, uint16_t w2) {
    return (static_cast<int32_t>(w1) - static_cast<int32_t>(w2)) * level_unit;
}
// The word is read as two's complement: 0xFFF0 is -16, which gives -1.0 dB.
double signed_first(uint16_t w1, uint16_t) { return static_cast<int16_t>(w1) * level_unit; }

// Word 928 is 0 dB here: 1000 gives 72 x 0.0625 = 4.5 dB, and 900 gives -1.75 dB.
constexpr PowerRow standard_row{first_word, above<928>};
constexpr PowerRow d27x_row{first_word, above<781>};
constexpr PowerRow j68_row{first_word, difference};
// The raw value adds both words but the level uses the first alone, so a caller can't work the
// level out from the raw value.
constexpr PowerRow g74_row{word_sum, signed_first};

// Shared body of the power functions; the row is all that differs between families. It returns 1
// with both outputs written, or 0 with neither touched.
int32_t power_values(const PowerRow &row, QvxHandle handle, uint8_t count, uint16_t *raw, double *level) {
    if (!raw || !level) return 0;
    level1::Answer answer;
    // The request is passed as a callable, not as a finished send, so that the longer time-out can
    // be set before it goes out. A count of 20 waits (20 + 50) x 5 = 350 ms.
    const auto send = [&] { return WGetPowerValuesCommand(handle, count); };
    if (!level1::exchange_within(handle, counted_timeout_ms(count), power_values_query, send, answer)) return 0;
    *raw = row.raw(answer.word(1), answer.word(3));
    *level = row.level(answer.word(1), answer.word(3));
    return 1;
}

} // namespace
} // namespace qvx::rf

using namespace qvx;
using namespace qvx::rf;

extern "C" QVX_API int32_t QVX_CALL WGetPowerValues(QvxHandle handle, uint8_t count, uint16_t *raw, double *level) QVX_GUARD {
    return power_values(standard_row, handle, count, raw, level);
} QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WGetD27XPowerValues(QvxHandle handle, uint8_t count, uint16_t *raw,
                                                        double *level) QVX_GUARD {
    return power_values(d27x_row, handle, count, raw, level);
} QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WGetJ68PowerValues(QvxHandle handle, uint8_t count, uint16_t *raw,
                                                       double *level) QVX_GUARD {
    return power_values(j68_row, handle, count, raw, level);
} QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WGetG74PowerValues(QvxHandle handle, uint8_t count, uint16_t *raw,
                                                       double *level) QVX_GUARD {
    return power_values(g74_row, handle, count, raw, level);
} QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WGetN83PowerValues(QvxHandle handle, uint8_t count, uint16_t *raw,
                                                       double *level) QVX_GUARD {
    // The N83 answer is converted with the G74's row, so a change to g74_row changes both
    // families.
    return power_values(g74_row, handle, count, raw, level);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGetNormalModeRXLevel(QvxHandle handle, uint16_t *level) QVX_GUARD {
    // Checked before the request is sent, so a null pointer causes no traffic to the phone.
    if (!level) return 0;
    level1::Answer answer;
    // The command is an argument, so it has been sent by the time exchange starts on the answer.
    if (!level1::exchange(handle, rx_level_query, WGetNormalModeRXLevelCommand(handle), answer)) return 0;
    if (answer.word(1) == no_measurement) return 0;
    *level = answer.word(1);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGetIQMeanValues(QvxHandle handle, uint8_t selector, uint16_t *i, uint16_t *q) QVX_GUARD {
    if (!i || !q) return 0;
    level1::Answer answer;
    if (!level1::exchange(handle, iq_mean_query, WGetIQMeanValuesCommand(handle, selector), answer)) return 0;
    *i = answer.word(1);
    *q = answer.word(3);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGetIQDriftValues(QvxHandle handle, uint16_t *values) QVX_GUARD {
    if (!values) return 0;
    level1::Answer answer;
    if (!level1::exchange(handle, iq_drift_query, WGetIQDriftValuesCommand(handle), answer)) return 0;
    // The caller's array must have room for 8 words. They start at odd byte offsets: k = 0 reads
    // word(1), and k = 7 reads word(15), which ends at byte 16, the last of the 17.
    for (size_t k = 0; k < 8; ++k) values[k] = answer.word(1 + 2 * k);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGetZJ27SMIQValues(QvxHandle handle, uint8_t count, uint16_t *a, uint16_t *b) QVX_GUARD {
    // A zero count is refused here, before anything is sent.
    if (count == 0 || !a || !b) return 0;
    level1::Answer answer;
    const auto send = [&] { return WGetSMIQValuesCommand(handle, count); };
    if (!level1::exchange_within(handle, counted_timeout_ms(count), smiq_values_query, send, answer)) return 0;
    *a = answer.word(1);
    *b = answer.word(3);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WResetBCCHInfo(QvxHandle handle) QVX_GUARD {
    return level1::exchange(handle, bcch_reset_echo, commands::send(handle, request::reset_bcch_info)) ? 1 : 0;
} QVX_GUARD_END

// Information elements, the GPRS block-error counters and the boot-PIN setting.
#include "commands/level1.h"
#include "commands/message.h"
#include "qvx/qvx.h"
#include "transport/boundary.h"

#include <algorithm>

namespace qvx::info {
namespace request = commands::request;
namespace {

constexpr level1::Row element{.request = request::information_elements, .length = level1::at_least(2)};
constexpr level1::Row bler_reset{.request = request::reset_gprs_bler_counter};
constexpr level1::Row bler_counter{.request = request::gprs_bler_counter, .length = level1::at_least(5)};
constexpr level1::Row boot_pin{.request = request::boot_pin_setting, .length = level1::at_least(2)};

// The phone hands out at most this many identifiers an answer; a full answer means more.
constexpr uint8_t entries_per_answer = 15;

} // namespace
} // namespace qvx::info

using namespace qvx;
using namespace qvx::info;

extern "C" QVX_API int32_t QVX_CALL WGetSingleIE(QvxHandle handle, uint16_t *value) QVX_GUARD {
    if (!value) return 0;
    level1::Answer answer;
    if (!level1::exchange(handle, element, WGetSingleIECommand(handle, *value), answer)) return 0;
    *value = 0;
    if (answer.byte(1) == 0) return 1; // no such element
    if (answer.length < 4) return 0;
    *value = answer.word(2);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGetIEList(QvxHandle handle, uint32_t capacity, uint32_t *count,
                                              uint16_t *list) QVX_GUARD {
    if (capacity < 2 || !count || !list || *count > capacity) return 0;
    // A call continues behind the last entry the previous one delivered.
    const uint16_t start = *count == 0 ? 0 : list[*count - 1];
    *count = 0;
    for (;;) {
        level1::Answer answer;
        if (!level1::exchange(handle, element, WGetIEListCommand(handle, start), answer)) return 0;
        const uint8_t k = answer.byte(1);
        const uint32_t arrival = *count;
        const uint32_t limit = std::min<uint32_t>(arrival + k, capacity);
        // Whole entries only: both bytes inside the answer.
        for (size_t at = 2; at + 1 < answer.length && *count < limit; at += 2) list[(*count)++] = answer.word(at);
        if (k < entries_per_answer || *count >= capacity) return 1;
        // A phone that promises more but delivers nothing would be asked forever.
        if (*count == arrival) return 0;
    }
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WResetGprsBLERCounter(QvxHandle handle) QVX_GUARD {
    return level1::exchange(handle, bler_reset, WResetGprsBLERCounterCommand(handle)) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGetGprsBLERCounter(QvxHandle handle, uint16_t *first, uint16_t *second) QVX_GUARD {
    if (!first || !second) return 0;
    level1::Answer answer;
    if (!level1::exchange(handle, bler_counter, WGetGprsBLERCounterCommand(handle), answer)) return 0;
    *first = answer.word(1);
    *second = answer.word(3);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WRequestBootPINSetting(QvxHandle handle, uint32_t *status, const uint8_t *pin) QVX_GUARD {
    if (!status) return 0;
    level1::Answer answer;
    if (!level1::exchange(handle, boot_pin, WRequestBootPINSettingCommand(handle, pin), answer)) return 0;
    *status = answer.byte(1);
    return 1;
} QVX_GUARD_END

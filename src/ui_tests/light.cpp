// Display and keypad illumination: poke scripts for the older phones, command 0x46 for the
// newer ones, and the application's stored illumination setting.
#include "commands/level1.h"
#include "commands/message.h"
#include "commands/poke_script.h"
#include "commands/protocol.h"
#include "qvx/qvx.h"
#include "transport/boundary.h"
#include "transport/errors.h"

namespace qvx::ui_tests {
namespace {

namespace request = commands::request;

constexpr uint8_t app_illumination = 0x01; // the setting 0x8C stores
constexpr uint8_t max_percent = 100;

constexpr level1::Row control_light_row{.request = request::control_light, .errors = level1::errors(fid::WControlLight)};
// The phone answers with the level now in force; no pair of its own.
constexpr level1::Row illumination_row{.request = request::control_light, .length = level1::exactly(5)};
constexpr level1::Row app_setting_row{.request = request::app_setting};

// The light's PWM value for a percentage: 100 % is -104, truncated towards zero.
constexpr int16_t pwm_value(uint8_t percent) { return static_cast<int16_t>(-104 * percent / 100); }
static_assert(pwm_value(100) == -104 && pwm_value(50) == -52 && pwm_value(1) == -1 && pwm_value(0) == 0);

} // namespace
} // namespace qvx::ui_tests

using namespace qvx;
using namespace qvx::ui_tests;

extern "C" QVX_API int32_t QVX_CALL WLightOff(QvxHandle handle) QVX_GUARD {
    return commands::run_poke_script(handle, {0x75, 0x2E, 0xE5, 0xDB, 0x00});
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WSetLight(QvxHandle handle, uint8_t percent) QVX_GUARD {
    if (percent > max_percent) return 0;
    const auto v = static_cast<uint16_t>(pwm_value(percent));
    const auto lo = static_cast<uint8_t>(v), hi = static_cast<uint8_t>(v >> 8);
    return commands::run_poke_script(handle, {0x75, 0xD1, 0x90, 0x2F, 0x94, 0x2E, 0x95, 0x2F, 0xE4, 0x2F,
                                              0xE5, 0xEF, 0xA8, 0xE6, 0x40, lo, hi, 0xDB, 0x00});
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WControlLight(QvxHandle handle, uint8_t a, uint8_t b) QVX_GUARD {
    return level1::exchange(handle, control_light_row, WControlLightCommand(handle, a, b)) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WSetIllumination(QvxHandle handle, uint8_t a, uint8_t *value, uint16_t c) QVX_GUARD {
    if (!value) return 0;
    level1::Answer answer;
    if (!level1::exchange(handle, illumination_row,
                          commands::send(handle, request::control_light, a, *value, commands::U16{c}), answer, {a}))
        return 0;
    *value = answer.byte(2);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WStoreAppIllumination(QvxHandle handle, uint16_t value) QVX_GUARD {
    return level1::exchange(handle, app_setting_row,
                            commands::send(handle, request::app_setting, app_illumination, commands::U16{value}))
               ? 1
               : 0;
} QVX_GUARD_END

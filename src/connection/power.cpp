// Switching the phone on through its boot ROM in the start modes that do not enter service
// mode, switching it off or stopping its software, and its power-saving, power-management,
// CPU-speed and power-switch settings.
#include "commands/level1.h"
#include "connection/boot_route.h"
#include "platform/platform.h"
#include "qvx/qvx.h"
#include "transport/boundary.h"
#include "transport/errors.h"

namespace qvx::connection {
namespace {

constexpr uint8_t power_saving_confirmed = 0x12;
constexpr uint8_t power_saving_old_configuration = 0x13;

constexpr BootParameters normal_start{2, 128, 1};
constexpr BootParameters tdma_start{2, 129, 1};
constexpr BootParameters plain_start{2, 128, 0};
constexpr BootParameters keypress_start{12, 128, 0};

// After the keypress start in QVX mode the software needs this long before it takes the
// power-saving setting.
constexpr uint32_t keypress_qvx_settle_ms = 4000;

int32_t switch_on(QvxHandle handle, BootParameters parameters) {
    return start_from_boot_rom(handle, fid::WMobileOn, parameters) ? 1 : 0;
}

namespace request = commands::request;

// These answers count by their arrival alone; their failures leave the error word as it is.
constexpr level1::Row switched_off{.request = request::switch_mobile_off};
constexpr level1::Row killed{.request = request::kill_mobile};
constexpr level1::Row power_mode_set{.request = request::power_mode};
// The PCI requests count only when the answer is the echo alone.
constexpr level1::Row pci_enabled{.request = request::enable_pci_sapi, .length = level1::exactly(1)};
constexpr level1::Row pci_disabled{.request = request::disable_pci_sapi, .length = level1::exactly(1)};
// An answer without the result byte has no result to give.
constexpr level1::Row cpu_speed_set{.request = request::cpu_speed, .length = level1::at_least(2)};
constexpr level1::Row power_management_set{
    .request = request::power_management,
    .errors = level1::errors(fid::WSetPowerManagement),
};
constexpr level1::Row power_saving_answer{
    .request = request::link_answer,
    .errors = level1::errors(fid::WConfigPowerSaverInQVXMode),
};

// The power-mode byte of each switch, off and on.
struct PowerSwitch {
    uint8_t number, off_mode, on_mode;
};
constexpr PowerSwitch power_switches[] = {{1, 1, 9}, {6, 6, 8}};

} // namespace
} // namespace qvx::connection

using namespace qvx;
using namespace qvx::connection;

extern "C" QVX_API int32_t QVX_CALL WMobileOn(QvxHandle handle) QVX_GUARD {
    return switch_on(handle, normal_start);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WMobileOnTDMA(QvxHandle handle) QVX_GUARD {
    return switch_on(handle, tdma_start);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WMobOn(QvxHandle handle) QVX_GUARD {
    return switch_on(handle, plain_start);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WKeypressMobOn(QvxHandle handle, int32_t mode) QVX_GUARD {
    if (!switch_on(handle, keypress_start)) return 0;
    switch (mode) {
    case 0:
        WSetRccpMode(handle);
        return 1;
    case 1:
        WSetQVXMode(handle);
        platform::sleep_ms(handle, keypress_qvx_settle_ms);
        return WConfigPowerSaverInQVXMode(handle, 1) ? 1 : 0;
    default:
        return 0;
    }
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WMobileOff(QvxHandle handle) QVX_GUARD {
    return level1::exchange(handle, switched_off, WSwitchMobileOff(handle)) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WKillMobile(QvxHandle handle) QVX_GUARD {
    const int32_t sent = WSendKillMobile(handle);
    // The software may stop before it answers.
    level1::exchange(handle, killed, sent);
    return sent ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WMobileEnablePciSapi(QvxHandle handle) QVX_GUARD {
    return level1::exchange(handle, pci_enabled, WEnablePciSapi(handle)) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WMobileDisablePciSapi(QvxHandle handle) QVX_GUARD {
    return level1::exchange(handle, pci_disabled, WDisablePciSapi(handle)) ? 1 : 0;
} QVX_GUARD_END

// The switch number is taken whole: 0x101 is no switch, not switch 1.
extern "C" QVX_API int32_t QVX_CALL WPowerSwitch(QvxHandle handle, int32_t switch_number,
                                                 int32_t on) QVX_GUARD {
    for (const PowerSwitch &s : power_switches) {
        if (s.number != switch_number) continue;
        const int32_t sent = WSetPowerModeCommand(handle, on ? s.on_mode : s.off_mode);
        return level1::exchange(handle, power_mode_set, sent) ? 1 : 0;
    }
    return 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WSetPowerManagement(QvxHandle handle, uint8_t mode,
                                                        uint16_t value) QVX_GUARD {
    const int32_t sent = WSetPowerManagementCommand(handle, mode, value);
    return level1::exchange(handle, power_management_set, sent) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL SetCpuSpeed(QvxHandle handle, uint8_t speed) QVX_GUARD {
    level1::Answer answer;
    if (!level1::exchange(handle, cpu_speed_set, WSendCpuSpeedCommand(handle, speed), answer))
        return 0;
    return answer.byte(1);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WConfigPowerSaverInQVXMode(QvxHandle handle, uint8_t value) QVX_GUARD {
    level1::Answer answer;
    if (!level1::exchange(handle, power_saving_answer, WConfigurePowerSaving(handle, value), answer))
        return 0;
    if (answer.byte(0) == power_saving_confirmed && answer.length >= 2 &&
        answer.byte(1) == value)
        return 1;
    return fail(fid::WConfigPowerSaverInQVXMode, answer.byte(0) == power_saving_old_configuration
                                                     ? err::old_configuration_active
                                                     : err::level1_bad_response);
} QVX_GUARD_END

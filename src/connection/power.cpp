// Switching the phone on through its boot ROM in the start modes that do not enter service
// mode, switching it off or stopping its software, and its power-saving, power-management,
// CPU-speed and power-switch settings.
#include "commands/level1.h"
#include "connection/boot_route.h"
#include "platform/platform.h"
#include "qvx/qvx.h"
#include "transport/errors.h"

namespace qvx::connection {
namespace {

constexpr uint8_t service_type = 0x05;
constexpr uint8_t link_type = 0x01;
constexpr uint8_t information_type = 0x0E;

constexpr uint8_t kill_command = 0x15;
constexpr uint8_t switch_off_command = 0x04;
constexpr uint8_t enable_pci_command = 0x63;
constexpr uint8_t disable_pci_command = 0x64;
constexpr uint8_t power_mode_command = 0x34;
constexpr uint8_t power_management_command = 0x51;
constexpr uint8_t cpu_speed_command = 0x62;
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

// Waits for the answer to `command`; true when it arrived.
bool answered(QvxHandle handle, uint8_t type, uint8_t command, level1::Answer &answer) {
    return level1::receive(handle, type, command, answer);
}

bool answered(QvxHandle handle, uint8_t type, uint8_t command) {
    level1::Answer answer;
    return answered(handle, type, command, answer);
}

// The PCI requests count only when the answer is the echo alone.
int32_t pci_request(QvxHandle handle, int32_t sent, uint8_t command) {
    level1::Answer answer;
    return sent && answered(handle, service_type, command, answer) && answer.length == 1 ? 1 : 0;
}

// The power-mode byte of each switch, off and on.
struct PowerSwitch {
    uint8_t number, off_mode, on_mode;
};
constexpr PowerSwitch power_switches[] = {{1, 1, 9}, {6, 6, 8}};

} // namespace
} // namespace qvx::connection

using namespace qvx;
using namespace qvx::connection;

extern "C" QVX_API int32_t QVX_CALL WMobileOn(QvxHandle handle) {
    return switch_on(handle, normal_start);
}

extern "C" QVX_API int32_t QVX_CALL WMobileOnTDMA(QvxHandle handle) {
    return switch_on(handle, tdma_start);
}

extern "C" QVX_API int32_t QVX_CALL WMobOn(QvxHandle handle) {
    return switch_on(handle, plain_start);
}

extern "C" QVX_API int32_t QVX_CALL WKeypressMobOn(QvxHandle handle, int32_t mode) {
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
}

extern "C" QVX_API int32_t QVX_CALL WMobileOff(QvxHandle handle) {
    if (!WSwitchMobileOff(handle)) return 0;
    return answered(handle, information_type, switch_off_command) ? 1 : 0;
}

extern "C" QVX_API int32_t QVX_CALL WKillMobile(QvxHandle handle) {
    if (!WSendKillMobile(handle)) return 0;
    // The software may stop before it answers.
    answered(handle, service_type, kill_command);
    return 1;
}

extern "C" QVX_API int32_t QVX_CALL WMobileEnablePciSapi(QvxHandle handle) {
    return pci_request(handle, WEnablePciSapi(handle), enable_pci_command);
}

extern "C" QVX_API int32_t QVX_CALL WMobileDisablePciSapi(QvxHandle handle) {
    return pci_request(handle, WDisablePciSapi(handle), disable_pci_command);
}

// The switch number is taken whole: 0x101 is no switch, not switch 1.
extern "C" QVX_API int32_t QVX_CALL WPowerSwitch(QvxHandle handle, int32_t switch_number,
                                                 int32_t on) {
    for (const PowerSwitch &s : power_switches) {
        if (s.number != switch_number) continue;
        if (!WSetPowerModeCommand(handle, on ? s.on_mode : s.off_mode)) return 0;
        return answered(handle, service_type, power_mode_command) ? 1 : 0;
    }
    return 0;
}

extern "C" QVX_API int32_t QVX_CALL WSetPowerManagement(QvxHandle handle, uint8_t mode,
                                                        uint16_t value) {
    constexpr level1::Row row{
        .request = commands::request::power_management,
        .errors = level1::errors(fid::WSetPowerManagement),
    };
    return level1::exchange(handle, row, WSetPowerManagementCommand(handle, mode, value)) ? 1 : 0;
}

extern "C" QVX_API int32_t QVX_CALL SetCpuSpeed(QvxHandle handle, uint8_t speed) {
    level1::Answer answer;
    if (!WSendCpuSpeedCommand(handle, speed)) return 0;
    // An answer without the result byte has no result to give.
    if (!answered(handle, service_type, cpu_speed_command, answer) || answer.length < 2) return 0;
    return answer.byte(1);
}

extern "C" QVX_API int32_t QVX_CALL WConfigPowerSaverInQVXMode(QvxHandle handle, uint8_t value) {
    constexpr level1::Row row{
        .request = commands::request::link_answer,
        .errors = level1::errors(fid::WConfigPowerSaverInQVXMode),
    };
    level1::Answer answer;
    if (!level1::exchange(handle, row, WConfigurePowerSaving(handle, value), answer)) return 0;
    if (answer.byte(0) == power_saving_confirmed && answer.length >= 2 &&
        answer.byte(1) == value)
        return 1;
    set_error(fid::WConfigPowerSaverInQVXMode, answer.byte(0) == power_saving_old_configuration
                                                    ? err::old_configuration_active
                                                    : err::level1_bad_response);
    return 0;
}

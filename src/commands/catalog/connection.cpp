// Send-only wrappers of the connection: the mode query, kill, power mode and management, CPU
// speed, PCI access, power saving, the ping, switching off and the AT text.
#include "commands/catalog/row.h"
#include "transport/boundary.h"
#include "transport/errors.h"

#include <cstring>

QVX_COMMAND(WSetPowerManagementCommand, (QvxHandle h, uint8_t mode, uint16_t value),
            send(h, request::power_management, mode, U16{value}))
QVX_COMMAND(WSetPowerModeCommand, (QvxHandle h, uint8_t mode), send(h, request::power_mode, mode, tail))
QVX_COMMAND(WSendKillMobile, (QvxHandle h), send(h, request::kill_mobile))
QVX_COMMAND(WGetMobileMode, (QvxHandle h), send(h, request::mobile_mode))
QVX_COMMAND(WSendCpuSpeedCommand, (QvxHandle h, uint8_t speed), send(h, request::cpu_speed, speed))
QVX_COMMAND(WEnablePciSapi, (QvxHandle h), send(h, request::enable_pci_sapi))
QVX_COMMAND(WDisablePciSapi, (QvxHandle h), send(h, request::disable_pci_sapi))
QVX_COMMAND(WConfigurePowerSaving, (QvxHandle h, uint8_t value), send(h, request::configure_power_saving, value))
QVX_COMMAND(WPing, (QvxHandle h), send(h, request::ping))
QVX_COMMAND(WSwitchMobileOff, (QvxHandle h), send(h, request::switch_mobile_off))

extern "C" QVX_API int32_t QVX_CALL WRemoteControl(QvxHandle h, const char *text) QVX_GUARD {
    using namespace qvx;
    constexpr size_t max_text = QVX_FRAME_DATA_SIZE - 1; // behind the 0xF0 byte
    if (!text) return fail(fid::WComWrite, err::null_pointer);
    // Measured without reading past what a frame could carry.
    const size_t length = strnlen(text, max_text + 1);
    if (length > max_text) return fail(fid::WComWrite, err::length_overflow);
    return commands::send(h, commands::request::remote_control,
                          commands::Raw{reinterpret_cast<const uint8_t *>(text), length});
} QVX_GUARD_END

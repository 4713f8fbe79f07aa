/*
 * Runs the boot-ROM dialogue between a change of line settings and its undoing. Once the boot-ROM
 * baud rate is set, each later exit goes through restore_line with the rate read at entry. The
 * entry parity is not recorded, so the line is left at parity none.
 */
#include "connection/boot_route.h"

#include "transport/errors.h"

namespace qvx::connection {
namespace {
constexpr uint32_t boot_rom_baud = 19200;
constexpr uint8_t parity_none = 0, parity_even = 2;
} // namespace

bool restore_line(QvxHandle handle, uint32_t baud_rate) {
    return WResetIgnition(handle) && WComParity(handle, parity_none) &&
           WComConfigure(handle, baud_rate);
}

bool start_from_boot_rom(QvxHandle handle, uint16_t function_id, BootParameters parameters) {
    uint32_t entry_baud = 0;
    if (!WGetComConfiguration(handle, &entry_baud)) return false;
    if (!WComConfigure(handle, boot_rom_baud)) return false;
    if (!WComParity(handle, parity_even)) {
        restore_line(handle, entry_baud);
        return false;
    }
    if (!WSendTriggerAndWaitForAck(handle)) {
        // The restore's result is ignored here: the caller learns of the failed wake-up, not of
        // the line.
        restore_line(handle, entry_baud);
        return fail(function_id, err::start_communication_failed);
    }
    if (!WBoot(handle, parameters.a, parameters.b, parameters.c)) {
        restore_line(handle, entry_baud);
        return fail(function_id, err::boot_string_failed);
    }
    return restore_line(handle, entry_baud);
}

} // namespace qvx::connection

// The first half of every boot-route entry (service modes, switch-on, burn-in): the line at
// 19200 baud, even parity; the boot ROM woken; the boot block sent; the line restored.
#pragma once

#include "qvx/qvx.h"

#include <cstdint>

namespace qvx::connection {

struct BootParameters {
    uint8_t a = 0, b = 0, c = 0;
};

// Lowers DTR, sets parity none, then the baud rate; stops at the first step that fails.
bool restore_line(QvxHandle handle, uint32_t baud_rate);

// Remembers the baud rate, sets 19200 baud and even parity, wakes the boot ROM and sends the
// boot block with `parameters`, then restores the line. A ROM that does not wake stores
// (function_id, 18), a boot block that is not acknowledged (function_id, 19); both restore
// first. Returns true only when everything, the final restore included, succeeded.
bool start_from_boot_rom(QvxHandle handle, uint16_t function_id, BootParameters parameters);

} // namespace qvx::connection

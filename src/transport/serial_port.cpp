// Opening, configuring and closing the PC's serial ports, and the ignition line.
#include "transport/serial_port.h"

#include "core/reset.h"
#include "qvx/qvx.h"
#include "transport/boundary.h"
#include "transport/errors.h"

#include <array>
#include <mutex>
#include <string>
#include <utility>

namespace qvx::transport {
namespace {

std::array<PortSlot, port_slot_count> g_slots;
// Guards which slot has which handle. The rest of a slot belongs to the call that holds its
// port (platform::hold_port).
std::mutex g_slot_table;

constexpr std::array<uint32_t, port_slot_count> default_timeout_ms = {250, 250, 250, 250, 250,
                                                                      250, 250, 250, 250, 250};

// Stores the time-out in the slot and applies it to reads and writes alike.
bool apply_timeout(PortSlot &slot, uint32_t ms) {
    slot.timeout_ms = ms;
    return platform::set_timeouts(slot.handle, ms, ms);
}

void close_trace(PortSlot &slot) {
    if (slot.trace.file) std::fclose(slot.trace.file);
    slot.trace = {};
}

// A trace left attached is closed too: a freshly loaded library holds no file open.
const ResetHook reset_slots([] {
    for (PortSlot &slot : g_slots) close_trace(slot);
    g_slots = {};
});

} // namespace

namespace {

// find_slot's work, with -1 for none: an int comes back in a register, where the optional
// made on the stack stalled the caller's read of it on every use of a port.
int slot_index(uint32_t handle) {
    // The slot is the port's: holding the port first keeps another thread's call off it. Its
    // handle was published before the port was let go, so it is seen here without the slot
    // table's mutex (the other slots' handles may change meanwhile; no other slot takes this
    // port's handle while it is open).
    if (handle == 0 || !platform::hold_port(handle)) return -1;
    for (int i = 0; i < port_slot_count; ++i)
        if (g_slots[i].handle == handle) return i;
    return -1;
}

} // namespace

std::optional<int> find_slot(uint32_t handle) {
    const int i = slot_index(handle);
    return i < 0 ? std::nullopt : std::optional<int>(i);
}

PortSlot &port_slot(int index) { return g_slots[static_cast<size_t>(index)]; }

PortSlot *slot_of(uint32_t handle) {
    const int i = slot_index(handle);
    return i < 0 ? nullptr : &g_slots[static_cast<size_t>(i)];
}

void hold_in_slot_order(uint32_t first, uint32_t second) {
    int first_index = port_slot_count, second_index = port_slot_count;
    {
        const std::lock_guard lock(g_slot_table);
        for (int i = 0; i < port_slot_count; ++i) {
            if (g_slots[i].handle == 0) continue;
            if (g_slots[i].handle == first) first_index = i;
            if (g_slots[i].handle == second) second_index = i;
        }
    }
    if (second_index < first_index) std::swap(first, second);
    platform::hold_port(first);
    platform::hold_port(second);
}

std::string port_name(int index) { return "COM" + std::to_string(index + 1); }

} // namespace qvx::transport

using namespace qvx;
using namespace qvx::transport;

extern "C" QVX_API QvxHandle QVX_CALL WComOpen(int32_t port_index, uint32_t baud_rate) QVX_GUARD {
    if (port_index < 0 || port_index >= port_slot_count)
        return fail(fid::WComOpen, err::open_failed, QVX_INVALID_HANDLE);
    PortSlot &slot = port_slot(port_index);
    {
        const std::lock_guard lock(g_slot_table);
        if (slot.handle != 0 || slot.opening)
            return fail(fid::WComOpen, err::device_in_use, QVX_INVALID_HANDLE);
        slot.opening = true;
    }
    const auto release = [&] {
        const std::lock_guard lock(g_slot_table);
        slot = {};
    };
    std::optional<uint32_t> opened;
    try {
        opened = platform::open_port(port_name(port_index));
    } catch (...) {
        release();
        throw;
    }
    if (!opened) {
        release();
        return fail(fid::WComOpen, err::open_failed, QVX_INVALID_HANDLE);
    }
    // Held before it is published, so no other thread's call comes between.
    platform::hold_port(*opened);
    {
        const std::lock_guard lock(g_slot_table);
        slot.handle = *opened;
        slot.opening = false;
    }
    auto fail = [&](uint16_t error_number) {
        platform::close_port(slot.handle);
        release();
        return qvx::fail(fid::WComOpen, error_number, QVX_INVALID_HANDLE);
    };
    slot.settings = platform::LineSettings{baud_rate, 0};
    if (!platform::apply(slot.handle, slot.settings)) return fail(err::configure_failed);
    if (!apply_timeout(slot, default_timeout_ms[static_cast<size_t>(port_index)]))
        return fail(err::set_timeouts_failed);
    if (!platform::set_rts(slot.handle, true)) return fail(err::rts_failed);
    platform::sleep_ms(slot.handle, 100);
    return slot.handle;
} QVX_GUARD_END_WITH(QVX_INVALID_HANDLE)

extern "C" QVX_API int32_t QVX_CALL WComClose(QvxHandle handle) QVX_GUARD {
    PortSlot *slot = slot_of(handle);
    if (!slot) return fail(fid::WComClose, err::invalid_handle);
    if (!platform::close_port(handle)) return fail(fid::WComClose, err::close_failed);
    // A trace left attached would never be closed: its slot is free now.
    close_trace(*slot);
    const std::lock_guard lock(g_slot_table);
    slot->handle = 0;
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WComCloseForUsbSeriBox(QvxHandle handle) QVX_GUARD {
    if (!slot_of(handle)) return fail(fid::WComClose, err::invalid_handle);
    // Sign-off for the USB serial box: 75 baud, one zero byte, RTS low. Not checked.
    WComConfigure(handle, 75);
    WComPut(handle, 0x00);
    platform::sleep_ms(handle, 10);
    platform::set_rts(handle, false);
    platform::sleep_ms(handle, 10);
    return WComClose(handle);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WComConfigure(QvxHandle handle, uint32_t baud_rate) QVX_GUARD {
    PortSlot *slot = slot_of(handle);
    if (!slot) return fail(fid::WComConfigure, err::invalid_handle);
    slot->settings.baud_rate = baud_rate;
    if (!platform::apply(handle, slot->settings)) {
        return fail(fid::WComConfigure, err::configure_failed);
    }
    if (!platform::set_rts(handle, true)) return fail(fid::WComConfigure, err::rts_failed);
    platform::sleep_ms(handle, 2);
    platform::sleep_ms(handle, 100);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WComParity(QvxHandle handle, uint8_t parity) QVX_GUARD {
    PortSlot *slot = slot_of(handle);
    if (!slot) return fail(fid::WComParity, err::invalid_handle);
    slot->settings.parity = parity;
    if (!platform::apply(handle, slot->settings)) {
        return fail(fid::WComParity, err::configure_failed);
    }
    if (!platform::set_rts(handle, true)) return fail(fid::WComParity, err::rts_failed);
    platform::sleep_ms(handle, 10);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGetComConfiguration(QvxHandle handle, uint32_t *baud_rate) QVX_GUARD {
    // Asks the device itself, not the slot.
    uint32_t current = 0;
    if (!platform::current_baud_rate(handle, current)) {
        return fail(fid::WGetComConfiguration, err::read_configuration_failed);
    }
    if (baud_rate) *baud_rate = current;
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WComGetTimeOut(QvxHandle handle, uint32_t *milliseconds) QVX_GUARD {
    PortSlot *slot = slot_of(handle);
    if (!slot) return fail(fid::WComGetTimeOut, err::invalid_handle);
    if (milliseconds) *milliseconds = slot->timeout_ms;
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WComSetTimeOut(QvxHandle handle, uint32_t milliseconds) QVX_GUARD {
    PortSlot *slot = slot_of(handle);
    if (!slot) return fail(fid::WComSetTimeOut, err::invalid_handle);
    if (!apply_timeout(*slot, milliseconds)) {
        return fail(fid::WComSetTimeOut, err::set_timeouts_failed);
    }
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WSetIgnition(QvxHandle handle) QVX_GUARD {
    return platform::set_dtr(handle, true) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WResetIgnition(QvxHandle handle) QVX_GUARD {
    return platform::set_dtr(handle, false) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WControlIgnition(QvxHandle handle, int32_t lower) QVX_GUARD {
    return lower ? WResetIgnition(handle) : WSetIgnition(handle);
} QVX_GUARD_END

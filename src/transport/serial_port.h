// The ten port slots: handle, line settings, time-out and trace state of each open port.
#pragma once

#include "platform/platform.h"
#include "qvx/qvx.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <optional>

namespace qvx::transport {

struct TraceState {
    std::FILE *file = nullptr;
    uint64_t start = 0;     // the line's counter when the trace started
    uint64_t frequency = 0; // counts per second of that counter
};

// A slot's handle: written under the slot table's mutex, read without it by find_slot, which
// every use of a port goes through. Atomic, so those reads race with nothing.
class SlotHandle {
  public:
    SlotHandle() = default;
    SlotHandle(uint32_t handle) : value_(handle) {}
    SlotHandle(const SlotHandle &other) : value_(other) {}
    SlotHandle &operator=(const SlotHandle &other) { return *this = static_cast<uint32_t>(other); }
    SlotHandle &operator=(uint32_t handle) {
        value_.store(handle, std::memory_order_release);
        return *this;
    }
    operator uint32_t() const { return value_.load(std::memory_order_acquire); }

  private:
    std::atomic<uint32_t> value_{0};
};

struct PortSlot {
    SlotHandle handle;    // 0: slot free; written under the slot table's mutex
    bool opening = false; // taken by a WComOpen still under way
    platform::LineSettings settings;
    uint32_t timeout_ms = 250;
    TraceState trace;
};

constexpr int port_slot_count = 10;

// The slot of an open port, or nullopt. Free slots never match, not even handle 0.
std::optional<int> find_slot(uint32_t handle);
PortSlot &port_slot(int index);
// Convenience: the slot of an open port or nullptr.
PortSlot *slot_of(uint32_t handle);

// For a call that uses two ports (the phone's and the IrDA adapter's): holds both for the
// rest of the call, the lower slot first, so that two threads calling with the same pair in
// either order never each hold one and wait for the other.
void hold_in_slot_order(uint32_t first, uint32_t second);

// "COM<index + 1>".
std::string port_name(int index);

// Gives a port another time-out for one step and puts the old one back when it goes out of
// scope, on every path. Does nothing on a handle that is not an open port. Where the outcome
// depends on it, saved() and applied() tell how the change went and restore() puts the old
// time-out back early and says whether that worked.
class ScopedTimeout {
  public:
    ScopedTimeout(QvxHandle handle, uint32_t milliseconds) : handle_(handle) {
        saved_ = WComGetTimeOut(handle, &old_) != 0;
        if (saved_) applied_ = WComSetTimeOut(handle, milliseconds) != 0;
    }
    ~ScopedTimeout() { restore(); }
    ScopedTimeout(const ScopedTimeout &) = delete;
    ScopedTimeout &operator=(const ScopedTimeout &) = delete;

    // The old time-out could be read (without it nothing is changed or restored).
    bool saved() const { return saved_; }
    // The new time-out is in force.
    bool applied() const { return applied_; }
    // Puts the old time-out back (once; later calls repeat the first answer). False when
    // nothing was saved or the port refused the old value.
    bool restore() {
        if (!done_) {
            done_ = true;
            restored_ = saved_ && WComSetTimeOut(handle_, old_) != 0;
        }
        return restored_;
    }

  private:
    QvxHandle handle_;
    uint32_t old_ = 0;
    bool saved_ = false;
    bool applied_ = false;
    bool done_ = false;
    bool restored_ = false;
};

} // namespace qvx::transport

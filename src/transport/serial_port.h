// The ten port slots: handle, line settings, time-out and trace state of each open port.
#pragma once

#include "platform/platform.h"
#include "qvx/qvx.h"

#include <cstdint>
#include <cstdio>
#include <optional>

namespace qvx {

struct TraceState {
    std::FILE *file = nullptr;
    uint64_t start = 0;     // the line's counter when the trace started
    uint64_t frequency = 0; // counts per second of that counter
};

struct PortSlot {
    uint32_t handle = 0; // 0: slot free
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

// "COM<index + 1>".
std::string port_name(int index);

// Gives a port another time-out for one step and puts the old one back when it goes out of
// scope, on every path. Does nothing on a handle that is not an open port.
class ScopedTimeout {
  public:
    ScopedTimeout(QvxHandle handle, uint32_t milliseconds) : handle_(handle) {
        saved_ok_ = WComGetTimeOut(handle, &saved_) != 0;
        if (saved_ok_) WComSetTimeOut(handle, milliseconds);
    }
    ~ScopedTimeout() {
        if (saved_ok_) WComSetTimeOut(handle_, saved_);
    }
    ScopedTimeout(const ScopedTimeout &) = delete;
    ScopedTimeout &operator=(const ScopedTimeout &) = delete;

  private:
    QvxHandle handle_;
    uint32_t saved_ = 0;
    bool saved_ok_ = false;
};

} // namespace qvx

// The communication trace: start and stop, and the lines the frame layer writes.
#include "transport/trace.h"

#include "core/reset.h"
#include "platform/platform.h"
#include "qvx/qvx.h"
#include "transport/boundary.h"
#include "transport/errors.h"
#include "transport/serial_port.h"

#include <array>
#include <cinttypes>
#include <cstdio>

namespace qvx::transport::trace {
namespace {

// The header part of a frame line waits for its data part; for frames the PC sends it also
// says whether that data is a credential to keep out of the file.
struct PendingFrame {
    uint8_t type = 0;
    bool sent = false;
};
std::array<PendingFrame, port_slot_count> g_pending;
const ResetHook reset_pending([] { g_pending = {}; });

// Lines are built in a fixed buffer and flushed when it fills, so a sequence of any length
// becomes one line without ever writing past the buffer.
class LineWriter {
  public:
    explicit LineWriter(std::FILE *file) : file_(file) {}
    ~LineWriter() { flush(); }
    void add(const char *text) {
        while (*text) {
            if (used_ == buffer_.size()) flush();
            buffer_[used_++] = *text++;
        }
    }
    void hex(uint8_t byte, bool last) {
        char text[8];
        std::snprintf(text, sizeof text, last ? "%.2X\r\n" : "%.2X,", byte);
        add(text);
    }
    void masked(bool last) { add(last ? "**\r\n" : "**,"); }
    // Each part goes to the file at once, so a trace is complete up to the last call even
    // when the application dies without stopping it.
    void flush() {
        if (used_) {
            std::fwrite(buffer_.data(), 1, used_, file_);
            std::fflush(file_);
        }
        used_ = 0;
    }

  private:
    std::FILE *file_;
    std::array<char, 200> buffer_{};
    size_t used_ = 0;
};

// The slot that traces this handle, or null.
PortSlot *traced_slot(uint32_t handle) {
    PortSlot *slot = slot_of(handle);
    return slot && slot->trace.file ? slot : nullptr;
}

int32_t stamp(uint32_t handle, const PortSlot &slot) {
    const uint64_t now = platform::counter(handle);
    const uint64_t ticks = now - slot.trace.start;
    const uint64_t frequency = slot.trace.frequency ? slot.trace.frequency : 1;
    return static_cast<int32_t>(static_cast<int64_t>(ticks * 1000u / frequency));
}

void write_bytes(LineWriter &line, const uint8_t *bytes, size_t count, size_t mask_from) {
    if (count == 0) {
        line.add("\r\n"); // no data bytes: the line ends after "D:"
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        const bool last = i + 1 == count;
        if (i >= mask_from)
            line.masked(last);
        else
            line.hex(bytes[i], last);
    }
}

// Credentials the PC sends are written as "**": every byte of a security string (type 0x0B),
// and the 16 PIN bytes and the check byte of a boot-PIN setting (type 0x0E, 0x0C 0x11 ...).
size_t first_masked_byte(const PendingFrame &frame, const uint8_t *bytes, size_t count) {
    if (!frame.sent) return SIZE_MAX;
    if (frame.type == 0x0B) return 0;
    if (frame.type == 0x0E && count >= 2 && bytes[0] == 0x0C && bytes[1] == 0x11) return 2;
    return SIZE_MAX;
}

} // namespace

void raw(uint32_t handle, const uint8_t *bytes, size_t count, Direction direction) {
    PortSlot *slot = traced_slot(handle);
    if (!slot) return;
    char prefix[48];
    std::snprintf(prefix, sizeof prefix, "%d: T:%" PRId32 " D:", static_cast<int>(direction),
                  stamp(handle, *slot));
    LineWriter line(slot->trace.file);
    line.add(prefix);
    write_bytes(line, bytes, count, SIZE_MAX);
}

void header(uint32_t handle, const uint8_t header_bytes[3], Direction direction) {
    PortSlot *slot = traced_slot(handle);
    if (!slot) return;
    char text[64];
    std::snprintf(text, sizeof text, "%d: T:%" PRId32 " S:%.2X L:%.2X C:%.2X D:",
                  static_cast<int>(direction), stamp(handle, *slot), header_bytes[0],
                  header_bytes[1], header_bytes[2]);
    LineWriter line(slot->trace.file);
    line.add(text);
    g_pending[static_cast<size_t>(*find_slot(handle))] = {header_bytes[0], direction == sent};
}

void data(uint32_t handle, const uint8_t *bytes, size_t count) {
    PortSlot *slot = traced_slot(handle);
    if (!slot) return;
    PendingFrame &frame = g_pending[static_cast<size_t>(*find_slot(handle))];
    LineWriter line(slot->trace.file);
    write_bytes(line, bytes, count, first_masked_byte(frame, bytes, count));
    frame = {};
}

} // namespace qvx::transport::trace

using namespace qvx;
using namespace qvx::transport;

extern "C" QVX_API int32_t QVX_CALL WComStartDebugging(QvxHandle handle, const char *file_name) QVX_GUARD {
    PortSlot *slot = slot_of(handle);
    if (!slot) return fail(fid::WComClose, err::invalid_handle);
    if (slot->trace.file) return fail(fid::WComOpen, err::device_in_use);
    std::FILE *file = file_name ? platform::create_unshared_file(file_name) : nullptr;
    if (!file) return fail(fid::WComOpen, err::open_failed);
    slot->trace.file = file;
    slot->trace.start = platform::counter(handle);
    slot->trace.frequency = platform::counter_frequency(handle);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WComSopDebugging(QvxHandle handle) QVX_GUARD {
    PortSlot *slot = slot_of(handle);
    if (!slot) return fail(fid::WComClose, err::invalid_handle);
    if (!slot->trace.file || std::fclose(slot->trace.file) != 0) {
        slot->trace.file = nullptr;
        return fail(fid::WComClose, err::close_failed);
    }
    slot->trace = {};
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WComStopDebugging(QvxHandle handle) QVX_GUARD {
    return WComSopDebugging(handle);
} QVX_GUARD_END

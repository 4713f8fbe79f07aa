// Building one command message: the data part of a QVX frame, filled field by field in
// the order a request lists them (bytes as given, 16- and 32-bit fields little-endian).
#pragma once

#include "commands/protocol.h"
#include "qvx/qvx.h"

#include <cstddef>
#include <cstdint>

namespace qvx::commands {

struct U16 {
    uint16_t value;
};
struct U32 {
    uint32_t value;
};
// A run of caller bytes, copied as they are.
struct Raw {
    const uint8_t *bytes;
    size_t count;
};

class Message {
  public:
    static constexpr size_t capacity = QVX_FRAME_DATA_SIZE;

    // Fields that would not fit are dropped and mark the message as overflowing; callers
    // check their limits first, so this only guards the buffer.
    Message &put(uint8_t byte) {
        if (length_ < capacity) data_[length_++] = byte;
        else overflow_ = true;
        return *this;
    }
    Message &put(U16 v) { return put(static_cast<uint8_t>(v.value)).put(static_cast<uint8_t>(v.value >> 8)); }
    Message &put(U32 v) {
        for (int i = 0; i < 4; ++i) put(static_cast<uint8_t>(v.value >> (8 * i)));
        return *this;
    }
    Message &put(Raw raw) {
        for (size_t i = 0; i < raw.count; ++i) put(raw.bytes[i]);
        return *this;
    }

    const uint8_t *data() const { return data_; }
    uint8_t length() const { return static_cast<uint8_t>(length_); }
    bool overflow() const { return overflow_; }

  private:
    uint8_t data_[capacity] = {};
    size_t length_ = 0;
    bool overflow_ = false;
};

// Writes a message as one frame of the given type and returns WComWrite's result.
int32_t send(QvxHandle handle, uint8_t type, const Message &message);

template <class... Fields> int32_t send(QvxHandle handle, uint8_t type, Fields... fields) {
    Message message;
    (message.put(fields), ...);
    return send(handle, type, message);
}

// A named request: its command byte, then the fields, in the request's frame type.
template <class... Fields> int32_t send(QvxHandle handle, Request request, Fields... fields) {
    return send(handle, request.type, request.command, fields...);
}

} // namespace qvx::commands

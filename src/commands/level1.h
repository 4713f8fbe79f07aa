// The level-1 transaction every full operation is built on: send the request (through its
// send-only wrapper), wait for the phone's echo of the command byte, check the answer's
// length (and, where asked, echoed argument bytes), then let the caller decode.
#pragma once

#include "qvx/qvx.h"
#include "transport/errors.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace qvx::level1 {

struct Answer {
    uint8_t type = 0;
    uint8_t length = 0;
    std::array<uint8_t, QVX_FRAME_DATA_SIZE> data{};

    uint8_t byte(size_t i) const { return data[i]; }
    uint16_t word(size_t i) const { return WGetWord(data.data() + i); }
    uint32_t dword(size_t i) const { return WGetLong(data.data() + i); }
    const uint8_t *bytes(size_t i) const { return data.data() + i; }
};

// What the answer's length must be for the caller to decode it.
struct LengthCheck {
    enum Rule { none, at_least, exactly } rule = none;
    size_t length = 0;
    uint16_t error = err::unexpected_response; // 75 in most operations; 10 or 72 in some
};
constexpr LengthCheck any_length() { return {}; }
constexpr LengthCheck at_least(size_t n, uint16_t error = err::unexpected_response) {
    return {LengthCheck::at_least, n, error};
}
constexpr LengthCheck exactly(size_t n, uint16_t error = err::unexpected_response) {
    return {LengthCheck::exactly, n, error};
}

// Step 2 alone, for operations whose failures leave the transport's error word as it is:
// waits for the echo within the port's time-out and stores nothing of its own.
bool receive(QvxHandle handle, uint8_t type, uint8_t command, Answer &answer);

// Steps 1 and 2: `sent` is the wrapper's result. Stores (function_id, 73) when it failed and
// (function_id, 74) when no echo arrived within the port's time-out.
bool transact(QvxHandle handle, uint16_t function_id, int32_t sent, uint8_t type,
              uint8_t command, Answer &answer);

// Steps 1 to 3, with the length rule and optionally the bytes the answer must echo from
// data byte 1 on (a mismatch stores (function_id, 74)).
bool transact(QvxHandle handle, uint16_t function_id, int32_t sent, uint8_t type,
              uint8_t command, Answer &answer, LengthCheck check,
              std::initializer_list<uint8_t> echoed = {});

} // namespace qvx::level1

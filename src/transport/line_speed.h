// Line speeds above 115200 baud: the 24-bit check of the speed-change request and answer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qvx::transport::line_speed {

// The three check bytes over `count` bytes (at least 5), nibble-packed as the phone does.
std::array<uint8_t, 3> check_bytes(const uint8_t *bytes, size_t count);

// The request's speed text for a phone speed code ("57600" for any speed it does not know).
const char *request_text(uint32_t speed);

} // namespace qvx::transport::line_speed

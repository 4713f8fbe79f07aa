/*
 * Sets and reads a terminal descriptor's baud rate, returning false on failure.
 */
#pragma once
#include <cstdint>

namespace qvx::platform::posix {
bool set_baud_rate(int fd, uint32_t baud_rate);
bool get_baud_rate(int fd, uint32_t &baud_rate);
} // namespace qvx::platform::posix

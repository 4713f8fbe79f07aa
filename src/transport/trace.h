// The communication trace: one text line per frame or unframed byte sequence on a port.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvx::transport::trace {

enum Direction : int { sent = 1, received = 2 };

// Each writes only when the handle's slot has a trace file attached.
void raw(uint32_t handle, const uint8_t *bytes, size_t count, Direction direction);
// A frame's line is its header part followed by its data part; the header part stays
// pending until data() (or raw() with the bytes of a cut-short frame) completes the line.
void header(uint32_t handle, const uint8_t header[3], Direction direction);
void data(uint32_t handle, const uint8_t *bytes, size_t count);

} // namespace qvx::transport::trace

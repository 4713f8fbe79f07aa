// The display geometries the line writer knows, shared by the writers and the patterns.
#pragma once

#include "qvx/qvx.h"

#include <cstdint>

namespace qvx::ui_tests {

struct Geometry {
    uint16_t lines;          // lines the display has: writes are clamped to them
    uint16_t bytes_per_line; // distance between two lines in the buffer
    uint16_t width;          // pixels a line, as the update names them
    bool settle_with_empty_update; // the D27X wants a second, empty update after a pause
};

constexpr uint16_t max_lines = 80;
constexpr uint16_t bytes_per_line(uint16_t width) { return static_cast<uint16_t>((width + 7u) / 8u); }

constexpr Geometry f19_geometry{max_lines, 13, 101, false};
constexpr Geometry d27x_geometry{25, 12, 96, true};
constexpr uint16_t e19_lines = 54;

// Clamp, poke the lines at the buffer address, update, acknowledgement (and the D27X's
// second update). `data` holds the lines from first_line on.
int32_t write_lines(QvxHandle handle, const Geometry &geometry, uint16_t first_line,
                    uint16_t line_count, const uint8_t *data);

} // namespace qvx::ui_tests

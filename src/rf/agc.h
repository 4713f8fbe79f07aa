// The stored form of a GainDevPgc table: one signed byte per cell, in 1/8 dB.
#pragma once

#include <cstdint>

namespace qvx::rf {

// Where the table's 451 bytes sit in a dual-band AGC image.
constexpr uint16_t gain_image_offset = 1112;

// (value - reference) x 8.0 in double, 0.5 added away from zero, truncated: the nearest
// eighth of a dB with halves away from zero, kept to its low 8 bits.
int8_t stored_gain_deviation(double value, double reference);

} // namespace qvx::rf

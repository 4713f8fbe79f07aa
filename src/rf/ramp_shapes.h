// Ramps as the library computes them: 32 DAC points (rising edge 0-15, falling edge 16-31),
// the two scaling rules between a normalized shape (plateau 1023) and absolute codes for a
// top value, and the R62 phone's built-in shapes with their PA compensation per PCL.
// This file is compiled with the same floating-point settings on every build (see
// CMakeLists.txt): a ramp must come out bit for bit the same on every station.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace qvx::rf {

constexpr int ramp_points = 32;
using Ramp = std::array<uint16_t, ramp_points>;

// The largest DAC code the phone accepts.
constexpr uint16_t max_dac_code = 1023;

// trunc(in × 1023.0 / top + 0.5), low 16 bits; top 0 gives 0 without a division.
uint16_t normalize_point(uint16_t in, uint16_t top);
// trunc((in × top) × (1.0 / 1023.0) + 0.5), low 16 bits.
uint16_t scale_point(uint16_t in, uint16_t top);

Ramp normalize(const Ramp &in, uint16_t top);
Ramp scale(const Ramp &normalized, uint16_t top);
bool within_dac_range(const Ramp &ramp);

// ---- R62 ---------------------------------------------------------------------------------

// One of the R62's two bands: its shapes, PA compensation per PCL, PCL range, the slot a
// (PCL, c1, c2) selects, and the function identifier its failures are stored under.
struct R62Band {
    const Ramp *shapes;
    int shape_count;
    const uint8_t *pa_comp; // indexed by PCL 0 to last_pcl
    int32_t first_pcl, last_pcl;
    // PCL first_pcl: 3·c1 + c2; first_pcl + 1: 9 + c1; up to middle_last: PCL + middle_offset;
    // above: 3·PCL + c1 − top_offset.
    int32_t middle_last, middle_offset, top_offset;
    uint16_t function_id;
};

extern const R62Band r62_gsm;
extern const R62Band r62_pcn;

// The shape slot for (pcl, c1, c2), or nullopt for a PCL outside the band's range or a
// condition index outside 0-2.
std::optional<int> r62_slot(const R62Band &band, int32_t pcl, int32_t c1, int32_t c2);

// The band's shape for (pcl, c1, c2) scaled to top; nullopt as r62_slot.
std::optional<Ramp> r62_ramp(const R62Band &band, uint16_t top, int32_t pcl, int32_t c1, int32_t c2);

} // namespace qvx::rf

// The GSM band codes the radio functions take, with the channels (ARFCNs) each accepts.
// Tuning, the broadcast channel, the Vela PWM values and the ramp store all go by this table.
#pragma once

#include <cstdint>

namespace qvx::rf {

struct ChannelRange {
    uint16_t first, last;
};

struct Band {
    const char *name;
    ChannelRange ranges[2]; // an empty second range has first > last
};

constexpr int band_count = 8;

constexpr Band bands[band_count] = {
    {"GSM 900 primary", {{1, 124}, {1, 0}}},
    {"GSM 900 extended", {{0, 124}, {975, 1024}}},
    {"GSM 900 railway", {{0, 124}, {955, 1024}}},
    {"DCS 1800", {{512, 885}, {1, 0}}},
    {"PCS 1900", {{512, 810}, {1, 0}}},
    {"GSM 450", {{259, 293}, {1, 0}}},
    {"GSM 480", {{306, 340}, {1, 0}}},
    {"GSM 850", {{128, 251}, {1, 0}}},
};

constexpr bool is_band(int64_t code) { return code >= 0 && code < band_count; }

// Whether band `code` (any value; not a band code gives false) accepts `channel`.
constexpr bool band_accepts(int64_t code, uint16_t channel) {
    if (!is_band(code)) return false;
    for (const ChannelRange &r : bands[code].ranges)
        if (channel >= r.first && channel <= r.last) return true;
    return false;
}

} // namespace qvx::rf

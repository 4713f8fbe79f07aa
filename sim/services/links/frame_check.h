// The phone's own frame check sequence for its infrared and memory-card links (ISO/IEC 3309
// as IrLAP uses it): computed bit by bit from the polynomial x^16 + x^12 + x^5 + 1, least
// significant bit first, start 0xFFFF, result complemented, sent low byte first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvx::sim {

inline uint16_t frame_check(const uint8_t *bytes, size_t n) {
    uint16_t register_ = 0xFFFF;
    for (size_t i = 0; i < n; ++i)
        for (int bit = 0; bit < 8; ++bit) {
            const bool in = ((bytes[i] >> bit) & 1) != ((register_ & 1) != 0);
            register_ = static_cast<uint16_t>(register_ >> 1);
            if (in) register_ ^= 0x8408;
        }
    return static_cast<uint16_t>(~register_);
}

} // namespace qvx::sim

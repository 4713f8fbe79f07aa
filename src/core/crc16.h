// The 16-bit frame check sequence of ISO/IEC 3309 as IrLAP uses it: reflected polynomial
// 0x8408, start value 0xFFFF, result complemented, sent low byte first. The infrared echo
// frame and the memory card's link frames both carry it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvx {

constexpr uint16_t fcs16_start = 0xFFFF;

// Folds bytes into a running value; start with fcs16_start, complement at the end.
constexpr uint16_t fcs16_update(uint16_t fcs, const uint8_t *bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        fcs = static_cast<uint16_t>(fcs ^ bytes[i]);
        for (int bit = 0; bit < 8; ++bit)
            fcs = static_cast<uint16_t>((fcs & 1u) ? (fcs >> 1) ^ 0x8408u : fcs >> 1);
    }
    return fcs;
}

constexpr uint16_t fcs16(const uint8_t *bytes, size_t n) {
    return static_cast<uint16_t>(~fcs16_update(fcs16_start, bytes, n));
}

} // namespace qvx

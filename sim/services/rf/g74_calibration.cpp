// A calibrated G74: every block its ramp, AGC, IQ and IP calibration wrote, with contents
// shaped like the real thing (rising and falling ramp edges, a gain table falling by row).
#include "sim/services/rf/g74_calibration.h"

#include "sim/services/info/info_model.h"
#include "sim/services/stores/block_stores.h"

#include <vector>

namespace qvx::sim::rf {
namespace {

constexpr uint16_t low_band_first = 3, low_band_last = 51;
constexpr uint16_t high_band_first = 77, high_band_last = 126;
constexpr size_t ramp_size = 64;

// An index ramp as the calibration leaves it: a rising and a falling edge of 32 indexes
// each, their height set by the block.
std::vector<uint8_t> index_ramp(uint16_t block, size_t size) {
    std::vector<uint8_t> bytes(size);
    const size_t half = size / 2;
    for (size_t i = 0; i < size; ++i) {
        const size_t step = i < half ? i : size - 1 - i;
        bytes[i] = static_cast<uint8_t>((step * (40 + block % 50)) / half);
    }
    return bytes;
}

std::vector<uint8_t> counting(size_t size, uint8_t first) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

// 11 rows of 41 signed eighths of a dB, falling by 3/8 dB a row from +2 dB at row 0 to
// -1.75 dB at row 10 in column 0, rising by 1/8 dB every ten columns.
std::vector<uint8_t> gain_deviations() {
    std::vector<uint8_t> bytes;
    for (int row = 0; row < 11; ++row)
        for (int column = 0; column < 41; ++column)
            bytes.push_back(static_cast<uint8_t>(static_cast<int8_t>(16 - 3 * row + column / 10)));
    return bytes;
}

} // namespace

void load_g74_calibration(Phone &phone) {
    auto &eelite = phone.state<stores::StoreModel>().eelite;
    eelite.put(1, 1, counting(348, 0x10));
    eelite.put(2, 1, counting(348, 0x80));
    for (uint16_t b = low_band_first; b <= low_band_last; ++b) eelite.put(b, 1, index_ramp(b, ramp_size));
    for (uint16_t b = high_band_first; b <= high_band_last; ++b) eelite.put(b, 1, index_ramp(b, ramp_size));
    eelite.put(g74_misstored_ramp, 1, index_ramp(g74_misstored_ramp, 48));
    eelite.put(55, 0, counting(14, 0x55));
    eelite.put(56, 0, counting(48, 0x20));
    eelite.put(57, 0, counting(48, 0x50));
    eelite.put(144, 0, counting(48, 0xA0));
    eelite.put(58, 0, gain_deviations());
    // IQ: offsets 0x0200 and 0x01F8, amplitudes 0x7C and 0x81, offsets 0x0010 and 0xFFF4.
    eelite.put(65, 1, {0x00, 0x02, 0xF8, 0x01, 0x7C, 0x00, 0x81, 0x00, 0x00, 0x00, 0x10, 0x00, 0xF4, 0xFF,
                       0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                       0, 0, 0, 0, 0, 0});
    // IP coefficients as the phone holds them: 3, -1, 12, -4 and four more.
    eelite.put(154, 2, {0x03, 0x80, 0x0C, 0x83, 0x00, 0x01, 0x7F, 0xFF});
    // The hardware generation whose ramps are halves of these 64-byte blocks; its information
    // item 4 (2) picks the first half.
    auto &identity = phone.state<info::Identity>();
    identity.hardware_identification = 0x0081;
    identity.hardware_info[4] = 2;
}

} // namespace qvx::sim::rf

// The phone's monochrome display as the service software exposes it (type 0x05). Its
// picture lives in a display buffer in phone RAM, one bit a pixel, most significant bit
// leftmost, `bytes_per_line` bytes a line; what the panel shows changes only where an update
// request (0x08) covers it, so a test sees both what was poked and what was shown.
#pragma once

#include "sim/scheduler.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvx::sim {

class Phone;

struct DisplayModel {
    // ---- Geometry (any; the default is the 101 x 80 panel) ----
    uint16_t width = 101;
    uint16_t lines = 80;
    uint16_t bytes_per_line = 13;
    void set_geometry(uint16_t w, uint16_t h) {
        width = w;
        lines = h;
        bytes_per_line = static_cast<uint16_t>((w + 7) / 8);
        panel.assign(size_t{lines} * bytes_per_line, 0);
    }
    // Where the buffer sits in the phone's external RAM.
    uint32_t buffer_address = 0x00402000;

    // ---- State ----
    bool redirected = false;  // between 0x0D and 0x0E
    bool switched_off = false; // after 0x40
    uint8_t contrast = 0x40;
    uint8_t type = 0x02;      // the 0x14 answer
    uint8_t active_display = 0;
    std::vector<uint8_t> panel = std::vector<uint8_t>(80 * 13, 0);
    std::vector<uint8_t> states;               // every state byte of a 0x09 request, in order
    std::vector<uint8_t> generated_patterns;   // every pattern number of a 0x78 request
    struct Update {
        uint16_t x, y, width, height;
        Time at; // when the request arrived
    };
    std::vector<Update> updates;               // every 0x08 request, in order
    // The display RAM test (0x8E, 0x04) reads back the value with these bits flipped.
    uint32_t rw_fault = 0;
    // The answer to the application's 0x09 request (the layer-1 trace), after 0x09.
    std::vector<uint8_t> l1_trace{0x00, 0x00};

    // Pixel (x, y) of the panel; false outside it.
    bool pixel(uint16_t x, uint16_t y) const;
    // A display event (0x0F and four bytes) the phone sends by itself.
    static void event(Phone &phone, uint8_t a, uint8_t b, uint8_t c, uint8_t d);
};

// EEFULL block 5007 holds the display's contrast setting: bytes 0 and 1 the contrast, bytes
// 2 and 3 the reference voltage (little-endian). Tests put it into the EEFULL store with
// these bytes before they store a setting.
inline const std::vector<uint8_t> factory_contrast_block{0x40, 0x40, 0x2C, 0x01};
constexpr uint16_t contrast_block = 5007;

} // namespace qvx::sim

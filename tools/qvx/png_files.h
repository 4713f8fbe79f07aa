// Pictures to and from PNG files (libpng's simplified API), for the display and camera
// commands and their tests. The library itself knows nothing of PNG.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvx_tool::png {

enum class Pixels { gray8, rgb8 };
struct Image {
    uint32_t width = 0, height = 0;
    Pixels pixels = Pixels::gray8;
    std::vector<uint8_t> bytes; // rows top first, 1 (gray) or 3 (red, green, blue) bytes a pixel
};

// The PNG file's bytes, or nothing when the image does not hold width × height pixels.
std::optional<std::vector<uint8_t>> encode(const Image &image);
// Decodes any PNG into the pixel layout asked for; nothing for what is not a PNG.
std::optional<Image> decode(const std::vector<uint8_t> &file, Pixels pixels);

// A display bitmap (1 bit a pixel, most significant bit leftmost, `stride` bytes a line) as
// gray pixels: an active pixel is black (0), the others white (255), as on the panel.
Image from_bitmap(uint32_t width, uint32_t height, size_t stride, const uint8_t *bits);
// And back: pixels darker than mid-gray are active. Padding bits stay 0.
std::vector<uint8_t> to_bitmap(const Image &gray, size_t stride);

// Raw camera pixels: 8-bit gray, or RGB565 (16 bits a pixel, low byte first).
enum class RawFormat { gray8, rgb565 };
struct RawGeometry {
    uint32_t width = 0, height = 0;
    RawFormat format = RawFormat::gray8;
    size_t bytes() const { return size_t{width} * height * (format == RawFormat::gray8 ? 1 : 2); }
};
// "176x144:gray8" or "320x240:rgb565".
std::optional<RawGeometry> parse_raw_geometry(const std::string &text);
// Nothing when the byte count does not match the geometry.
std::optional<Image> from_raw(const RawGeometry &geometry, const std::vector<uint8_t> &raw);

} // namespace qvx_tool::png

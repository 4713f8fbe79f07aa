/*
 * Converts pictures between PNG files, 1-bit display bitmaps and raw camera pixels, with Image as
 * the common form in the middle. encode and decode go through libpng's simplified API when its
 * header is found at compile time; otherwise both throw. The bitmap and raw conversions use no
 * libpng and work in either build. Input that does not fit its stated size gives an empty optional
 * in encode and from_raw.
 */
#include "png_files.h"

// The Windows cross build has no libpng: its PNG functions fail with that cause.
#if __has_include(<png.h>)
#define QVX_TOOL_PNG 1
#include <png.h>
#else
#define QVX_TOOL_PNG 0
#endif

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace qvx_tool::png {
#if QVX_TOOL_PNG
namespace {

uint32_t format_of(Pixels pixels) { return pixels == Pixels::gray8 ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB; }
// Has to agree with format_of: libpng takes the bytes per pixel from the format, while the size
// check in encode takes them from here.
size_t channels(Pixels pixels) { return pixels == Pixels::gray8 ? 1 : 3; }

} // namespace

std::optional<std::vector<uint8_t>> encode(const Image &image) {
    // libpng gets only a pointer, so the buffer's length has to be proved first: 2 by 2 pixels in
    // rgb8 need exactly 12 bytes. The product is formed in size_t to avoid 32-bit overflow.
    if (!image.width || !image.height ||
        image.bytes.size() != size_t{image.width} * image.height * channels(image.pixels))
        return std::nullopt;
    png_image info;
    std::memset(&info, 0, sizeof info);
    info.version = PNG_IMAGE_VERSION;
    info.width = image.width;
    info.height = image.height;
    info.format = format_of(image.pixels);
    png_alloc_size_t size = 0;
    // With no memory given, this call only works out the file size; the second one writes. The row
    // stride of 0 means tightly packed rows.
    if (!png_image_write_to_memory(&info, nullptr, &size, 0, image.bytes.data(), 0, nullptr)) return std::nullopt;
    std::vector<uint8_t> file(size);
    if (!png_image_write_to_memory(&info, file.data(), &size, 0, image.bytes.data(), 0, nullptr)) return std::nullopt;
    file.resize(size);
    return file;
}

std::optional<Image> decode(const std::vector<uint8_t> &file, Pixels pixels) {
    png_image info;
    std::memset(&info, 0, sizeof info);
    info.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&info, file.data(), file.size())) return std::nullopt;
    // Set between begin and finish, this makes libpng convert whatever the file holds. It has to
    // precede PNG_IMAGE_SIZE, which computes the buffer from it.
    info.format = format_of(pixels);
    Image image{info.width, info.height, pixels, std::vector<uint8_t>(PNG_IMAGE_SIZE(info))};
    if (!png_image_finish_read(&info, nullptr, image.bytes.data(), 0, nullptr)) {
        png_image_free(&info);
        return std::nullopt;
    }
    return image;
}

#else
std::optional<std::vector<uint8_t>> encode(const Image &) {
    throw std::runtime_error("PNG files need libpng, which this build of qvx was made without");
}
std::optional<Image> decode(const std::vector<uint8_t> &, Pixels) {
    throw std::runtime_error("PNG files need libpng, which this build of qvx was made without");
}
#endif

Image from_bitmap(uint32_t width, uint32_t height, size_t stride, const uint8_t *bits) {
    Image image{width, height, Pixels::gray8, std::vector<uint8_t>(size_t{width} * height)};
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x) {
            // For x = 10 this takes byte 1 of the line and shifts it right by 5, which is the
            // third pixel from the left in that byte.
            const bool on = (bits[y * stride + x / 8] >> (7 - x % 8)) & 1;
            image.bytes[y * width + x] = on ? 0 : 255;
        }
    return image;
}

std::vector<uint8_t> to_bitmap(const Image &gray, size_t stride) {
    std::vector<uint8_t> bits(stride * gray.height, 0);
    // The column loop also stops at the end of the stride, so pixels to the right of what a line
    // can hold are dropped.
    for (size_t y = 0; y < gray.height; ++y)
        for (size_t x = 0; x < gray.width && x / 8 < stride; ++x)
            if (gray.bytes[y * gray.width + x] < 128) bits[y * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    return bits;
}

std::optional<RawGeometry> parse_raw_geometry(const std::string &text) {
    // Each size is 1-5 decimal digits and nothing else: sscanf's %u would also take blanks and a
    // sign, and read "-44" as 4294967252, a picture no buffer holds.
    size_t at = 0;
    // Reads one size and the character that must follow it, and moves `at` past both. 0 stands for
    // failure, so a size of zero is refused too. For "176x144:gray8" the calls give 176 and 144
    // and leave "gray8". A sixth digit is not the expected end character and fails.
    const auto size_before = [&](char end) -> uint32_t {
        uint32_t value = 0;
        size_t digits = 0;
        for (; at < text.size() && digits < 5 && text[at] >= '0' && text[at] <= '9'; ++at, ++digits)
            value = value * 10 + uint32_t(text[at] - '0');
        if (!digits || at >= text.size() || text[at] != end) return 0;
        ++at;
        return value;
    };
    const uint32_t width = size_before('x');
    const uint32_t height = width ? size_before(':') : 0;
    if (!width || !height) return std::nullopt;
    const std::string name = text.substr(at);
    if (name == "gray8") return RawGeometry{width, height, RawFormat::gray8};
    if (name == "rgb565") return RawGeometry{width, height, RawFormat::rgb565};
    return std::nullopt;
}

std::optional<Image> from_raw(const RawGeometry &geometry, const std::vector<uint8_t> &raw) {
    if (raw.size() != geometry.bytes()) return std::nullopt;
    if (geometry.format == RawFormat::gray8) return Image{geometry.width, geometry.height, Pixels::gray8, raw};
    Image image{geometry.width, geometry.height, Pixels::rgb8, std::vector<uint8_t>(raw.size() / 2 * 3)};
    for (size_t i = 0; i < raw.size() / 2; ++i) {
        // The low byte comes first: bytes 00 F8 make 0xF800, which is r = 31 with g and b 0.
        const unsigned v = raw[2 * i] | (raw[2 * i + 1] << 8);
        const unsigned r = (v >> 11) & 0x1F, g = (v >> 5) & 0x3F, b = v & 0x1F;
        // The top bits are repeated in the low ones so that the full range is reached: 31 becomes
        // 248 | 7 = 255, and 0 stays 0.
        image.bytes[3 * i] = static_cast<uint8_t>((r << 3) | (r >> 2));
        image.bytes[3 * i + 1] = static_cast<uint8_t>((g << 2) | (g >> 4));
        image.bytes[3 * i + 2] = static_cast<uint8_t>((b << 3) | (b >> 2));
    }
    return image;
}

} // namespace qvx_tool::png

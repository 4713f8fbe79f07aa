// The container the phone's DSP loader takes a program in. The library only carries and
// places these images; the phone-side loader (sim/services/dsp_sensors) checks them, so a
// program that arrived damaged or incomplete is refused instead of being started.
//
//   offset  size  field
//        0     4  magic "QDSP"
//        4     1  container version (1)
//        5     1  program number (which program this is)
//        6     2  image length in bytes, this header and the check included (little-endian)
//        8     2  code length in bytes, following the header
//       10     2  entry point in DSP program memory (word address)
//       12  code  the program, 16-bit words low byte first
//        .     .  zero padding up to the image length minus 4
//  len - 4     4  CRC-32 (reflected, polynomial 0xEDB88320) of every byte before it
//
// The check covers the header too, so an image cut short (its tail never written) or with any
// byte changed on the way fails the check.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qvx::dsp_sensors::image {

constexpr std::array<uint8_t, 4> magic = {'Q', 'D', 'S', 'P'};
constexpr uint8_t container_version = 1;
constexpr size_t header_size = 12;
constexpr size_t check_size = 4;
constexpr size_t min_image_size = header_size + check_size;

constexpr uint32_t crc32(const uint8_t *bytes, size_t n, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

struct Header {
    uint8_t program = 0;
    uint16_t image_length = 0;
    uint16_t code_length = 0;
    uint16_t entry = 0;
};

enum class Verdict {
    ok,
    too_short,     // fewer bytes than a header and a check
    bad_magic,     // not a DSP program at all
    bad_version,   // a container this loader does not know
    bad_length,    // the header's lengths do not fit together or exceed what is there
    bad_check,     // damaged or incomplete
};

constexpr uint16_t get16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

constexpr Header read_header(const uint8_t *image) {
    return Header{image[5], get16(image + 6), get16(image + 8), get16(image + 10)};
}

// Checks an image of which `available` bytes can be read.
constexpr Verdict verify(const uint8_t *image, size_t available) {
    if (available < min_image_size) return Verdict::too_short;
    for (size_t i = 0; i < magic.size(); ++i)
        if (image[i] != magic[i]) return Verdict::bad_magic;
    if (image[4] != container_version) return Verdict::bad_version;
    const Header h = read_header(image);
    if (h.image_length < min_image_size || h.image_length > available ||
        header_size + h.code_length + check_size > h.image_length)
        return Verdict::bad_length;
    const size_t checked = h.image_length - check_size;
    const uint32_t stored = static_cast<uint32_t>(image[checked]) |
                            (static_cast<uint32_t>(image[checked + 1]) << 8) |
                            (static_cast<uint32_t>(image[checked + 2]) << 16) |
                            (static_cast<uint32_t>(image[checked + 3]) << 24);
    return crc32(image, checked) == stored ? Verdict::ok : Verdict::bad_check;
}

// Builds an image of exactly N bytes holding `code_words` program words. The words come from
// a fixed generator per program: the programs stand for the phone's DSP test programs, whose
// instructions nothing on the PC side reads.
template <size_t N>
constexpr std::array<uint8_t, N> build(uint8_t program, uint16_t code_words, uint16_t entry,
                                       uint32_t seed) {
    static_assert(N >= min_image_size && N <= 0xFFFF);
    std::array<uint8_t, N> image{};
    for (size_t i = 0; i < magic.size(); ++i) image[i] = magic[i];
    const auto code_length = static_cast<uint16_t>(2 * code_words);
    // Evaluated at compile time, so a program that does not fit stops the build.
    if (header_size + code_length + check_size > N) throw "DSP program does not fit its image";
    image[4] = container_version;
    image[5] = program;
    image[6] = static_cast<uint8_t>(N);
    image[7] = static_cast<uint8_t>(N >> 8);
    image[8] = static_cast<uint8_t>(code_length);
    image[9] = static_cast<uint8_t>(code_length >> 8);
    image[10] = static_cast<uint8_t>(entry);
    image[11] = static_cast<uint8_t>(entry >> 8);
    uint32_t state = seed;
    for (size_t i = 0; i < code_length; i += 2) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        image[header_size + i] = static_cast<uint8_t>(state);
        image[header_size + i + 1] = static_cast<uint8_t>(state >> 8);
    }
    const uint32_t crc = crc32(image.data(), N - check_size);
    for (size_t i = 0; i < check_size; ++i)
        image[N - check_size + i] = static_cast<uint8_t>(crc >> (8 * i));
    return image;
}

// Program numbers of the two images the library carries.
constexpr uint8_t function_test_program = 1;
constexpr uint8_t vp0_program = 2;

} // namespace qvx::dsp_sensors::image

/*
 * Judges a DSP program container held in a byte buffer. check() tests size, marker and version
 * before it decodes the header, then the lengths and the checksum; the first test that fails gives
 * the verdict.
 */
#include "sim/services/dsp_sensors/dsp_loader.h"

#include "core/bytes.h"

#include <array>

namespace qvx::sim::dsp_loader {
namespace {

constexpr uint8_t magic[4] = {'Q', 'D', 'S', 'P'};
constexpr uint8_t known_version = 1;

// The loader's CRC-32 runs a byte at a time from a table of the reflected 0xEDB88320.
constexpr std::array<uint32_t, 256> crc_table = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

uint32_t crc32(const uint8_t *bytes, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) c = crc_table[(c ^ bytes[i]) & 0xFFu] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

} // namespace

ProgramHeader read_header(const uint8_t *image) {
    return ProgramHeader{image[5], get_u16(image + 6), get_u16(image + 8), get_u16(image + 10)};
}

Verdict check(const uint8_t *image, size_t available) {
    if (available < smallest_image) return Verdict::too_short;
    for (size_t i = 0; i < sizeof magic; ++i)
        if (image[i] != magic[i]) return Verdict::bad_magic;
    if (image[4] != known_version) return Verdict::bad_version;
    const ProgramHeader h = read_header(image);
    // With 6 bytes of code the image length must be at least 12 + 6 + 4 = 22; anything beyond that
    // is padding ahead of the check.
    if (h.image_length < smallest_image || h.image_length > available ||
        size_t{h.code_length} + smallest_image > h.image_length)
        return Verdict::bad_length;
    // The length is at least 16 here, so the subtraction cannot wrap. For length 22, bytes 0 to 17
    // are summed and compared with bytes 18 to 21.
    const size_t checked = h.image_length - 4u;
    return crc32(image, checked) == get_u32(image + checked) ? Verdict::ok : Verdict::bad_check;
}

} // namespace qvx::sim::dsp_loader

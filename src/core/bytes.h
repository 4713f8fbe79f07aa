// Little-endian packing, the XOR check byte and bounded text copies, shared by every subsystem.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qvx {

inline uint16_t get_u16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t get_u32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void put_u16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put_u32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The XOR of n bytes: the check byte of the boot ROM's, the block service's and the security
// records' frames.
inline uint8_t xor_of(const uint8_t *bytes, size_t n) {
    uint8_t x = 0;
    for (size_t i = 0; i < n; ++i) x = static_cast<uint8_t>(x ^ bytes[i]);
    return x;
}

// Copies text into an 80-byte (or `size`-byte) caller buffer: the text and its terminator,
// the rest zero-filled; a text of `size` or more characters is cut at `size` unterminated.
inline char *copy_text(char *buffer, const char *text, size_t size = 80) {
    if (!buffer) return buffer;
    size_t i = 0;
    for (; i < size && text && text[i]; ++i) buffer[i] = text[i];
    for (; i < size; ++i) buffer[i] = '\0';
    return buffer;
}

} // namespace qvx

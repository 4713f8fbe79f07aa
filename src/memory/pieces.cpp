#include "memory/pieces.h"

#include "commands/level1.h"
#include "transport/errors.h"

#include <algorithm>
#include <cstring>

namespace qvx::memory {

bool read_range(QvxHandle handle, uint16_t function_id, ReadRequest request, uint8_t command,
                uint32_t start, uint32_t end, uint8_t *buffer) {
    if (end <= start) {
        set_error(function_id, err::nothing_to_do);
        return false;
    }
    if (!buffer) {
        set_error(function_id, err::null_pointer);
        return false;
    }
    uint32_t address = start;
    while (address < end) {
        const auto piece = static_cast<uint16_t>(std::min<uint32_t>(end - address, read_piece));
        level1::Answer answer;
        if (!request(handle, address, piece)) return false;
        if (!level1::receive(handle, 0x02, command, answer)) return false;
        // Anything but exactly the piece asked for is refused, so a wrong answer never
        // writes more than the caller's range.
        if (answer.length != piece + 1) return false;
        std::memcpy(buffer, answer.bytes(1), piece);
        buffer += piece;
        address += piece;
    }
    return true;
}

bool write_range(QvxHandle handle, uint16_t function_id, WriteRequest request, uint8_t command,
                 uint32_t start, uint32_t end, const uint8_t *data) {
    if (end <= start) {
        set_error(function_id, err::nothing_to_do);
        return false;
    }
    if (!data) {
        set_error(function_id, err::null_pointer);
        return false;
    }
    uint32_t address = start;
    while (address < end) {
        const auto piece = static_cast<uint16_t>(std::min<uint32_t>(end - address, write_piece));
        level1::Answer answer;
        if (!request(handle, address, piece, data)) return false;
        if (!level1::receive(handle, 0x02, command, answer)) return false;
        data += piece;
        address += piece;
    }
    return true;
}

} // namespace qvx::memory

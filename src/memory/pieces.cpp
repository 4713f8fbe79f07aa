/*
 * Splits a range of phone memory into frame-sized pieces and moves them strictly in turn, each
 * answered before the next is sent. The caller supplies the send function and the matching
 * command, so one loop can serve different kinds of memory.
 */
#include "memory/pieces.h"

#include "commands/level1.h"
#include "transport/errors.h"

#include <algorithm>
#include <cstring>

namespace qvx::memory {

bool read_range(QvxHandle handle, uint16_t function_id, ReadRequest send,
                commands::Request request, uint32_t start, uint32_t end, uint8_t *buffer) {
    // This also refuses a reversed range, which keeps end - address below from wrapping. It comes
    // before the null check, so an empty range with a null buffer reports nothing_to_do.
    if (end <= start) return fail(function_id, err::nothing_to_do);
    if (!buffer) return fail(function_id, err::null_pointer);
    uint32_t address = start;
    while (address < end) {
        // A 64-byte range is read as 31, 31 and 2. The piece never exceeds what is left, so
        // address lands exactly on end.
        const auto piece = static_cast<uint16_t>(std::min<uint32_t>(end - address, read_piece));
        // Anything but exactly the piece asked for is refused, so a wrong answer never
        // writes more than the caller's range.
        const level1::Row read{.request = request,
                               .length = level1::exactly(static_cast<uint8_t>(piece + 1))};
        level1::Answer answer;
        if (!level1::exchange(handle, read, send(handle, address, piece), answer)) return false;
        std::memcpy(buffer, answer.bytes(1), piece);
        buffer += piece;
        address += piece;
    }
    return true;
}

bool write_range(QvxHandle handle, uint16_t function_id, WriteRequest send,
                 commands::Request request, uint32_t start, uint32_t end, const uint8_t *data) {
    if (end <= start) return fail(function_id, err::nothing_to_do);
    if (!data) return fail(function_id, err::null_pointer);
    uint32_t address = start;
    while (address < end) {
        // A 60-byte range goes out as 25, 25 and 10.
        const auto piece = static_cast<uint16_t>(std::min<uint32_t>(end - address, write_piece));
        if (!level1::exchange(handle, {.request = request}, send(handle, address, piece, data)))
            return false;
        data += piece;
        address += piece;
    }
    return true;
}

} // namespace qvx::memory

// The send-only memory requests: one frame each, WComWrite's result, nothing awaited.
#include "commands/message.h"
#include "memory/pieces.h"
#include "qvx/qvx.h"
#include "transport/errors.h"

#include <algorithm>

namespace qvx::memory {
using commands::Raw;
using commands::U16;
using commands::U32;

namespace {

uint16_t at_most(uint16_t count, uint16_t limit) { return std::min(count, limit); }

// command, address (4), count (2), count data bytes.
int32_t block_request(QvxHandle handle, uint8_t command, uint32_t address, uint16_t count,
                      const uint8_t *data) {
    count = at_most(count, memory::write_piece);
    if (!data && count) {
        set_error(fid::WComWrite, err::null_pointer);
        return 0;
    }
    return commands::send(handle, 0x02, command, U32{address}, U16{count}, Raw{data, count});
}

} // namespace
} // namespace qvx::memory

using namespace qvx;
using namespace qvx::memory;

extern "C" QVX_API int32_t QVX_CALL WReadMemory(QvxHandle handle, uint32_t address, uint16_t count) {
    return commands::send(handle, 0x02, uint8_t{0x02}, U32{address},
                          U16{at_most(count, memory::read_piece)});
}

extern "C" QVX_API int32_t QVX_CALL WAWriteMemoryByte(QvxHandle handle, uint32_t address,
                                                      uint8_t value) {
    return commands::send(handle, 0x02, uint8_t{0x30}, U32{address}, value);
}

extern "C" QVX_API int32_t QVX_CALL WAWriteMemoryWord(QvxHandle handle, uint32_t address,
                                                      uint16_t value) {
    return commands::send(handle, 0x02, uint8_t{0x31}, U32{address}, U16{value});
}

extern "C" QVX_API int32_t QVX_CALL WAWriteMemoryBlock(QvxHandle handle, uint32_t address,
                                                       uint16_t count, const uint8_t *data) {
    return block_request(handle, 0x01, address, count, data);
}

extern "C" QVX_API int32_t QVX_CALL ReadAppMemoryBlock(QvxHandle handle, uint32_t address,
                                                       uint16_t count) {
    return commands::send(handle, 0x02, uint8_t{0x81}, U32{address},
                          U16{at_most(count, memory::read_piece)});
}

extern "C" QVX_API int32_t QVX_CALL WriteAppMemoryBlock(QvxHandle handle, uint32_t address,
                                                        uint16_t count, const uint8_t *data) {
    return block_request(handle, 0x82, address, count, data);
}

extern "C" QVX_API int32_t QVX_CALL WAWriteFlashBlock(QvxHandle handle, uint32_t address,
                                                      uint16_t count, const uint8_t *data) {
    return block_request(handle, 0x71, address, count, data);
}

extern "C" QVX_API int32_t QVX_CALL WDirectReadEEPROM(QvxHandle handle, uint16_t address,
                                                      uint16_t count) {
    return commands::send(handle, 0x05, uint8_t{0x04}, U16{address},
                          U16{at_most(count, memory::read_piece)});
}

extern "C" QVX_API int32_t QVX_CALL WDirectWriteEEPROM(QvxHandle handle, uint16_t address,
                                                       uint8_t count, const uint8_t *data) {
    // command, address (2), count (1), 0x00 leave 27 of the frame's 32 bytes for data.
    constexpr uint8_t eeprom_write_piece = 27;
    count = std::min(count, eeprom_write_piece);
    if (!data && count) {
        set_error(fid::WComWrite, err::null_pointer);
        return 0;
    }
    return commands::send(handle, 0x05, uint8_t{0x05}, U16{address}, count, uint8_t{0x00},
                          Raw{data, count});
}

extern "C" QVX_API int32_t QVX_CALL WGbsAlloc(QvxHandle handle, uint16_t size) {
    return commands::send(handle, 0x07, uint8_t{0x01}, U16{size});
}

extern "C" QVX_API int32_t QVX_CALL WGbsFree(QvxHandle handle, uint32_t address) {
    return commands::send(handle, 0x07, uint8_t{0x02}, U32{address});
}

extern "C" QVX_API int32_t QVX_CALL WGbsRedirect(QvxHandle handle, uint8_t a, uint8_t b) {
    return commands::send(handle, 0x07, uint8_t{0x28}, a, b);
}

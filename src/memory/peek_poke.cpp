// Peeks and pokes of single bytes, words and ranges of phone memory.
#include "commands/level1.h"
#include "memory/pieces.h"
#include "qvx/qvx.h"
#include "transport/errors.h"

namespace qvx::memory {
namespace {

// Reads `count` (1 or 2) bytes at address; the answer must carry exactly those bytes.
bool peek(QvxHandle handle, uint32_t address, uint16_t count, level1::Answer &answer) {
    return WReadMemory(handle, address, count) && level1::receive(handle, 0x02, 0x02, answer) &&
           answer.length == count + 1;
}

bool acknowledged(int32_t sent, QvxHandle handle, uint8_t command) {
    level1::Answer answer;
    return sent && level1::receive(handle, 0x02, command, answer);
}

} // namespace
} // namespace qvx::memory

using namespace qvx;
using namespace qvx::memory;

extern "C" QVX_API int32_t QVX_CALL WPeekByte(QvxHandle handle, uint32_t address, uint8_t *value) {
    if (!value) {
        set_error(fid::WPeekMemory, err::null_pointer);
        return 0;
    }
    level1::Answer answer;
    if (!peek(handle, address, 1, answer)) return 0;
    *value = answer.byte(1);
    return 1;
}

extern "C" QVX_API int32_t QVX_CALL WPeekWord(QvxHandle handle, uint32_t address, uint16_t *value) {
    if (!value) {
        set_error(fid::WPeekMemory, err::null_pointer);
        return 0;
    }
    level1::Answer answer;
    if (!peek(handle, address, 2, answer)) return 0;
    *value = answer.word(1);
    return 1;
}

extern "C" QVX_API int32_t QVX_CALL WPeekMemory(QvxHandle handle, uint32_t start, uint32_t end,
                                                uint8_t *buffer) {
    return memory::read_range(handle, fid::WPeekMemory, WReadMemory, 0x02, start, end, buffer);
}

extern "C" QVX_API int32_t QVX_CALL WPokeByte(QvxHandle handle, uint32_t address, uint8_t value) {
    return acknowledged(WAWriteMemoryByte(handle, address, value), handle, 0x30);
}

extern "C" QVX_API int32_t QVX_CALL WPokeWord(QvxHandle handle, uint32_t address, uint16_t value) {
    return acknowledged(WAWriteMemoryWord(handle, address, value), handle, 0x31);
}

extern "C" QVX_API int32_t QVX_CALL WPokeMemory(QvxHandle handle, uint32_t start, uint32_t end,
                                                const uint8_t *data) {
    return memory::write_range(handle, fid::WPokeMemory, WAWriteMemoryBlock, 0x01, start, end, data);
}

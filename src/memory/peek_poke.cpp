// Peeks and pokes of single bytes, words and ranges of phone memory.
#include "commands/level1.h"
#include "memory/pieces.h"
#include "qvx/qvx.h"
#include "transport/boundary.h"
#include "transport/errors.h"

namespace qvx::memory {
namespace {

namespace request = commands::request;

// Reads `count` (1 or 2) bytes at address; the answer must carry exactly those bytes.
bool peek(QvxHandle handle, uint32_t address, uint8_t count, level1::Answer &answer) {
    // Byte 0 of the answer echoes the command and the data follows it, so a byte peek accepts only
    // length 2 and a word peek only length 3.
    const level1::Row read{.request = request::read_memory,
                           .length = level1::exactly(static_cast<uint8_t>(count + 1))};
    // The argument is evaluated first, so the request is already out when exchange starts to wait,
    // and exchange learns from its result whether the send worked.
    return level1::exchange(handle, read, WReadMemory(handle, address, count), answer);
}

// A poke counts once the phone has acknowledged it.
constexpr level1::Row byte_written{.request = request::write_memory_byte};
constexpr level1::Row word_written{.request = request::write_memory_word};

} // namespace
} // namespace qvx::memory

using namespace qvx;
using namespace qvx::memory;

// The null check comes before the request, so a null pointer costs no traffic. It is stored under
// WPeekMemory's id, which the byte and word peeks share with the range read. On failure *value
// keeps what the caller had.
extern "C" QVX_API int32_t QVX_CALL WPeekByte(QvxHandle handle, uint32_t address, uint8_t *value) QVX_GUARD {
    if (!value) return fail(fid::WPeekMemory, err::null_pointer);
    level1::Answer answer;
    if (!peek(handle, address, 1, answer)) return 0;
    *value = answer.byte(1);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WPeekWord(QvxHandle handle, uint32_t address, uint16_t *value) QVX_GUARD {
    if (!value) return fail(fid::WPeekMemory, err::null_pointer);
    level1::Answer answer;
    // Both bytes come in one answer, so the word is never put together from two separate reads.
    if (!peek(handle, address, 2, answer)) return 0;
    *value = answer.word(1);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WPeekMemory(QvxHandle handle, uint32_t start, uint32_t end,
                                                uint8_t *buffer) QVX_GUARD {
    // The end address is exclusive: 0x100 to 0x140 reads 64 bytes.
    return memory::read_range(handle, fid::WPeekMemory, WReadMemory, request::read_memory, start, end, buffer);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WPokeByte(QvxHandle handle, uint32_t address, uint8_t value) QVX_GUARD {
    // A result of 1 needs both the send and the phone's answer, whereas WAWriteMemoryByte alone
    // reports only the send.
    return level1::exchange(handle, byte_written, WAWriteMemoryByte(handle, address, value)) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WPokeWord(QvxHandle handle, uint32_t address, uint16_t value) QVX_GUARD {
    return level1::exchange(handle, word_written, WAWriteMemoryWord(handle, address, value)) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WPokeMemory(QvxHandle handle, uint32_t start, uint32_t end,
                                                const uint8_t *data) QVX_GUARD {
    // The end is exclusive here too. Pieces acknowledged before a failure stay written in the
    // phone, so a result of 0 doesn't mean that memory is unchanged.
    return memory::write_range(handle, fid::WPokeMemory, WAWriteMemoryBlock, request::write_memory_block, start, end, data);
} QVX_GUARD_END

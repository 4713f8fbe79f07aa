// The send-only memory requests: one frame each, WComWrite's result, nothing awaited.
#include "commands/message.h"
#include "memory/pieces.h"
#include "qvx/qvx.h"
#include "transport/boundary.h"
#include "transport/errors.h"

#include <algorithm>

namespace qvx::memory {
using commands::Raw;
using commands::U16;
using commands::U32;
namespace request = commands::request;

namespace {

// The limit is applied silently: a count of 40 against a limit of 31 becomes 31, and the caller
// gets no error for the rest.
uint16_t at_most(uint16_t count, uint16_t limit) { return std::min(count, limit); }

// command, address (4), count (2), count data bytes.
int32_t block_request(QvxHandle handle, commands::Request request, uint32_t address,
                      uint16_t count, const uint8_t *data) {
    // Seven header bytes and 25 data bytes fill the 32-byte frame. A longer block is cut, not
    // split, so a caller with more data must advance in steps of at most 25, as write_range does.
    count = at_most(count, memory::write_piece);
    // Null data is accepted with a count of 0; the frame then carries the header alone.
    if (!data && count) return fail(fid::WComWrite, err::null_pointer);
    // The count field holds the reduced count, so it agrees with the number of data bytes that
    // follow.
    return commands::send(handle, request, U32{address}, U16{count}, Raw{data, count});
}

} // namespace
} // namespace qvx::memory

using namespace qvx;
using namespace qvx::memory;

// read_range takes this function as its send argument. Its pieces are at most 31 bytes, so the
// limit matters only to direct callers; they must collect the answer themselves.
extern "C" QVX_API int32_t QVX_CALL WReadMemory(QvxHandle handle, uint32_t address, uint16_t count) QVX_GUARD {
    return commands::send(handle, request::read_memory, U32{address},
                          U16{at_most(count, memory::read_piece)});
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WAWriteMemoryByte(QvxHandle handle, uint32_t address,
                                                      uint8_t value) QVX_GUARD {
    // The value goes as a single byte after the four address bytes, which makes a 6-byte frame.
    return commands::send(handle, request::write_memory_byte, U32{address}, value);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WAWriteMemoryWord(QvxHandle handle, uint32_t address,
                                                      uint16_t value) QVX_GUARD {
    // U16 gives the value its two-byte field, which makes a 7-byte frame.
    return commands::send(handle, request::write_memory_word, U32{address}, U16{value});
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WAWriteMemoryBlock(QvxHandle handle, uint32_t address,
                                                       uint16_t count, const uint8_t *data) QVX_GUARD {
    // write_range sends its pieces through this function and waits for each answer itself; a
    // direct caller gets only the send result.
    return block_request(handle, request::write_memory_block, address, count, data);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL ReadAppMemoryBlock(QvxHandle handle, uint32_t address,
                                                       uint16_t count) QVX_GUARD {
    // Same layout and 31-byte limit as WReadMemory; only the command differs, so an answer has to
    // be matched against read_app_memory.
    return commands::send(handle, request::read_app_memory, U32{address},
                          U16{at_most(count, memory::read_piece)});
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WriteAppMemoryBlock(QvxHandle handle, uint32_t address,
                                                        uint16_t count, const uint8_t *data) QVX_GUARD {
    // Shares the layout, the 25-byte limit and the null check with the other block writes through
    // block_request.
    return block_request(handle, request::write_app_memory, address, count, data);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WAWriteFlashBlock(QvxHandle handle, uint32_t address,
                                                      uint16_t count, const uint8_t *data) QVX_GUARD {
    // Flash data uses the same block layout too, and a result of 1 says nothing about whether the
    // phone has finished writing.
    return block_request(handle, request::write_flash_block, address, count, data);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WDirectReadEEPROM(QvxHandle handle, uint16_t address,
                                                      uint16_t count) QVX_GUARD {
    // The address field is two bytes here, not four, so the whole request is 5 bytes.
    return commands::send(handle, request::direct_read_eeprom, U16{address},
                          U16{at_most(count, memory::read_piece)});
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WDirectWriteEEPROM(QvxHandle handle, uint16_t address,
                                                       uint8_t count, const uint8_t *data) QVX_GUARD {
    // command, address (2), count (1), 0x00 leave 27 of the frame's 32 bytes for data.
    constexpr uint8_t eeprom_write_piece = 27;
    // A count of 40 sends 27 bytes and a count byte of 27. The limit has to come first, because
    // count is both the field sent and the length of the data.
    count = std::min(count, eeprom_write_piece);
    // As in block_request, null data passes only when there is nothing to copy.
    if (!data && count) return fail(fid::WComWrite, err::null_pointer);
    return commands::send(handle, request::direct_write_eeprom, U16{address}, count, uint8_t{0x00},
                          Raw{data, count});
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGbsAlloc(QvxHandle handle, uint16_t size) QVX_GUARD {
    // The result covers only the sending; the address of the memory obtained is not part of it and
    // has to come from the phone's answer.
    return commands::send(handle, request::allocate, U16{size});
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGbsFree(QvxHandle handle, uint32_t address) QVX_GUARD {
    // This doesn't wait for the phone to confirm the release. stage uses WGbsFreeMem instead,
    // because it needs a result for the free.
    return commands::send(handle, request::free_memory, U32{address});
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGbsRedirect(QvxHandle handle, uint8_t a, uint8_t b) QVX_GUARD {
    // Both values follow the command as single bytes, in parameter order.
    return commands::send(handle, request::redirect_allocation, a, b);
} QVX_GUARD_END

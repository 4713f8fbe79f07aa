// Exit codes: the result a production test leaves in the phone's EEFULL store, in the older
// block 5001 (text and code) or the newer record 5335 and list 5336 beside the older list 5004.
#include "qvx/qvx.h"
#include "stores/block_service.h"
#include "transport/boundary.h"

#include <algorithm>
#include <cstring>

namespace qvx::info {
namespace {

constexpr uint16_t exit_code_block = 5001;
constexpr uint16_t exit_list_block = 5004;
constexpr uint16_t exit_record_block = 5335;
constexpr uint16_t new_exit_list_block = 5336;

constexpr size_t exit_code_capacity = 32;
constexpr size_t exit_text_length = 10;
constexpr size_t exit_code_bytes = exit_text_length + 4;
constexpr size_t newer_block_capacity = 1000;
constexpr size_t exit_record_size = 124;
constexpr size_t entry_size = 22;
// Entries whole inside the list buffer.
constexpr size_t most_entries = newer_block_capacity / entry_size;

bool highest_id_reaches(QvxHandle handle, uint16_t id) {
    uint16_t highest = 0;
    return WGiveEefullMaxBlockId(handle, &highest) && highest >= id;
}

// Reads one of the newer blocks into a buffer of 0xFF: a short block reads as erased beyond
// its end.
bool read_newer_block(QvxHandle handle, uint16_t id, uint8_t (&buffer)[newer_block_capacity]) {
    std::memset(buffer, 0xFF, sizeof buffer);
    return highest_id_reaches(handle, id) &&
           stores::read_block(handle, stores::Store::eefull, id, buffer, sizeof buffer, nullptr, nullptr);
}

bool ends_list(const uint8_t *entry) { return entry[2] == 0xFF && entry[3] == 0xFF; }

// Re-creates a block empty with its present size and version, when the store reaches it.
bool clear_block(QvxHandle handle, uint16_t highest, uint16_t id) {
    uint16_t size = 0;
    uint8_t version = 0;
    return highest >= id && WGiveEefullBlockVersionAndSize(handle, id, &size, &version) &&
           WGenerateEmptyEefullBlock(handle, id, size, version);
}

// One routine for both pairs: the newer block, then the older one.
int32_t clear_pair(QvxHandle handle, uint16_t newer, uint16_t older) {
    uint16_t highest = 0;
    if (!WGiveEefullMaxBlockId(handle, &highest)) return 0;
    const bool newer_cleared = clear_block(handle, highest, newer);
    const bool older_cleared = clear_block(handle, highest, older);
    return newer_cleared || older_cleared ? 1 : 0;
}

} // namespace
} // namespace qvx::info

using namespace qvx;
using namespace qvx::info;

extern "C" QVX_API int32_t QVX_CALL WGetExitCode(QvxHandle handle, uint32_t *code, char *text) QVX_GUARD {
    if (!code || !text) return 0;
    uint8_t block[exit_code_capacity];
    uint16_t size = 0;
    if (stores::read_block(handle, stores::Store::eefull, exit_code_block, block, sizeof block, &size, nullptr) &&
        size >= exit_code_bytes) {
        std::memcpy(text, block, exit_text_length);
        text[exit_text_length] = '\0';
        *code = WGetLong(block + exit_text_length);
        return 1;
    }
    std::memset(text, 0xFF, exit_text_length);
    text[exit_text_length] = '\0';
    *code = 0xFFFFFFFF;
    return 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WDeleteExitCode(QvxHandle handle) QVX_GUARD {
    return WDeleteEefullDataBlock(handle, exit_code_block);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WDeleteExitCode_N83ff(QvxHandle handle) QVX_GUARD {
    return clear_pair(handle, exit_record_block, exit_code_block);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WDeleteExitList_N83ff(QvxHandle handle) QVX_GUARD {
    return clear_pair(handle, new_exit_list_block, exit_list_block);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGetExitCode_N83ff(QvxHandle handle, uint8_t *record) QVX_GUARD {
    if (!record) return 0;
    uint8_t block[newer_block_capacity];
    if (!read_newer_block(handle, exit_record_block, block)) return 0;
    std::memcpy(record, block, exit_record_size);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGetExitList_N83ff(QvxHandle handle, uint8_t *list, uint32_t capacity,
                                                      uint32_t *count) QVX_GUARD {
    if (!list || !count) return 0;
    uint8_t block[newer_block_capacity];
    if (!read_newer_block(handle, new_exit_list_block, block)) return 0;
    uint32_t copied = 0;
    if (!ends_list(block)) {
        const size_t limit = std::min<size_t>(capacity, most_entries);
        while (copied < limit) {
            const uint8_t *entry = block + entry_size * copied;
            // Byte 0 of each list entry is the caller's.
            std::memcpy(list + entry_size * copied + 1, entry + 1, entry_size - 1);
            ++copied;
            if (copied < most_entries && ends_list(entry + entry_size)) break;
        }
    }
    *count = copied;
    return 1;
} QVX_GUARD_END

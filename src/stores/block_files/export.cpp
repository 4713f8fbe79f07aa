// Backup: every readable block of a store, from the store's first identifier up to its
// highest, appended to a block text file.
#include "stores/block_files/store_table.h"
#include "stores/block_files/writer.h"
#include "transport/boundary.h"

#include <cstdio>
#include <new>
#include <vector>

namespace qvx::stores::block_files {
namespace {

// Block sizes are 16-bit: a buffer this large takes any block the phone can hold, so no
// readable block is left out of the backup.
constexpr size_t read_capacity = 65535;

int32_t export_store(QvxHandle handle, std::FILE *file, QvxProgress progress,
                     const StoreFunctions &store) {
    if (!file) return 0;
    uint16_t highest = 0;
    if (!store.highest_id(handle, &highest)) return 0;
    if (highest < store.first_id) return 0;
    std::vector<uint8_t> buffer;
    try {
        buffer.resize(read_capacity);
    } catch (const std::bad_alloc &) {
        return 0;
    }
    bool every_block_read = true;
    // 32 bits, so that a highest identifier of 0xFFFF ends the loop.
    for (uint32_t id = store.first_id; id <= highest; ++id) {
        const auto block = static_cast<uint16_t>(id);
        uint16_t size = 0;
        uint8_t version = 0;
        if (!stores::read_block(handle, store.store, block, buffer.data(), buffer.size(), &size,
                                &version)) {
            // A block the phone does not have is no loss; one it would not give (no answer,
            // a garbled one, in use) is missing from the backup, and the caller must know.
            if (stores::store_error() != stores::ee_err::no_such_block) every_block_read = false;
            continue;
        }
        // A backup the file did not take is no backup: say so rather than go on.
        if (!write_block(file, block, size, version, buffer.data())) return 0;
        if (progress) progress(store.first_id, highest, block);
    }
    const bool file_ok = std::fflush(file) == 0 && !std::ferror(file);
    return every_block_read && file_ok ? 1 : 0;
}

} // namespace
} // namespace qvx::stores::block_files

using namespace qvx::stores::block_files;

extern "C" QVX_API int32_t QVX_CALL WComWriteUsedBlocksFromEeliteToFile(QvxHandle handle,
                                                                        FILE *file,
                                                                        QvxProgress progress) QVX_GUARD {
    return export_store(handle, file, progress, eelite);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WComWriteUsedBlocksFromEefullToFile(QvxHandle handle,
                                                                        FILE *file,
                                                                        QvxProgress progress) QVX_GUARD {
    return export_store(handle, file, progress, eefull);
} QVX_GUARD_END

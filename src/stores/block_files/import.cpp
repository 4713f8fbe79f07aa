// Restore: a block text file parsed whole, then its blocks written into a store in file
// order, with retries and a reconnection after failed writes.
#include "stores/block_files/reader.h"
#include "stores/block_files/store_table.h"
#include "transport/boundary.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <mutex>
#include <vector>

namespace qvx::stores::block_files {
namespace {

// Attempts per block: the first and three retries.
constexpr int max_retries = 3;

// The reader is process-wide: one file is parsed at a time, whichever port it is for. The
// writes to the phone that follow run beside other ports' imports.
std::mutex &one_parse_at_a_time() {
    static std::mutex m;
    return m;
}

int32_t import_store(QvxHandle handle, std::FILE *file, QvxProgress progress,
                     const StoreFunctions &store) {
    BlockFile parsed;
    bool ok = false;
    try {
        const std::lock_guard parsing(one_parse_at_a_time());
        ok = read_block_file(file, parsed);
    } catch (const std::exception &) {
        ok = false; // nothing is written from a file that was not read whole
    }
    if (!ok) {
        std::fputs("couldnt parse file \n", stdout);
        return 0;
    }
    uint16_t lowest = 0xFFFF, highest = 0;
    for (const Block &b : parsed.blocks) {
        lowest = std::min(lowest, b.id);
        highest = std::max(highest, b.id);
    }

    // The retry count is not reset by a block the phone does not have (store-error 2), so
    // the block after it gets only the attempts left over.
    int retries = 0;
    bool all_written = true;
    // One block at a time is made whole (its 0xFF fill) for the phone, in one buffer.
    std::vector<uint8_t> image;
    for (const Block &b : parsed.blocks) {
        static const uint8_t no_content = 0;
        b.content_into(image);
        const uint8_t *content = image.empty() ? &no_content : image.data();
        for (;;) {
            if (store.write_block(handle, b.id, b.size, b.version, content)) {
                retries = 0;
                if (progress) progress(lowest, highest, b.id);
                break;
            }
            if (stores::store_error() == stores::ee_err::no_such_block) break;
            WSetQVXMode(handle);
            if (WPingMobile(handle) != 1) return 0; // the phone is gone: blocks after stay as they were
            if (retries == max_retries) {
                // Given up on this block; the rest still go in, but the restore is not whole.
                retries = 0;
                all_written = false;
                break;
            }
            ++retries;
        }
    }
    return all_written ? 1 : 0;
}

} // namespace
} // namespace qvx::stores::block_files

using namespace qvx::stores::block_files;

extern "C" QVX_API int32_t QVX_CALL WComWriteFromFileToEelite(QvxHandle handle, FILE *file,
                                                              QvxProgress progress) QVX_GUARD {
    return import_store(handle, file, progress, eelite);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WComWriteFromFileToEefull(QvxHandle handle, FILE *file,
                                                              QvxProgress progress) QVX_GUARD {
    return import_store(handle, file, progress, eefull);
} QVX_GUARD_END

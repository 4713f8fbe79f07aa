/*
 * Runs one staged download and turns the first step that failed into the caller's own error code.
 */
#include "memory/staging.h"

#include "commands/level1.h"
#include "transport/errors.h"

namespace qvx::memory {

bool stage(QvxHandle handle, const uint8_t *bytes, uint16_t size,
           const std::function<int32_t(uint32_t address)> &send, const Staging &staging) {
    uint32_t address = 0;
    if (!WGbsAllocMem(handle, size, &address)) return fail(staging.function_id, staging.allocation_failed);
    const level1::Row echo{.request = staging.request};
    // The && stops at the first failure: after a failed poke the command is never sent, so the
    // phone isn't pointed at incomplete data.
    const bool downloaded = WPokeMemory(handle, address, address + size, bytes) &&
                            level1::exchange(handle, echo, send(address));
    // Freed before the outcome is examined, so a failed download releases its memory too.
    const bool freed = WGbsFreeMem(handle, address) != 0;
    if (!downloaded) return fail(staging.function_id, staging.download_failed);
    if (staging.free_failed && !freed) return fail(staging.function_id, *staging.free_failed);
    return true;
}

} // namespace qvx::memory

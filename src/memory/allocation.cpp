// Memory allocation in the phone: the allocation service of frame type 0x07.
#include "commands/level1.h"
#include "platform/platform.h"
#include "qvx/qvx.h"

namespace qvx::memory {
namespace {
constexpr uint32_t allocation_timeout_ms = 1000;
constexpr uint32_t pause_before_free_ms = 100;
} // namespace
} // namespace qvx::memory

using namespace qvx;
using namespace qvx::memory;

extern "C" QVX_API int32_t QVX_CALL WGbsAllocMem(QvxHandle handle, uint16_t size, uint32_t *address) {
    // Without a place for the address a block would be allocated that nobody can free.
    if (!address) return 0;
    uint32_t saved_timeout = 0;
    if (!WComGetTimeOut(handle, &saved_timeout)) return 0;
    if (!WComSetTimeOut(handle, allocation_timeout_ms)) return 0;

    level1::Answer answer;
    const bool answered = WGbsAlloc(handle, size) && level1::receive(handle, 0x07, 0x01, answer);
    uint32_t allocated = 0;
    if (answered) {
        // A short answer names no block; taking its stale bytes as an address would hand
        // the caller memory nobody allocated.
        allocated = answer.length >= 5 ? answer.dword(1) : 0;
        *address = allocated;
    }
    // A failed restore fails the call: the caller's port would be left on our time-out.
    const bool restored = WComSetTimeOut(handle, saved_timeout) != 0;
    return answered && allocated != 0 && restored ? 1 : 0;
}

extern "C" QVX_API int32_t QVX_CALL WGbsFreeMem(QvxHandle handle, uint32_t address) {
    platform::sleep_ms(handle, pause_before_free_ms);
    if (!WGbsFree(handle, address)) return 0;
    // The phone's acknowledgement is awaited but not required.
    level1::Answer answer;
    level1::receive(handle, 0x07, 0x02, answer);
    return 1;
}

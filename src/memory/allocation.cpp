// Memory allocation in the phone: the allocation service of frame type 0x07.
#include "commands/level1.h"
#include "platform/platform.h"
#include "qvx/qvx.h"
#include "transport/boundary.h"
#include "transport/serial_port.h"

namespace qvx::memory {
namespace {
constexpr uint32_t allocation_timeout_ms = 1000;
constexpr uint32_t pause_before_free_ms = 100;

constexpr level1::Row allocated_block{.request = commands::request::allocate};
// The phone's acknowledgement of a free is awaited but not required.
constexpr level1::Row freed{.request = commands::request::free_memory};
} // namespace
} // namespace qvx::memory

using namespace qvx;
using namespace qvx::memory;

extern "C" QVX_API int32_t QVX_CALL WGbsAllocMem(QvxHandle handle, uint16_t size, uint32_t *address) QVX_GUARD {
    // Without a place for the address a block would be allocated that nobody can free.
    if (!address) return 0;
    // The allocation's own time-out is in force before the request goes out.
    transport::ScopedTimeout allocation_wait(handle, allocation_timeout_ms);
    if (!allocation_wait.applied()) return 0;

    level1::Answer answer;
    const bool answered = level1::exchange(handle, allocated_block, WGbsAlloc(handle, size), answer);
    uint32_t allocated = 0;
    if (answered) {
        // A short answer names no block; taking its stale bytes as an address would hand
        // the caller memory nobody allocated.
        allocated = answer.length >= 5 ? answer.dword(1) : 0;
        *address = allocated;
    }
    // A failed restore fails the call: the caller's port would be left on our time-out.
    const bool restored = allocation_wait.restore();
    return answered && allocated != 0 && restored ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGbsFreeMem(QvxHandle handle, uint32_t address) QVX_GUARD {
    platform::sleep_ms(handle, pause_before_free_ms);
    const int32_t sent = WGbsFree(handle, address);
    level1::exchange(handle, freed, sent);
    return sent ? 1 : 0;
} QVX_GUARD_END

// The boot-ROM dialogue: waking the ROM over the ignition line and handing it the boot
// block that starts the phone's software in the mode its parameters select.
#include "connection/boot_block.h"
#include "core/reset.h"
#include "platform/platform.h"
#include "qvx/qvx.h"
#include "transport/boundary.h"

#include <array>
#include <mutex>
#include <new>
#include <vector>

namespace qvx::connection {
namespace {

constexpr uint8_t wake_up_byte = 0x55;
constexpr uint8_t wake_up_answer = 0xA0;
constexpr uint8_t boot_block_ack = 0xA5;
constexpr int trigger_passes = 2;
constexpr int triggers_per_pass = 8;
constexpr uint32_t after_ignition_ms = 55;
constexpr uint32_t trigger_answer_ms = 45;
constexpr uint32_t between_passes_ms = 550;
constexpr int ack_waits = 3;
constexpr uint32_t ack_wait_ms = 20;


// Process-wide and patched in place by WBoot: after a call its parameter bytes hold that
// call's values, as callers of the original library may observe.
std::array<uint8_t, 104> g_boot_block = pristine_boot_block();
std::mutex g_boot_block_mutex;
const ResetHook reset_boot_block([] { g_boot_block = pristine_boot_block(); });

} // namespace
} // namespace qvx::connection

using namespace qvx;
using namespace qvx::connection;

extern "C" QVX_API int32_t QVX_CALL WSendTriggerAndWaitForAck(QvxHandle handle) QVX_GUARD {
    for (int pass = 0; pass < trigger_passes; ++pass) {
        if (!WSetIgnition(handle)) {
            WResetIgnition(handle);
            return 0;
        }
        platform::sleep_ms(handle, after_ignition_ms);
        for (int attempt = 0; attempt < triggers_per_pass; ++attempt) {
            if (!WComPut(handle, wake_up_byte)) {
                WResetIgnition(handle);
                return 0;
            }
            uint8_t answer = 0;
            if (WComGetWithTimeOut(handle, &answer, trigger_answer_ms)) {
                if (answer == wake_up_answer) return WResetIgnition(handle) ? 1 : 0;
                // Something else (noise, a ROM still busy): let it finish before asking again.
                platform::sleep_ms(handle, trigger_answer_ms);
            }
            platform::clear_errors(handle);
        }
        if (!WResetIgnition(handle)) return 0;
        if (pass + 1 < trigger_passes) platform::sleep_ms(handle, between_passes_ms);
    }
    return 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WBoot(QvxHandle handle, uint8_t a, uint8_t b, uint8_t c) QVX_GUARD {
    // The block is the process's; what goes out is this call's copy of it, so that phones
    // booted on several threads at once each get their own parameters.
    decltype(g_boot_block) block{};
    {
        const std::lock_guard lock(g_boot_block_mutex);
        g_boot_block[offset_a] = a;
        g_boot_block[offset_a_copy] = a;
        g_boot_block[offset_b] = b;
        g_boot_block[offset_c] = c;
        block = g_boot_block;
    }
    return WSendBootBlock(handle, static_cast<uint8_t>(block.size()), block.data());
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WSendBootBlock(QvxHandle handle, uint8_t length,
                                                   const uint8_t *block) QVX_GUARD {
    if (!block && length > 0) return 0;
    // Work on a copy, so that a caller's buffer may change while the bytes go out.
    std::vector<uint8_t> copy;
    try {
        copy.assign(block, block + length);
    } catch (const std::bad_alloc &) {
        platform::notice(nullptr, nullptr, "GlobalAlloc failed!");
        return 0;
    }
    if (!WComPut(handle, length)) return 0;
    uint8_t check = 0;
    for (uint8_t byte : copy) {
        if (!WComPut(handle, byte)) return 0;
        check = static_cast<uint8_t>(check ^ byte);
    }
    if (!WComPut(handle, check)) return 0;
    for (int wait = 0; wait < ack_waits; ++wait) {
        uint8_t answer = 0;
        if (WComGetWithTimeOut(handle, &answer, ack_wait_ms) && answer == boot_block_ack) return 1;
    }
    return 0;
} QVX_GUARD_END

// The boot route into service mode: from a phone that is not running, through its boot ROM,
// to service software that answers pings and runs the DSP program.
#include "commands/level1.h"
#include "commands/message.h"
#include "connection/boot_route.h"
#include "platform/platform.h"
#include "qvx/qvx.h"
#include "transport/boundary.h"
#include "transport/errors.h"

namespace qvx::connection {
namespace {

constexpr uint8_t parity_none = 0, parity_even = 2;
constexpr int ping_rounds = 10;
constexpr uint32_t after_boot_block_ms = 100;
constexpr uint32_t first_byte_ms = 2000;
constexpr level1::Row restarted{.request = commands::request::restart_smi};

struct Entry {
    uint16_t function_id;
    BootParameters parameters;
    uint32_t first_byte_wait_ms; // before draining; 0: none
    int drain_limit;
    int dsp_tries;
};
constexpr Entry service_mode{fid::WInitServiceMode, {7, 128, 1}, 0, 16, 2};
constexpr Entry tdma_service_mode{fid::WInitTdmaServiceMode, {7, 129, 1}, first_byte_ms, 32, 1};
// The co-processor entry reports under the TDMA entry's identifier.
constexpr Entry co_processor_mode{fid::WInitTdmaServiceMode, {11, 128, 1}, first_byte_ms, 32, 1};
constexpr Entry restarted_service{fid::WInitServiceMode, {}, 0, 16, 1};

// Whatever the starting software says before it is asked, up to `limit` bytes.
void drain(QvxHandle handle, int limit) {
    for (int i = 0; i < limit; ++i) {
        uint8_t byte = 0;
        if (!WComGet(handle, &byte)) return;
    }
}

bool ping_until_answered(QvxHandle handle) {
    for (int round = 0; round < ping_rounds; ++round)
        if (WPingMobile(handle)) return true;
    return false;
}

bool boot_dsp(QvxHandle handle, int tries) {
    for (int i = 0; i < tries; ++i)
        if (WBootDSP(handle, DSP_VP0_Len & 0xFFFFu, DSP_VP0_Prog)) return true;
    return false;
}

// The pings and the DSP program once the software runs (or, with flush, only the drain).
int32_t finish(QvxHandle handle, const Entry &entry, int32_t flush, uint16_t delay_ms) {
    if (flush) {
        if (entry.first_byte_wait_ms) {
            uint8_t byte = 0;
            WComGetWithTimeOut(handle, &byte, entry.first_byte_wait_ms);
        }
        drain(handle, entry.drain_limit);
        return 1;
    }
    if (delay_ms) platform::sleep_ms(handle, delay_ms);
    // A failed ping loop leaves the ping's own error in the word.
    if (!ping_until_answered(handle)) return 0;
    if (!boot_dsp(handle, entry.dsp_tries)) return fail(entry.function_id, err::boot_dsp_failed);
    return 1;
}

int32_t enter_from_boot_rom(QvxHandle handle, const Entry &entry, int32_t flush,
                            uint16_t delay_ms) {
    if (!start_from_boot_rom(handle, entry.function_id, entry.parameters)) return 0;
    return finish(handle, entry, flush, delay_ms);
}

} // namespace
} // namespace qvx::connection

using namespace qvx;
using namespace qvx::connection;

extern "C" QVX_API int32_t QVX_CALL WInitServiceMode(QvxHandle handle, int32_t flush,
                                                     uint16_t delay_ms) QVX_GUARD {
    return enter_from_boot_rom(handle, service_mode, flush, delay_ms);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WInitTdmaServiceMode(QvxHandle handle, int32_t flush,
                                                         uint16_t delay_ms) QVX_GUARD {
    return enter_from_boot_rom(handle, tdma_service_mode, flush, delay_ms);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WInitCoProcessorMode(QvxHandle handle, int32_t flush,
                                                         uint16_t delay_ms) QVX_GUARD {
    return enter_from_boot_rom(handle, co_processor_mode, flush, delay_ms);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WInitServiceModeFast(QvxHandle handle, int32_t flush,
                                                         uint16_t delay_ms) QVX_GUARD {
    // The line stays at its speed; only the parity changes, so only the parity goes back.
    if (!WComParity(handle, parity_even)) return 0;
    if (!WSendTriggerAndWaitForAck(handle)) {
        WComParity(handle, parity_none);
        return fail(fid::WInitServiceMode, err::start_communication_failed);
    }
    const BootParameters p = service_mode.parameters;
    if (!WBoot(handle, p.a, p.b, p.c)) {
        WComParity(handle, parity_none);
        return fail(fid::WInitServiceMode, err::boot_string_failed);
    }
    if (!WComParity(handle, parity_none)) return fail(fid::WInitServiceMode, err::configure_failed);
    platform::sleep_ms(handle, after_boot_block_ms);
    if (!ping_until_answered(handle)) return fail(fid::WInitServiceMode, err::ping_failed);
    return finish(handle, service_mode, flush, delay_ms);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WRestartSMI(QvxHandle handle, int32_t flush,
                                                uint16_t delay_ms) QVX_GUARD {
    const int32_t sent = commands::send(handle, commands::request::restart_smi);
    if (!level1::exchange(handle, restarted, sent)) return 0;
    return finish(handle, restarted_service, flush, delay_ms);
} QVX_GUARD_END

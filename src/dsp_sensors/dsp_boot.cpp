// Booting a DSP program: the image is staged in phone memory, the phone's loader takes it
// from there on the boot command, and the program is started with a DSP command.
#include "commands/level1.h"
#include "commands/message.h"
#include "qvx/qvx.h"
#include "transport/boundary.h"
#include "transport/errors.h"

namespace qvx::dsp_sensors {
namespace {

// The loader's answer once it has taken the program.
constexpr level1::Row loaded{.request = commands::request::boot_dsp};
// The DSP command that starts the program the loader holds.
constexpr uint16_t start_code = 0x000B;
constexpr uint16_t start_argument = 0x0001;

} // namespace
} // namespace qvx::dsp_sensors

using namespace qvx;
using namespace qvx::dsp_sensors;

extern "C" QVX_API int32_t QVX_CALL WBootCommandDSP(QvxHandle handle, uint32_t address) QVX_GUARD {
    return commands::send(handle, commands::request::boot_dsp, commands::U32{address});
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WBootDSP(QvxHandle handle, uint32_t length,
                                             const uint8_t *image) QVX_GUARD {
    // The allocation service sizes in 16 bits: a longer image could only be cut short.
    if (length > 0xFFFF) return fail(fid::WBootDSP, err::alloc_in_mobile_failed);
    if (!image) return fail(fid::WBootDSP, err::boot_dsp_failed);
    const auto size = static_cast<uint16_t>(length);
    uint32_t address = 0;
    if (!WGbsAllocMem(handle, size, &address)) {
        return fail(fid::WBootDSP, err::alloc_in_mobile_failed);
    }
    const bool booted = WPokeMemory(handle, address, address + size, image) &&
                        level1::exchange(handle, loaded, WBootCommandDSP(handle, address));
    // The loader has copied the program by the time it answers, so the staging memory goes
    // back to the phone before the program starts, and on every failure.
    const bool freed = WGbsFreeMem(handle, address) != 0;
    if (!booted) return fail(fid::WBootDSP, err::boot_dsp_failed);
    if (!freed) return fail(fid::WBootDSP, err::free_failed);
    const uint16_t start[] = {start_code, start_argument};
    if (!WCommandDSP(handle, 2, start)) return fail(fid::WBootDSP, err::dsp_command_failed);
    return 1;
} QVX_GUARD_END

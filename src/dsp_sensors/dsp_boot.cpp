// Booting a DSP program: the image is staged in phone memory, the phone's loader takes it
// from there on the boot command, and the program is started with a DSP command.
#include "core/bytes.h"
#include "qvx/qvx.h"
#include "transport/errors.h"

namespace qvx::dsp {
namespace {

constexpr uint8_t service_type = 0x05;
constexpr uint8_t boot_command = 0x13;

} // namespace
} // namespace qvx::dsp

using namespace qvx;
using namespace qvx::dsp;

extern "C" QVX_API int32_t QVX_CALL WBootCommandDSP(QvxHandle handle, uint32_t address) {
    uint8_t data[5] = {boot_command};
    put_u32(data + 1, address);
    return WComWrite(handle, service_type, sizeof data, data);
}

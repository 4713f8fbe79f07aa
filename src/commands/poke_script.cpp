#include "commands/poke_script.h"

#include "commands/level1.h"
#include "transport/errors.h"

namespace qvx::commands {

namespace {
constexpr uint8_t memory_and_system = 0x02;

bool well_formed(const uint8_t *script, size_t length) {
    return script && length >= 3 && length <= QVX_FRAME_DATA_SIZE &&
           script[0] == poke_script_command && script[length - 2] == 0xDB && script[length - 1] == 0x00;
}
} // namespace

int32_t send_poke_script(QvxHandle handle, const uint8_t *script, size_t length) {
    if (!well_formed(script, length)) {
        if (length > QVX_FRAME_DATA_SIZE) set_error(fid::WComWrite, err::length_overflow);
        return 0;
    }
    return WComWrite(handle, memory_and_system, static_cast<uint8_t>(length), script);
}

int32_t run_poke_script(QvxHandle handle, const uint8_t *script, size_t length) {
    if (!send_poke_script(handle, script, length)) return 0;
    level1::Answer answer;
    return level1::receive(handle, memory_and_system, poke_script_command, answer) ? 1 : 0;
}

} // namespace qvx::commands

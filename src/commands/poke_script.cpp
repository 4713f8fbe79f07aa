/*
 * Checks a script's outline, writes it as one frame and can await the acknowledgement.
 */
#include "commands/poke_script.h"

#include "commands/level1.h"
#include "transport/errors.h"

namespace qvx::commands {

namespace {
constexpr level1::Row acknowledged{.request = request::poke_script};

// Null and length are tested first because the tail is read at length - 2; 75 DB 00 is the
// shortest script accepted.
bool well_formed(const uint8_t *script, size_t length) {
    return script && length >= 3 && length <= QVX_FRAME_DATA_SIZE &&
           script[0] == request::poke_script.command && script[length - 2] == 0xDB && script[length - 1] == 0x00;
}
} // namespace

int32_t send_poke_script(QvxHandle handle, const uint8_t *script, size_t length) {
    if (!well_formed(script, length)) {
        // Only excess length records an error here; other malformed scripts just return 0.
        if (length > QVX_FRAME_DATA_SIZE) set_error(fid::WComWrite, err::length_overflow);
        return 0;
    }
    return WComWrite(handle, request::poke_script.type, static_cast<uint8_t>(length), script);
}

int32_t run_poke_script(QvxHandle handle, const uint8_t *script, size_t length) {
    // The write runs first, and exchange is handed its result.
    return level1::exchange(handle, acknowledged, send_poke_script(handle, script, length)) ? 1 : 0;
}

} // namespace qvx::commands

// Poke scripts: type-0x02 frames whose data (command 0x75, a byte sequence the phone's
// processor runs, then DB 00) the phone executes and acknowledges with 0x75. Callers pass
// the bytes exactly as they are listed, 0x75 first; this helper gives them no meaning.
#pragma once

#include "commands/protocol.h"
#include "qvx/qvx.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace qvx::commands {

// Writes the script as one frame; WComWrite's result. A script that does not start with
// 0x75 and end in DB 00, or that is longer than a frame, is a caller's bug: nothing is sent.
int32_t send_poke_script(QvxHandle handle, const uint8_t *script, size_t length);
// Writes it and waits for the acknowledgement; 1 when it came (0 when not sent).
int32_t run_poke_script(QvxHandle handle, const uint8_t *script, size_t length);

inline int32_t run_poke_script(QvxHandle handle, std::initializer_list<uint8_t> script) {
    return run_poke_script(handle, script.begin(), script.size());
}

} // namespace qvx::commands

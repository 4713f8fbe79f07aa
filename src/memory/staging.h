// Data too long for one frame goes to the phone through its memory: allocate, poke, send the
// service command that carries the address, wait for its echo, free. The ramp downloads and
// the timing scenario all run this one sequence.
#pragma once

#include "commands/protocol.h"
#include "qvx/qvx.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace qvx::memory {

struct Staging {
    commands::Request request; // the command that carries the address, and its echo
    uint16_t function_id;
    uint16_t allocation_failed; // stored when no memory could be had (nothing else was sent)
    uint16_t download_failed;   // stored when the poke, the command or its echo failed
    // Stored when only the free failed; without it the free's result is not looked at.
    std::optional<uint16_t> free_failed;
};

// Sends the request through `send` (its wrapper, given the address) and waits for the echo
// under the port's time-out. Memory obtained is freed on every path, and the pair is stored
// after the free, so that it stays whatever the free left in the error word.
bool stage(QvxHandle handle, const uint8_t *bytes, uint16_t size,
           const std::function<int32_t(uint32_t address)> &send, const Staging &staging);

} // namespace qvx::memory

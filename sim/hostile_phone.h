// The phone turned hostile: every request, whatever its frame type and command byte, is
// answered with frames cut from a script of arbitrary bytes (a fuzzer's input). It models no
// peer; it is there to show that no answer can crash the library or make it write past a
// caller's buffer. When the script runs out the phone falls silent.
//
// Per request the script gives one control byte: bits 0-1 the number of frames (0-3), bit 2
// a burst of raw bytes first (a length byte, then the bytes), bit 3 the simulated phone's own
// answer before the frames (so that a script can be a well-behaved phone that turns hostile
// at one answer). Per frame one shape byte: bit 0
// answers with the request's type (else a type byte follows), bit 1 keeps the length within a
// frame's 32 bytes (else any length byte, even one no frame can have), bit 2 echoes the
// request's command byte, bit 3 echoes the request's argument bytes after it, bit 4 sends the
// frame with a broken check byte; then the length byte and the data bytes the echoes leave.
#pragma once

#include "sim/phone.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvx::sim {

void turn_hostile(Phone &phone, std::vector<uint8_t> script);

} // namespace qvx::sim

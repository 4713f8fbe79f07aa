// Ranges of phone memory moved piece by piece, one request and one answer per piece. The
// pieces fill a frame exactly: a read answer carries the echoed command and 31 bytes, a
// write request its 7 header bytes and 25 bytes.
#pragma once

#include "commands/protocol.h"
#include "qvx/qvx.h"

#include <cstdint>

namespace qvx::memory {

constexpr uint16_t read_piece = 31;
constexpr uint16_t write_piece = 25;

using ReadRequest = int32_t(QVX_CALL *)(QvxHandle, uint32_t address, uint16_t count);
using WriteRequest = int32_t(QVX_CALL *)(QvxHandle, uint32_t address, uint16_t count,
                                         const uint8_t *data);

// `send` writes one piece's request; the answer is a frame of `request` holding the bytes
// read (length piece + 1). An empty range stores (function_id, 14); a failing piece returns
// false at once with the earlier pieces already in the buffer and no error of its own.
bool read_range(QvxHandle handle, uint16_t function_id, ReadRequest send,
                commands::Request request, uint32_t start, uint32_t end, uint8_t *buffer);
// Each piece's answer is a frame of `request`; its length is not looked at.
bool write_range(QvxHandle handle, uint16_t function_id, WriteRequest send,
                 commands::Request request, uint32_t start, uint32_t end, const uint8_t *data);

} // namespace qvx::memory

// The one form of a send-only wrapper, shared by every catalog file: one row per export, its
// body the message field by field (bytes as given, U16/U32 little-endian, Raw runs copied),
// its result WComWrite's. No row reads from the line or stores an error of its own.
//
//     QVX_COMMAND(WSetContrast, (QvxHandle h, uint8_t value), send(h, request::display_contrast, value))
#pragma once

#include "commands/message.h"
#include "commands/protocol.h"
#include "qvx/qvx.h"
#include "transport/boundary.h"

#include <cstdint>

namespace qvx::commands::catalog {

// Several service commands end in this constant byte.
constexpr uint8_t tail = 0x01;

// A literal field byte.
constexpr uint8_t byte(int value) { return static_cast<uint8_t>(value); }

} // namespace qvx::commands::catalog

#define QVX_COMMAND(name, params, body)                                                            \
    extern "C" QVX_API int32_t QVX_CALL name params QVX_GUARD {                                    \
        using namespace qvx::commands;                                                             \
        using namespace qvx::commands::catalog;                                                    \
        return body;                                                                               \
    }                                                                                              \
    QVX_GUARD_END

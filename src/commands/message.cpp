#include "commands/message.h"

#include "transport/errors.h"

namespace qvx::commands {

int32_t send(QvxHandle handle, uint8_t type, const Message &message) {
    if (message.overflow()) {
        // The frame layer's own refusal of an oversized message.
        return fail(fid::WComWrite, err::length_overflow);
    }
    return WComWrite(handle, type, message.length(), message.data());
}

} // namespace qvx::commands

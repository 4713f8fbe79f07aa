// The AT route into QVX: asking the phone's running software, in plain AT commands, to
// switch its serial channel to the QVX protocol.
#include "platform/platform.h"
#include "qvx/qvx.h"
#include "transport/boundary.h"

#include <cstring>

namespace qvx::connection {
namespace {

constexpr uint32_t ladder[] = {19200, 115200, 57600, 38400};
constexpr uint32_t fallback_baud = 19200;
constexpr uint32_t reply_wait_ms = 500;
constexpr uint32_t fast_reply_wait_ms = 100;
constexpr int fast_attempts = 4;
constexpr uint8_t reply_size = 20;

const char switch_command[] = "at^sqwe=1\r";
// The older spelling, sent in two pieces with a pause: some software needs the gap.
const char switch_first_piece[] = "at^sqv";
const char switch_second_piece[] = "x=1\r";

bool send_text(QvxHandle handle, const char *text) {
    return WComSendString(handle, static_cast<uint8_t>(std::strlen(text)),
                          reinterpret_cast<const uint8_t *>(text)) != 0;
}

bool read_reply(QvxHandle handle, char (&reply)[reply_size]) {
    return WComGetString(handle, reply_size, reply) != 0;
}

bool says_ok(const char (&reply)[reply_size]) { return std::strstr(reply, "OK\r") != nullptr; }

// One try at the current speed: the switch command, a wait, and an answer with OK in it.
bool try_switch(QvxHandle handle, uint32_t wait_ms) {
    if (!send_text(handle, switch_command)) return false;
    platform::sleep_ms(handle, wait_ms);
    char reply[reply_size] = {};
    read_reply(handle, reply);
    return says_ok(reply);
}

bool switch_in_two_pieces(QvxHandle handle) {
    if (!WComConfigure(handle, fallback_baud)) return false;
    char reply[reply_size] = {};
    if (!send_text(handle, switch_first_piece)) return false;
    platform::sleep_ms(handle, reply_wait_ms);
    if (!read_reply(handle, reply)) return false;
    if (!send_text(handle, switch_second_piece)) return false;
    platform::sleep_ms(handle, reply_wait_ms);
    return read_reply(handle, reply) && says_ok(reply);
}

} // namespace
} // namespace qvx::connection

using namespace qvx;
using namespace qvx::connection;

extern "C" QVX_API int32_t QVX_CALL WSetQVXMode(QvxHandle handle) QVX_GUARD {
    uint32_t entry_baud = 0;
    if (!WGetComConfiguration(handle, &entry_baud)) return 0;
    // Only the baud rate changes here, so only the baud rate is put back, whatever happened.
    auto leave = [&](int32_t result) {
        WComConfigure(handle, entry_baud);
        return result;
    };
    for (uint32_t baud : ladder) {
        if (!WComConfigure(handle, baud)) return leave(0);
        platform::purge(handle);
        if (try_switch(handle, reply_wait_ms)) return leave(1);
    }
    return leave(switch_in_two_pieces(handle) ? 1 : 0);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WSetQVXModeFast(QvxHandle handle) QVX_GUARD {
    for (int attempt = 0; attempt < fast_attempts; ++attempt) {
        platform::purge(handle);
        if (try_switch(handle, fast_reply_wait_ms)) return 1;
    }
    return 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WSetComQVXMode(QvxHandle handle) QVX_GUARD {
    return WExecATCommand(handle, "AT^SQWE=1", 10, 1) ? 1 : 0;
} QVX_GUARD_END

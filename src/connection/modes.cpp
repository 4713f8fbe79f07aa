// Which mode the phone is in, and the switches between its service sub-modes and RCCP.
#include "commands/level1.h"
#include "commands/message.h"
#include "connection/at_answer.h"
#include "platform/platform.h"
#include "qvx/qvx.h"
#include "transport/boundary.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace qvx::connection {
namespace {

constexpr uint16_t not_in_service_mode = 7;
constexpr uint32_t rccp_baud = 19200;
constexpr uint32_t reply_wait_ms = 500;
constexpr uint8_t reply_size = 20;

namespace request = commands::request;

// The mode query's answer: the echo and the 16-bit mode.
constexpr level1::Row mobile_mode{.request = request::mobile_mode, .length = level1::exactly(3)};
// Any AT answer; its text is judged by the caller.
constexpr level1::Row at_answer{.request = request::at_answer};

// One command byte, answered by its echo.
int32_t switch_mode(QvxHandle handle, commands::Request request) {
    // The same request builds the row and the message, so the echo expected cannot differ from the
    // command sent.
    return level1::exchange(handle, {.request = request}, commands::send(handle, request)) ? 1 : 0;
}

bool send_text(QvxHandle handle, const char *text) {
    // The length goes out as one byte, so a text may have at most 255 characters; its closing zero
    // is not counted, and "at\r" gives 3.
    return WComSendString(handle, static_cast<uint8_t>(std::strlen(text)),
                          reinterpret_cast<const uint8_t *>(text)) != 0;
}

} // namespace
} // namespace qvx::connection

using namespace qvx;
using namespace qvx::connection;

extern "C" QVX_API int32_t QVX_CALL WTestServiceMode(QvxHandle handle, int32_t *in_service) QVX_GUARD {
    level1::Answer answer;
    // A return of 0 means the mode is unknown, and `in_service` is then left untouched.
    if (!level1::exchange(handle, mobile_mode, WGetMobileMode(handle), answer)) return 0;
    // Byte 0 is the echo, so the mode word starts at byte 1. Every mode other than 7 counts as
    // service mode: 7 stores 0, 6 stores 1.
    if (in_service) *in_service = answer.word(1) != not_in_service_mode ? 1 : 0;
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WTestQVXSecurityMode(QvxHandle handle, int32_t *secured) QVX_GUARD {
    // The ping comes first because a silent phone would also fail the read below and be reported
    // as secured.
    if (!WPingMobile(handle)) return 0;
    // A phone with its security closed answers pings but no memory reads.
    uint8_t probe[10];
    // Only the success of the read matters; the bytes themselves are dropped.
    const bool readable = WPeekMemory(handle, 0, sizeof probe, probe) != 0;
    if (secured) *secured = readable ? 0 : 1;
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WTestRCCPMode(QvxHandle handle) QVX_GUARD {
    uint32_t entry_baud = 0;
    if (!WGetComConfiguration(handle, &entry_baud)) return 0;
    if (!WComConfigure(handle, rccp_baud)) {
        WComConfigure(handle, entry_baud);
        return 0;
    }
    char reply[reply_size] = {};
    // From here `answered` carries the outcome: after a failed step the remaining ones are
    // skipped, but control still reaches the baud-rate restore. This first answer only has to
    // arrive, as its text is not examined.
    bool answered = send_text(handle, "at&f\r");
    if (answered) {
        platform::sleep_ms(handle, reply_wait_ms);
        answered = WComGetString(handle, reply_size, reply) != 0;
    }
    if (answered) answered = send_text(handle, "at\r");
    if (answered) {
        platform::sleep_ms(handle, reply_wait_ms);
        // The second answer decides: it must contain OK followed by a carriage return.
        answered = WComGetString(handle, reply_size, reply) != 0 && std::strstr(reply, "OK\r");
    }
    // Runs after success and failure alike; its own result does not change what is returned.
    WComConfigure(handle, entry_baud);
    return answered ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WSetRccpMode(QvxHandle handle) QVX_GUARD {
    level1::Answer answer;
    if (!level1::exchange(handle, at_answer, WRemoteControl(handle, "AT^SQWE=2\r"), answer)) return 0;
    // OK may stand anywhere in the text, so an echoed command before it does no harm. An answer
    // without it gives 0, just as a failed exchange does.
    return at_answer_text(answer.bytes(0), answer.length).find("OK") != std::string::npos ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WSwitchFromSMIToNormalMode(QvxHandle handle) QVX_GUARD {
    // As in the three switches below, 1 means that the phone accepted the command by echoing it;
    // the mode reached is not queried.
    return switch_mode(handle, request::smi_to_normal_mode);
} QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WSwitchFromSMIToGsmMode(QvxHandle handle) QVX_GUARD {
    return switch_mode(handle, request::smi_to_gsm_mode);
} QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WSwitchFromSMIToTdmaMode(QvxHandle handle) QVX_GUARD {
    return switch_mode(handle, request::smi_to_tdma_mode);
} QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WSwitchSMI(QvxHandle handle) QVX_GUARD {
    return switch_mode(handle, request::switch_smi);
} QVX_GUARD_END

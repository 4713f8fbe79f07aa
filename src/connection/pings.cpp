// Pings: whether the phone's software answers the QVX protocol.
#include "qvx/qvx.h"

#include <cstddef>

namespace qvx::connection {
namespace {

constexpr uint8_t system_type = 0x02;
constexpr uint8_t ping_command = 0x14;
constexpr uint8_t app_ping_command = 0x80;
constexpr uint8_t alive = 0xAA;
constexpr int ping_attempts = 3;

bool ping_once(QvxHandle handle) {
    if (!WPing(handle)) return false;
    uint8_t type = 0, length = 0, data[QVX_FRAME_DATA_SIZE] = {};
    if (!WComReceive(handle, system_type, ping_command, &type, &length, data)) return false;
    return length == 2 && data[1] == alive;
}

} // namespace
} // namespace qvx::connection

using namespace qvx::connection;

extern "C" QVX_API int32_t QVX_CALL WPingMobile(QvxHandle handle) {
    for (int attempt = 0; attempt < ping_attempts; ++attempt)
        if (ping_once(handle)) return 1;
    return 0;
}

extern "C" QVX_API int32_t QVX_CALL WPingMobileFast(QvxHandle handle) {
    return ping_once(handle) ? 1 : 0;
}

extern "C" QVX_API int32_t QVX_CALL WPingApp(QvxHandle handle) {
    const uint8_t request[] = {app_ping_command, 0x01};
    if (!WComWrite(handle, system_type, sizeof request, request)) return 0;
    uint8_t type = 0, length = 0, data[QVX_FRAME_DATA_SIZE] = {};
    if (!WComReceive(handle, system_type, app_ping_command, &type, &length, data)) return 0;
    return length == 3 && data[1] == 0x01 && data[2] == alive ? 1 : 0;
}

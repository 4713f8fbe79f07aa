// Pings: whether the phone's software answers the QVX protocol.
#include "commands/level1.h"
#include "commands/message.h"
#include "qvx/qvx.h"
#include "transport/boundary.h"

#include <cstddef>

namespace qvx::connection {
namespace {

constexpr uint8_t alive = 0xAA;
constexpr int ping_attempts = 3;
constexpr uint8_t app_ping_version = 0x01;

// A live phone answers the ping's echo and 0xAA, nothing more.
constexpr level1::Row ping_answer{.request = commands::request::ping, .length = level1::exactly(2)};
// The application echoes the version byte before its 0xAA.
constexpr level1::Row app_ping_answer{.request = commands::request::app_ping,
                                      .length = level1::exactly(3)};

bool ping_once(QvxHandle handle) {
    return level1::exchange(handle, ping_answer, WPing(handle), {alive});
}

} // namespace
} // namespace qvx::connection

using namespace qvx;
using namespace qvx::connection;

extern "C" QVX_API int32_t QVX_CALL WPingMobile(QvxHandle handle) QVX_GUARD {
    for (int attempt = 0; attempt < ping_attempts; ++attempt)
        if (ping_once(handle)) return 1;
    return 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WPingMobileFast(QvxHandle handle) QVX_GUARD {
    return ping_once(handle) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WPingApp(QvxHandle handle) QVX_GUARD {
    const int32_t sent = commands::send(handle, commands::request::app_ping, app_ping_version);
    return level1::exchange(handle, app_ping_answer, sent, {app_ping_version, alive}) ? 1 : 0;
} QVX_GUARD_END

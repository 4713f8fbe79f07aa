// The phone's USB check: it runs the check itself and reports a result word.
#include "commands/level1.h"
#include "commands/message.h"
#include "qvx/qvx.h"
#include "transport/boundary.h"
#include "transport/errors.h"

namespace qvx::peripherals {
namespace {
constexpr uint8_t usb_result = 0x01;
// 0x87, the sub-command, the result (2 bytes), under the port's own time-out.
constexpr level1::Row usb_row{.request = commands::request::usb_test,
                              .length = level1::exactly(4)};
} // namespace
} // namespace qvx::peripherals

using namespace qvx;
using namespace qvx::peripherals;

extern "C" QVX_API int32_t QVX_CALL WUSBTest(QvxHandle handle, uint32_t *result) QVX_GUARD {
    if (!result) return fail(fid::WComWrite, err::null_pointer);
    const auto &request = commands::request::usb_test;
    level1::Answer answer;
    if (!level1::exchange(handle, usb_row,
                          commands::send(handle, request.type, request.command, usb_result), answer))
        return 0;
    *result = answer.word(2);
    return 1;
} QVX_GUARD_END

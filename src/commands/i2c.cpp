// The I2C pass-through: a caller-filled request record carried to the phone (command 0x56)
// and the answer record read back (command 0x57). These two report their own result codes.
#include "commands/level1.h"
#include "commands/message.h"
#include "qvx/qvx.h"
#include "transport/boundary.h"

#include <algorithm>
#include <cstring>

namespace qvx::commands {
namespace {

// Neither stores an error of its own: their result codes say what happened.
constexpr level1::Row request_taken{.request = request::i2c_request};
constexpr level1::Row answer_record{.request = request::i2c_answer};
constexpr uint32_t operation_read = 1;
constexpr size_t request_header = 6; // 0x56, operation, device, param1, param2, count
constexpr size_t answer_header = 6;  // 0x57, operation, device, status1, status2, count

enum SendResult : int32_t { accepted = 0, not_answered = 1, rejected = 2, refused = 3 };

} // namespace
} // namespace qvx::commands

using namespace qvx;
using namespace qvx::commands;

extern "C" QVX_API int32_t QVX_CALL WSendI2CCommand(QvxHandle handle, const QvxI2CRequest *request) QVX_GUARD {
    if (!request || request->operation == 0) return refused;
    if ((request->operation == 3 || request->operation == 4) && request->count != 1) return refused;
    if (request->count + request_header > QVX_FRAME_DATA_SIZE) return refused;

    commands::Message message;
    message.put(request::i2c_request.command)
        .put(static_cast<uint8_t>(request->operation))
        .put(request->device)
        .put(request->param1)
        .put(request->param2)
        .put(request->count);
    // A read carries no data, but the frame still has room for what it will read; those
    // bytes go out as zeros rather than as whatever memory held.
    if (request->operation == operation_read) {
        for (uint8_t i = 0; i < request->count; ++i) message.put(uint8_t{0});
    } else {
        message.put(commands::Raw{request->data, request->count});
    }
    level1::Answer answer;
    const int32_t sent = send(handle, request::i2c_request.type, message);
    if (!level1::exchange(handle, request_taken, sent, answer)) return not_answered;
    return answer.length >= 2 && answer.byte(1) != 0 ? accepted : rejected;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadI2CAnswer(QvxHandle handle, QvxI2CRequest *record) QVX_GUARD {
    if (!record) return 0;
    level1::Answer answer;
    if (!level1::receive(handle, answer_record, answer)) return 0;
    record->operation = answer.byte(1);
    record->device = answer.byte(2);
    record->status1 = answer.byte(3);
    record->status2 = answer.byte(4);
    record->count = answer.byte(5);
    // Never more than the record holds, nor more than the answer carried.
    const size_t carried = answer.length > answer_header ? answer.length - answer_header : 0;
    const size_t n = std::min({size_t{record->count}, sizeof record->data, carried});
    std::memcpy(record->data, answer.bytes(answer_header), n);
    return 1;
} QVX_GUARD_END

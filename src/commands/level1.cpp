#include "commands/level1.h"

namespace qvx::level1 {

bool receive(QvxHandle handle, uint8_t type, uint8_t command, Answer &answer) {
    return WComReceive(handle, type, command, &answer.type, &answer.length, answer.data.data()) != 0;
}

bool transact(QvxHandle handle, uint16_t function_id, int32_t sent, uint8_t type,
              uint8_t command, Answer &answer) {
    if (!sent) {
        set_error(function_id, err::level1_send_failed);
        return false;
    }
    if (!receive(handle, type, command, answer)) {
        set_error(function_id, err::level1_bad_response);
        return false;
    }
    return true;
}

bool transact(QvxHandle handle, uint16_t function_id, int32_t sent, uint8_t type,
              uint8_t command, Answer &answer, LengthCheck check,
              std::initializer_list<uint8_t> echoed) {
    if (!transact(handle, function_id, sent, type, command, answer)) return false;
    const bool length_ok = check.rule == LengthCheck::none ||
                           (check.rule == LengthCheck::at_least && answer.length >= check.length) ||
                           (check.rule == LengthCheck::exactly && answer.length == check.length);
    if (!length_ok) {
        set_error(function_id, check.error);
        return false;
    }
    size_t i = 1;
    for (uint8_t expected : echoed) {
        if (i >= answer.length || answer.data[i] != expected) {
            set_error(function_id, err::level1_bad_response);
            return false;
        }
        ++i;
    }
    return true;
}

} // namespace qvx::level1

/*
 * Matches an answer from the phone against a Row and returns false at the first check that fails.
 * Both exchange() overloads and receive() lead to answer_of(), which puts the row's own time-out,
 * if any, around await(); await() receives the frame, checks its length, then its echo, and drains
 * last. Failures of the send and of these checks pass through failed(), which stores the row's
 * error and supplies the false result.
 */
#include "commands/level1.h"

#include "transport/serial_port.h"

#include <optional>

namespace qvx::level1 {
namespace {

// Stores the row's pair for one failure kind, if it has one.
bool failed(const Row &row, uint16_t error) {
    if (error) set_error(row.errors.function_id, error);
    return false;
}

bool receive_raw(QvxHandle handle, const Row &row, Answer &answer) {
    return WComReceive(handle, row.request.type, row.request.command, &answer.type,
                       &answer.length, answer.data.data()) != 0;
}

bool echoes(const Answer &answer, std::initializer_list<uint8_t> echoed) {
    // Byte 0 is the command byte, so the comparison starts at 1. An echoed list of {5, 7} needs
    // data[1] = 5, data[2] = 7 and a length of at least 3.
    size_t i = 1;
    for (uint8_t expected : echoed) {
        if (i >= answer.length || answer.data[i] != expected) return false;
        ++i;
    }
    return true;
}

// Steps 3 to 6, under whatever time-out is in force.
bool await(QvxHandle handle, const Row &row, Answer &answer,
           std::initializer_list<uint8_t> echoed) {
    if (!receive_raw(handle, row, answer)) return failed(row, row.errors.no_answer);
    if (answer.length < row.length.min || answer.length > row.length.max)
        return failed(row, row.errors.wrong_length);
    if (!echoes(answer, echoed)) return failed(row, row.errors.wrong_echo);
    for (uint8_t i = 0; i < row.drain; ++i) {
        // A separate Answer keeps the drained frames from overwriting the one the caller gets.
        Answer dropped;
        if (!WComReceive(handle, row.request.type, 0, &dropped.type, &dropped.length,
                         dropped.data.data()))
            break;
    }
    return true;
}

// Steps 2 to 7.
bool answer_of(QvxHandle handle, const Row &row, Answer &answer,
               std::initializer_list<uint8_t> echoed) {
    if (!row.timeout_ms) return await(handle, row, answer, echoed);
    transport::ScopedTimeout wait(handle, row.timeout_ms);
    // No error of the row is stored here, unlike in await().
    if (!wait.applied()) return false;
    const bool ok = await(handle, row, answer, echoed);
    // restore() stands first so that it runs even when ok is false; the other order would skip it
    // after a failed await().
    return wait.restore() && ok;
}

} // namespace

bool exchange(QvxHandle handle, const Row &row, int32_t sent, Answer &answer,
              std::initializer_list<uint8_t> echoed) {
    if (!sent) return failed(row, row.errors.send_failed);
    return answer_of(handle, row, answer, echoed);
}

bool exchange(QvxHandle handle, const Row &row, int32_t sent,
              std::initializer_list<uint8_t> echoed) {
    Answer answer;
    return exchange(handle, row, sent, answer, echoed);
}

bool receive(QvxHandle handle, const Row &row, Answer &answer) {
    return answer_of(handle, row, answer, {});
}

} // namespace qvx::level1

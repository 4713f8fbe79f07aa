// The level-1 exchange: the one place where a request meets its answer. A full operation is
// a row filled in once (which answer, what length, which error pairs, a temporary time-out, a
// drain) and one call that takes the send-only wrapper's result:
//
//     constexpr level1::Row firmware_version{
//         .request = commands::request::dsp_firmware_version,
//         .length = level1::at_least(3),
//         .errors = level1::errors(fid::WReadDSPFirmwareVersion, err::incomplete),
//     };
//     level1::Answer answer;
//     if (!level1::exchange(handle, firmware_version, WReadDSPFirmwareVersionCommand(handle),
//                           answer))
//         return 0;
//     *version = answer.word(1);
//
// The steps, each failure stopping the exchange with its own error pair (or none):
//   1. the wrapper's write (`sent`) failed                          -> errors.send_failed
//   2. the temporary time-out, if any, is put in force (after the write)
//   3. no frame of request.type echoing request.command within the time-out
//      (WComReceive: other frames are skipped within the same budget) -> errors.no_answer
//   4. the answer's length breaks the row's length rule              -> errors.wrong_length
//   5. the answer does not carry `echoed` from data byte 1 on         -> errors.wrong_echo
//   6. up to row.drain further frames of the answer's type are read and dropped
//   7. the temporary time-out is restored, on every path from step 2 on; a failed save, set
//      or restore fails the exchange (error word as the transport left it).
//
// A time-out that must be in force before the write is held by a transport::ScopedTimeout
// around the call instead, and its restore() joins the result: the allocation's, and
// exchange_within() below for the requests that need nothing more (the ramp queries, the
// counted measurements).
//
// What does not go through here, because it is not a framed request and its echo:
//   - stores::exchange and stores::await_answer (block_service.cpp): the block service's
//     answer is the first of up to six frames of any type, with a check byte and busy
//     answers of its own (the security-data freeze is read that way too);
//   - the call test (peripherals/calls.cpp): its waits are the behaviour's own counted
//     WComReceive(handle, 0x06, any first byte) with sleeps between them;
//   - the continuation of a full software-version answer (info/versions.cpp): the next
//     frame of any kind, one WComRead;
//   - the service-mode entries' drains (service_entries.cpp): single bytes, WComGet;
//   - the AT text of the RCCP test, the AT route and the AT channel (modes.cpp, at_route.cpp,
//     at_channel.cpp) and the boot ROM's and boot core's byte dialogues (boot_rom.cpp,
//     bootcore.cpp): unframed bytes;
//   - the infrared loop (links/irda.cpp): the service line parsed byte by byte with WComGet
//     while the adapter port is polled;
//   - the memory card's link frames (links/obex.cpp): the data of any number of type-0x16
//     frames without a command byte, read with WComRead;
//   - WComReceive itself (transport/frame.cpp), which this path calls.
#pragma once

#include "commands/protocol.h"
#include "qvx/qvx.h"
#include "transport/errors.h"
#include "transport/serial_port.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace qvx::level1 {

struct Answer {
    uint8_t type = 0;
    uint8_t length = 0;
    std::array<uint8_t, QVX_FRAME_DATA_SIZE> data{};

    uint8_t byte(size_t i) const { return data[i]; }
    uint16_t word(size_t i) const { return WGetWord(data.data() + i); }
    uint32_t dword(size_t i) const { return WGetLong(data.data() + i); }
    const uint8_t *bytes(size_t i) const { return data.data() + i; }
};

// What the answer's length (data bytes, command byte included) must be: min <= length <= max.
struct Length {
    uint8_t min = 0;
    uint8_t max = 0xFF;
};
constexpr Length any_length() { return {}; }
constexpr Length exactly(uint8_t n) { return {n, n}; }
constexpr Length at_least(uint8_t n) { return {n, 0xFF}; }
constexpr Length between(uint8_t min, uint8_t max) { return {min, max}; }

// The error number stored, under function_id, for each way the exchange fails. 0 stores
// nothing: the error word stays as the transport left it (or as it was).
struct Errors {
    uint16_t function_id = 0;
    uint16_t send_failed = 0;
    uint16_t no_answer = 0;
    uint16_t wrong_length = 0;
    uint16_t wrong_echo = 0;
};
// No pair of its own on any failure.
constexpr Errors no_errors() { return {}; }
// The usual level-1 pairs: (id, 73) unsent, (id, 74) no answer or a wrong echo, and
// (id, wrong_length) for a length that breaks the rule.
constexpr Errors errors(uint16_t function_id, uint16_t wrong_length = err::unexpected_response) {
    return {function_id, err::level1_send_failed, err::level1_bad_response, wrong_length,
            err::level1_bad_response};
}

struct Row {
    // The answer's frame type and the command byte it echoes (0: any first byte).
    commands::Request request{};
    Length length = any_length();
    Errors errors = no_errors();
    // 0: the port's own time-out. Otherwise the wait for the answer (and the drain) runs
    // under this time-out, put in force after the write and restored on every path.
    uint32_t timeout_ms = 0;
    // After the answer, at most this many further frames of its type are read and dropped
    // (each within the time-out) until one does not arrive; they never change the result.
    uint8_t drain = 0;
};

// Steps 1 to 7 above; `sent` is the send-only wrapper's result. True when the answer
// passed every check; `answer` then holds it (on failure it holds whatever arrived).
bool exchange(QvxHandle handle, const Row &row, int32_t sent, Answer &answer,
              std::initializer_list<uint8_t> echoed = {});
// The same where only the answer's arrival counts.
bool exchange(QvxHandle handle, const Row &row, int32_t sent,
              std::initializer_list<uint8_t> echoed = {});

// Steps 1 to 7 with `timeout_ms` in force before `send` (the send-only wrapper, called once)
// writes the request, and restored on every path: a time-out that cannot be set sends
// nothing. The row's own time-out, if any, applies inside as usual.
template <class Send>
bool exchange_within(QvxHandle handle, uint32_t timeout_ms, const Row &row, Send &&send, Answer &answer) {
    transport::ScopedTimeout wait(handle, timeout_ms);
    if (!wait.applied()) return false;
    const bool answered = exchange(handle, row, send(), answer);
    return wait.restore() && answered;
}

// Steps 2 to 7, for an answer that follows no write of its own (the I2C answer record, a
// second answer to one request) or whose write's result does not count.
bool receive(QvxHandle handle, const Row &row, Answer &answer);

} // namespace qvx::level1

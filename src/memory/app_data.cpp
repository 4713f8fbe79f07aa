// The phone application's data: the application data area in pieces, the OTP and production
// data fields, the console, and the board-to-board connection test.
#include "commands/level1.h"
#include "commands/message.h"
#include "memory/pieces.h"
#include "qvx/qvx.h"
#include "transport/boundary.h"
#include "transport/errors.h"

#include <cstring>

namespace qvx::memory {
using commands::Raw;

namespace {

namespace request = commands::request;

// A field read must be answered with exactly 2 + 20 = 22 bytes, so the copy out of bytes 2 to 21
// needs no further length check. Callers of WReadAppDataField must provide 20 bytes.
constexpr uint8_t data_field_size = 20;
constexpr uint8_t board_to_board_ready = 0xAA;

// Sub-commands of the OTP, data-field, console and board-to-board requests.
constexpr uint8_t otp_read = 0x01, otp_write = 0x02;
constexpr uint8_t field_read = 0x03, field_write = 0x04;
constexpr uint8_t console_write = 0x02;
constexpr uint8_t board_test_prepare = 0x01, board_test_run = 0x02;

// Failures of these leave the transport's word; the answer's echo of the sub-command counts.
constexpr level1::Row t61_otp{.request = request::t61_otp_read};
constexpr level1::Row app_otp{.request = request::app_otp};
constexpr level1::Row data_field{.request = request::app_data_field,
                                 .length = level1::exactly(2 + data_field_size)};
// The console's text is answered as the application ping is.
constexpr level1::Row console{.request = request::app_ping, .length = level1::exactly(2)};
constexpr level1::Row board_to_board{.request = request::board_to_board,
                                     .length = level1::exactly(4)};

// Two command bytes and a text without its zero; the text may fill the rest of the frame.
int32_t send_text(QvxHandle handle, commands::Request request, uint8_t sub, const char *text) {
    constexpr size_t max_text = QVX_FRAME_DATA_SIZE - 2;
    if (!text) return fail(fid::WComWrite, err::null_pointer);
    // Looking one character past the limit is enough to tell a text that just fits from one too
    // long, without scanning to its end: max_text characters pass, and any longer text yields
    // max_text + 1 and is refused before anything is sent.
    const size_t length = strnlen(text, max_text + 1);
    if (length > max_text) return fail(fid::WComWrite, err::length_overflow);
    // The length travels beside the pointer, so an empty text is not refused here and goes out
    // with length 0.
    return commands::send(handle, request, sub, Raw{reinterpret_cast<const uint8_t *>(text), length});
}

} // namespace
} // namespace qvx::memory

using namespace qvx;
using namespace qvx::memory;

// The range checks and the splitting are left to read_range; ReadAppMemoryBlock fetches each
// piece, and WPeekMemory is the function id handed along with it.
extern "C" QVX_API int32_t QVX_CALL WReadAppData(QvxHandle handle, uint32_t start, uint32_t end,
                                                 uint8_t *buffer) QVX_GUARD {
    return memory::read_range(handle, fid::WPeekMemory, ReadAppMemoryBlock, request::read_app_memory, start, end, buffer);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WWriteAppData(QvxHandle handle, uint32_t start, uint32_t end,
                                                  const uint8_t *data) QVX_GUARD {
    return memory::write_range(handle, fid::WPokeMemory, WriteAppMemoryBlock, request::write_app_memory, start, end, data);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WRead_T61_Otp(QvxHandle handle, uint8_t *buffer) QVX_GUARD {
    // Refused before the request goes out, so the phone is not left sending an answer that nobody
    // reads.
    if (!buffer) return 0;
    level1::Answer answer;
    if (!level1::exchange(handle, t61_otp, commands::send(handle, request::t61_otp_read), answer))
        return 0;
    // This request has no sub-command, so the copy starts at byte 0. The length is not reported to
    // the caller, whose buffer must hold the longest answer.
    std::memcpy(buffer, answer.bytes(0), answer.length);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WWrite_T61_Otp(QvxHandle handle) QVX_GUARD {
    // No answer is awaited: the result tells only how the sending went, not whether the phone
    // wrote anything.
    return commands::send(handle, request::t61_otp_write);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadAppOtp(QvxHandle handle, uint8_t *buffer) QVX_GUARD {
    if (!buffer) return 0;
    level1::Answer answer;
    const int32_t sent = commands::send(handle, request::app_otp, otp_read);
    if (!level1::exchange(handle, app_otp, sent, answer, {otp_read})) return 0;
    // The first two bytes stay out of the caller's buffer: an answer of 12 bytes delivers 10.
    std::memcpy(buffer, answer.bytes(2), answer.length - 2u);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WWriteAppOtp(QvxHandle handle, const char *text) QVX_GUARD {
    return send_text(handle, request::app_otp, otp_write, text);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadAppDataField(QvxHandle handle, uint8_t *buffer) QVX_GUARD {
    if (!buffer) return 0;
    level1::Answer answer;
    const int32_t sent = commands::send(handle, request::app_data_field, field_read);
    if (!level1::exchange(handle, data_field, sent, answer, {field_read})) return 0;
    std::memcpy(buffer, answer.bytes(2), data_field_size);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WWriteAppDataField(QvxHandle handle, const char *text) QVX_GUARD {
    return send_text(handle, request::app_data_field, field_write, text);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WWriteAppTextConsole(QvxHandle handle, const char *text) QVX_GUARD {
    const int32_t sent = send_text(handle, request::console_text, console_write, text);
    // Unlike the OTP and data field writes, this one succeeds only once the phone's two-byte
    // answer has come back with the sub-command.
    return level1::exchange(handle, console, sent, {console_write}) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WTestBoardToBoard(QvxHandle handle, uint8_t line, uint8_t *result) QVX_GUARD {
    if (!result) return 0;
    *result = 0xFF;
    // From here until the second answer arrives, every failure leaves 0xFF in *result.
    level1::Answer answer;
    // The line number takes the place where the other requests carry their sub-command, and the
    // step follows it.
    int32_t sent = commands::send(handle, request::board_to_board, line, board_test_prepare);
    if (!level1::exchange(handle, board_to_board, sent, answer) ||
        answer.byte(3) != board_to_board_ready)
        return 0;
    // The test runs only after the phone has reported ready for the same line.
    sent = commands::send(handle, request::board_to_board, line, board_test_run);
    if (!level1::exchange(handle, board_to_board, sent, answer)) return 0;
    *result = answer.byte(3);
    // Zero is a pass. A final byte of 0x05 returns 0 but stays in *result, which sets it apart
    // from a failed exchange with its 0xFF.
    return *result == 0 ? 1 : 0;
} QVX_GUARD_END

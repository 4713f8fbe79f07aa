// The phone application's data: the application data area in pieces, the OTP and production
// data fields, the console, and the board-to-board connection test.
#include "commands/level1.h"
#include "commands/message.h"
#include "memory/pieces.h"
#include "qvx/qvx.h"
#include "transport/errors.h"

#include <cstring>

namespace qvx::memory {
using commands::Raw;

namespace {

constexpr uint8_t memory_and_system = 0x02;
constexpr uint8_t service_commands = 0x05;

constexpr uint8_t t61_otp_read = 0x75;
constexpr uint8_t t61_otp_write = 0x76;
constexpr uint8_t app_otp = 0x8B;
constexpr uint8_t data_field = 0x82;
constexpr uint8_t console = 0x14;
constexpr uint8_t console_answer = 0x80;
constexpr uint8_t board_to_board = 0x8F;

constexpr size_t data_field_size = 20;
constexpr uint8_t board_to_board_ready = 0xAA;

// Two command bytes and a text without its zero; the text may fill the rest of the frame.
int32_t send_text(QvxHandle handle, uint8_t type, uint8_t command, uint8_t sub, const char *text) {
    constexpr size_t max_text = QVX_FRAME_DATA_SIZE - 2;
    if (!text) {
        set_error(fid::WComWrite, err::null_pointer);
        return 0;
    }
    const size_t length = strnlen(text, max_text + 1);
    if (length > max_text) {
        set_error(fid::WComWrite, err::length_overflow);
        return 0;
    }
    return commands::send(handle, type, command, sub, Raw{reinterpret_cast<const uint8_t *>(text), length});
}

// Sends the request and waits for the echo; failures leave the transport's word.
bool exchange(QvxHandle handle, int32_t sent, uint8_t type, uint8_t command, level1::Answer &answer) {
    return sent && level1::receive(handle, type, command, answer);
}

} // namespace
} // namespace qvx::memory

using namespace qvx;
using namespace qvx::memory;

extern "C" QVX_API int32_t QVX_CALL WReadAppData(QvxHandle handle, uint32_t start, uint32_t end,
                                                 uint8_t *buffer) {
    return memory::read_range(handle, fid::WPeekMemory, ReadAppMemoryBlock, 0x81, start, end, buffer);
}

extern "C" QVX_API int32_t QVX_CALL WWriteAppData(QvxHandle handle, uint32_t start, uint32_t end,
                                                  const uint8_t *data) {
    return memory::write_range(handle, fid::WPokeMemory, WriteAppMemoryBlock, 0x82, start, end, data);
}

extern "C" QVX_API int32_t QVX_CALL WRead_T61_Otp(QvxHandle handle, uint8_t *buffer) {
    if (!buffer) return 0;
    level1::Answer answer;
    if (!exchange(handle, commands::send(handle, service_commands, t61_otp_read), service_commands,
                  t61_otp_read, answer))
        return 0;
    std::memcpy(buffer, answer.bytes(0), answer.length);
    return 1;
}

extern "C" QVX_API int32_t QVX_CALL WWrite_T61_Otp(QvxHandle handle) {
    return commands::send(handle, service_commands, t61_otp_write);
}

extern "C" QVX_API int32_t QVX_CALL WReadAppOtp(QvxHandle handle, uint8_t *buffer) {
    if (!buffer) return 0;
    level1::Answer answer;
    if (!exchange(handle, commands::send(handle, service_commands, app_otp, uint8_t{0x01}),
                  service_commands, app_otp, answer))
        return 0;
    if (answer.length < 2 || answer.byte(1) != 0x01) return 0;
    std::memcpy(buffer, answer.bytes(2), answer.length - 2u);
    return 1;
}

extern "C" QVX_API int32_t QVX_CALL WWriteAppOtp(QvxHandle handle, const char *text) {
    return send_text(handle, service_commands, app_otp, 0x02, text);
}

extern "C" QVX_API int32_t QVX_CALL WReadAppDataField(QvxHandle handle, uint8_t *buffer) {
    if (!buffer) return 0;
    level1::Answer answer;
    if (!exchange(handle, commands::send(handle, service_commands, data_field, uint8_t{0x03}),
                  service_commands, data_field, answer))
        return 0;
    if (answer.length != 2 + data_field_size || answer.byte(1) != 0x03) return 0;
    std::memcpy(buffer, answer.bytes(2), data_field_size);
    return 1;
}

extern "C" QVX_API int32_t QVX_CALL WWriteAppDataField(QvxHandle handle, const char *text) {
    return send_text(handle, service_commands, data_field, 0x04, text);
}

extern "C" QVX_API int32_t QVX_CALL WWriteAppTextConsole(QvxHandle handle, const char *text) {
    level1::Answer answer;
    if (!exchange(handle, send_text(handle, memory_and_system, console, 0x02, text),
                  memory_and_system, console_answer, answer))
        return 0;
    return answer.length == 2 && answer.byte(1) == 0x02 ? 1 : 0;
}

extern "C" QVX_API int32_t QVX_CALL WTestBoardToBoard(QvxHandle handle, uint8_t line, uint8_t *result) {
    if (!result) return 0;
    *result = 0xFF;
    level1::Answer answer;
    if (!exchange(handle, commands::send(handle, service_commands, board_to_board, line, uint8_t{0x01}),
                  service_commands, board_to_board, answer) ||
        answer.length != 4 || answer.byte(3) != board_to_board_ready)
        return 0;
    if (!exchange(handle, commands::send(handle, service_commands, board_to_board, line, uint8_t{0x02}),
                  service_commands, board_to_board, answer) ||
        answer.length != 4)
        return 0;
    *result = answer.byte(3);
    return *result == 0 ? 1 : 0;
}

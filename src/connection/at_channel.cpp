// The direct AT channel: plain command lines to the phone's running software, read and
// written on the port itself (outside the communication trace), and the small exports that
// sit beside it.
#include "commands/poke_script.h"
#include "core/bytes.h"
#include "platform/platform.h"
#include "qvx/qvx.h"
#include "transport/boundary.h"
#include "transport/errors.h"
#include "transport/serial_port.h"

#include <array>
#include <cstring>
#include <vector>

namespace qvx::connection {
namespace {

constexpr uint32_t answer_byte_ms = 50;
constexpr int answer_reads = 20;
// An answer line that never ends: stop looking for its line feed after this many reads
// (bytes or 50 ms silences), at most 0.8 s.
constexpr int line_end_reads = 16;
constexpr int at_attempts = 10;
constexpr uint32_t shortest_retry_pause_ms = 100;

bool read_byte(QvxHandle handle, uint8_t &byte, bool &arrived) {
    size_t got = 0;
    if (!platform::read(handle, &byte, 1, got)) return false;
    arrived = got == 1;
    return true;
}

bool ends_with(const std::array<char, answer_reads + 1> &window, int last, const char *word) {
    const int n = static_cast<int>(std::strlen(word));
    if (last + 1 < n) return false;
    return std::memcmp(window.data() + last + 1 - n, word, static_cast<size_t>(n)) == 0;
}

enum class Answer { ok, error, none, failed };

// Step 5 and 6: the answer, byte by byte, into a window where silent reads leave 'x'.
Answer read_answer(QvxHandle handle) {
    std::array<char, answer_reads + 1> window;
    window.fill('x');
    Answer matched = Answer::none;
    for (int i = 0; i <= answer_reads; ++i) {
        uint8_t byte = 0;
        bool arrived = false;
        if (!read_byte(handle, byte, arrived)) return Answer::failed;
        if (i == answer_reads) return Answer::none; // the one read past the search
        if (arrived) window[static_cast<size_t>(i)] = static_cast<char>(byte);
        if (ends_with(window, i, "ERROR")) {
            matched = Answer::error;
            break;
        }
        if (ends_with(window, i, "OK")) {
            matched = Answer::ok;
            break;
        }
    }
    for (int i = 0; i < line_end_reads; ++i) {
        uint8_t byte = 0;
        bool arrived = false;
        if (!read_byte(handle, byte, arrived)) return Answer::failed;
        if (arrived && byte == '\n') break;
    }
    return matched;
}

bool sync_test(QvxHandle handle, uint8_t low, bool level) {
    const uint8_t high = static_cast<uint8_t>(low + 1);
    const uint8_t script[] = {0x75, 0xD1, 0x80, low, 0x96, high, 0xE7,
                              level ? high : low, 0xE6, 0xDB, 0x00};
    return commands::run_poke_script(handle, script, sizeof script) != 0;
}

constexpr uint16_t max_terminal_speed_block = 5066;
constexpr uint16_t operating_time_block = 5011;

} // namespace
} // namespace qvx::connection

using namespace qvx;
using namespace qvx::connection;

extern "C" QVX_API int32_t QVX_CALL WExecATCommand(QvxHandle handle, const char *text,
                                                   uint32_t length, int32_t answer_wanted) QVX_GUARD {
    // The carriage return takes the place of the terminating zero, so a line needs a length.
    if (!text || length == 0) return 0;
    std::vector<uint8_t> line(length, 0);
    const size_t characters = strnlen(text, length - 1);
    std::memcpy(line.data(), text, characters);
    line[length - 1] = '\r';
    if (!platform::write(handle, line.data(), line.size())) {
        return fail(fid::WComWrite, err::write_failed);
    }
    transport::ScopedTimeout answer_timeout(handle, answer_byte_ms);
    // The echo of the command; how much of it came back does not matter.
    std::vector<uint8_t> echo(length);
    size_t got = 0;
    if (!platform::read(handle, echo.data(), length - 1, got)) {
        return fail(fid::WComWrite, err::read_failed);
    }
    if (!answer_wanted) return 1;
    switch (read_answer(handle)) {
    case Answer::ok: return 1;
    case Answer::failed: return fail(fid::WComWrite, err::read_failed);
    case Answer::error:
    case Answer::none: return 0;
    }
    return 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL W_ATCommand(QvxHandle handle, const char *text,
                                                uint32_t pause_ms) QVX_GUARD {
    if (!text) return -1;
    const auto length = static_cast<uint32_t>(std::strlen(text) + 1);
    for (int attempt = 0; attempt < at_attempts; ++attempt) {
        if (WExecATCommand(handle, text, length, 1)) return attempt;
        platform::sleep_ms(handle, pause_ms > shortest_retry_pause_ms ? pause_ms : shortest_retry_pause_ms);
    }
    return -1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WInitAutoBauding(QvxHandle handle) QVX_GUARD {
    // The phone's speed detection learns the line speed from the 'a'.
    const uint8_t wake[] = {'a', '\r'};
    if (!platform::write(handle, wake, sizeof wake)) return fail(fid::WComWrite, err::write_failed);
    transport::ScopedTimeout answer_timeout(handle, answer_byte_ms);
    uint8_t byte = 0;
    size_t got = 0;
    if (!platform::read(handle, &byte, 1, got)) return fail(fid::WComWrite, err::read_failed);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WTestYJ17_Sync(QvxHandle handle, int32_t level) QVX_GUARD {
    return sync_test(handle, 0xAE, level != 0) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WTestXJ17_Sync(QvxHandle handle, int32_t level) QVX_GUARD {
    return sync_test(handle, 0x7E, level != 0) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WSetTerminalMaxBaud115K(QvxHandle handle) QVX_GUARD {
    const uint8_t selects_115200 = 0x01;
    return WWriteEefullBlock(handle, max_terminal_speed_block, 1, 0, &selects_115200);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadOperateAndTalkTime(QvxHandle handle, uint32_t *operating,
                                                            uint32_t *talk) QVX_GUARD {
    uint8_t counters[8] = {};
    if (WReadEefull(handle, operating_time_block, 0, sizeof counters, counters) == 0) {
        return fail(fid::WReadOperateAndTalkTime, err::operating_time_failed);
    }
    if (operating) *operating = get_u32(counters);
    if (talk) *talk = get_u32(counters + 4);
    return 1;
} QVX_GUARD_END

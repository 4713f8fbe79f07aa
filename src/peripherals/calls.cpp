// The call test: the phone dials through its own AT interpreter, and the cell-monitor report
// and SIM PIN state are collected. Every command goes through the tunnelled AT channel; each
// answer line is one type-0x06 frame.
#include "connection/at_answer.h"
#include "platform/platform.h"
#include "qvx/qvx.h"
#include "transport/errors.h"
#include "transport/boundary.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace qvx::peripherals {
namespace {

constexpr uint8_t at_type = 0x06;
// "ATD" + number + ";\r" must fit the 31 characters of a tunnelled command.
constexpr size_t longest_number = 26;
constexpr int monitor_attempts = 10;
constexpr uint32_t monitor_pause_ms = 50;
constexpr int pin_attempts = 50;
constexpr uint32_t pin_pause_ms = 100;
constexpr size_t monitor_text_size = 311;
constexpr size_t answer_text_size = 33;

struct Line {
    uint8_t length = 0;
    uint8_t data[QVX_FRAME_DATA_SIZE] = {};
    // The frame's text from data byte 0 (its 0xF0 included), at most 31 bytes.
    std::string text() const { return connection::at_answer_text(data, length, 0); }
    bool has(const char *marker) const { return text().find(marker) != std::string::npos; }
};

// Waits for one answer line within the port's time-out.
bool next_line(QvxHandle handle, Line &line) {
    uint8_t type = 0;
    return WComReceive(handle, at_type, 0, &type, &line.length, line.data) != 0;
}

// Sends "ATD<number>;\r" and waits for one answer line. A number that would not fit, or none,
// is refused as WRemoteControl refuses a text: nothing is sent for it.
bool dial(QvxHandle handle, const char *number, Line &line) {
    if (!number) {
        set_error(fid::WComWrite, err::null_pointer);
        return false;
    }
    const size_t length = strnlen(number, longest_number + 1);
    if (length > longest_number) {
        set_error(fid::WComWrite, err::length_overflow);
        return false;
    }
    const std::string command = "ATD" + std::string(number, length) + ";\r";
    return WRemoteControl(handle, command.c_str()) && next_line(handle, line);
}

// The stations that need it switch the phone's call answers first; its answer is not looked at.
void prepare_call(QvxHandle handle) {
    Line ignored;
    if (WRemoteControl(handle, "at^sm20=0\r")) next_line(handle, ignored);
}

// Appends a text as a string copy would, never past the buffer's last byte.
void append_text(char *buffer, size_t size, const std::string &text) {
    size_t at = strnlen(buffer, size - 1);
    for (char c : text) {
        if (!c || at + 1 >= size) break;
        buffer[at++] = c;
    }
    buffer[at] = '\0';
}

} // namespace
} // namespace qvx::peripherals

using namespace qvx;
using namespace qvx::peripherals;

extern "C" QVX_API int32_t QVX_CALL WStartCall(QvxHandle handle, const char *number) QVX_GUARD {
    Line line;
    return dial(handle, number, line) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WStartCall_Bln(QvxHandle handle, const char *number) QVX_GUARD {
    prepare_call(handle);
    Line line;
    return dial(handle, number, line) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WStartCall_Bln_Return(QvxHandle handle, const char *number, uint8_t *length,
                                                         char *answer) QVX_GUARD {
    if (!length || !answer) return 0;
    prepare_call(handle);
    Line line;
    if (!dial(handle, number, line)) {
        *length = 0;
        return 0;
    }
    std::memcpy(answer, line.data, line.length);
    answer[line.length] = '\0';
    *length = line.length;
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WStartMoni_Bln_Return(QvxHandle handle, uint8_t *monitorLength,
                                                         uint8_t *pinLength, char *monitorText, char *pinText) QVX_GUARD {
    if (!monitorLength || !pinLength || !monitorText || !pinText) return 0;
    monitorText[0] = '\0';
    *monitorLength = 0;
    pinText[0] = '\0';
    *pinLength = 0;
    if (!WRemoteControl(handle, "at^moni\r")) return 0;

    bool complete = false;
    for (int attempt = 0; attempt < monitor_attempts && !complete; ++attempt) {
        Line line;
        if (next_line(handle, line)) {
            append_text(monitorText, monitor_text_size, line.text());
            // A byte: it stays at 255 rather than wrapping round.
            *monitorLength = static_cast<uint8_t>(std::min(*monitorLength + line.length, 255));
            complete = line.has("OK");
        }
        if (!complete) platform::sleep_ms(handle, monitor_pause_ms);
    }
    // A report that never finished: the PIN state is not asked for.
    if (!complete) return 0;

    if (!WRemoteControl(handle, "at+cpin?\r")) return 0;
    for (int attempt = 0; attempt < pin_attempts; ++attempt) {
        Line line;
        if (!next_line(handle, line)) {
            platform::sleep_ms(handle, pin_pause_ms);
            continue;
        }
        *pinLength = line.length;
        pinText[0] = '\0';
        append_text(pinText, answer_text_size, line.text());
        // The phone's refusal is an answer too: it is handed out with result 1.
        if (line.has("ERROR")) return 1;
        if (line.has("+CPIN")) {
            Line ok;
            return next_line(handle, ok) && connection::at_answer_text(ok.data, ok.length).find("OK") != std::string::npos
                       ? 1
                       : 0;
        }
    }
    return 0;
} QVX_GUARD_END

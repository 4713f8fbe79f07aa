// Version texts: hardware and software versions by selector, the interface (PCI) version,
// the software's build date and time, the mobile information record and the version label.
#include "commands/level1.h"
#include "commands/message.h"
#include "memory/software_record.h"
#include "qvx/qvx.h"
#include "transport/errors.h"
#include "transport/boundary.h"

#include <cstdio>
#include <cstring>

namespace qvx::info {
namespace request = commands::request;
namespace {

// The selector functions for hardware and software versions clear this many bytes before they ask
// the phone, and print_number never writes past it. A caller's buffer must therefore hold at least
// 32 bytes, whichever selector is used.
constexpr size_t version_text_size = 32;
constexpr size_t long_version_text_size = 64;
constexpr size_t field = 8; // characters of a build date or time

// The 0x24 rows of the version functions: no pair for an unsent request, and a 0 value is
// a version like any other.
constexpr level1::Row version_info{
    .request = request::hardware_info,
    .length = level1::exactly(3),
    .errors = {fid::WGetHardwareInfo, 0, err::level1_bad_response, err::unexpected_length,
               err::unexpected_response},
};
// The six bytes are the command, the echoed sub-command and the four bytes of the number that is
// read at offset 2.
constexpr level1::Row hardware_version_9{.request = request::hardware_version, .length = level1::exactly(6)};
constexpr level1::Row hardware_version_12{.request = request::app_data_field, .length = level1::at_least(2)};
constexpr level1::Row software_number{.request = request::software_number, .length = level1::at_least(2)};
// At least 17 bytes: the command byte, 8 for the date and 8 for the time. This lets callers read
// both fields, at offsets 1 and 9, without a further length check.
constexpr level1::Row build_date{.request = request::build_date, .length = level1::at_least(1 + 2 * field)};
constexpr level1::Row software_version{.request = request::software_version, .length = level1::at_least(2)};
constexpr level1::Row pci_version{
    .request = request::pci_info,
    .length = level1::at_least(2),
    .errors = {fid::WGetHardwareInfo, err::level1_send_failed, err::level1_bad_response,
               err::unexpected_response, err::unexpected_response},
};
// An answer of 2 to 32 bytes carries 1 to 31 characters behind its command byte, so the label and
// its closing zero fit in 32 bytes.
constexpr level1::Row version_label{.request = request::version_label, .length = level1::between(2, 32)};
constexpr level1::Row variant_text{.request = request::variant_text, .length = level1::at_least(1)};
constexpr level1::Row product_text{.request = request::product_text, .length = level1::at_least(1)};

void print_number(char *text, int32_t value) {
    std::snprintf(text, version_text_size, "%d", static_cast<int>(value));
}

// Byte 2 of a 0x24 answer echoing the selector.
int32_t info_number(QvxHandle handle, uint8_t selector, char *text) {
    level1::Answer answer;
    // The request is sent while the arguments are evaluated, so it has gone out or failed before
    // exchange deals with the answer. The list in braces is the echo expected behind the command
    // byte.
    if (!level1::exchange(handle, version_info, WGetHardwareInf(handle, selector), answer, {selector})) return 0;
    print_number(text, answer.byte(2));
    return 1;
}

// A peripheral identifier as a number.
int32_t identifier_number(int32_t (*read)(QvxHandle, uint32_t *), QvxHandle handle, char *text) {
    uint32_t id = 0;
    if (!read(handle, &id)) return 0;
    // The identifier is printed as a signed number, so 0xFFFFFFFF comes out as -1.
    print_number(text, static_cast<int32_t>(id));
    return 1;
}

// Build date and time: prefix, the date's 8 places, separator, the time's 8 places, a zero.
// A date or time shorter than 8 characters ends at its first zero byte, its other places zero.
struct DateLayout {
    const char *prefix;
    const char *separator;
};
constexpr DateLayout record_layout{"Date: ", " Time: "};      // 30 bytes in all
constexpr DateLayout information_layout{"", ", "};            // 19 bytes in all

// The position is passed by reference and moves on by 8 however short the field is, so whatever
// follows keeps its fixed offset.
void put_field(char *&at, const uint8_t *chars) {
    size_t n = 0;
    while (n < field && chars[n]) ++n;
    std::memcpy(at, chars, n);
    // The zeros stay inside the text: after a 6-character date, anyone reading it as a C string
    // stops there, although the time still stands at its usual offset.
    std::memset(at + n, 0, field - n);
    at += field;
}
void put_date_and_time(char *text, DateLayout layout, const uint8_t *date, const uint8_t *time) {
    char *at = text;
    // The lengths leave out the literals' own zeros. With record_layout the date starts at 6, the
    // separator at 14 and the time at 21, and the closing zero lands at 29. With
    // information_layout these are 0, 8, 10 and 18.
    const size_t prefix = std::strlen(layout.prefix), separator = std::strlen(layout.separator);
    std::memcpy(at, layout.prefix, prefix);
    at += prefix;
    put_field(at, date);
    std::memcpy(at, layout.separator, separator);
    at += separator;
    put_field(at, time);
    *at = '\0';
}

// Text fields of the mobile information record: the copy stops at a zero byte and the
// field's rest is zero; a full field has no terminator.
void put_text_field(uint8_t *to, const uint8_t *from, size_t available, size_t width) {
    // The count is held against both limits before a byte is looked at, so a short answer is not
    // read past its end.
    size_t n = 0;
    while (n < width && n < available && from[n]) ++n;
    std::memcpy(to, from, n);
    std::memset(to + n, 0, width - n);
}

// Selectors 5 to 15: indexes 0 to 10. A full answer continues in the next frame, whose whole
// data follows the first 30 bytes.
int32_t software_version_text(QvxHandle handle, uint8_t selector, char *text) {
    // The caller lets through 5 to 15 only, so the subtraction cannot wrap: selector 5 asks for
    // index 0, selector 15 for index 10.
    const auto index = static_cast<uint8_t>(selector - 5);
    level1::Answer answer;
    if (!level1::exchange(handle, software_version,
                          commands::send(handle, request::software_version, index), answer, {index}))
        return 0;
    // The command byte and the echoed index are not text. The row demands at least 2 bytes, so the
    // length cannot fall below zero.
    size_t length = answer.length - 2u;
    std::memcpy(text, answer.bytes(2), length);
    if (answer.length == QVX_FRAME_DATA_SIZE) {
        uint8_t type = 0, n = 0, more[QVX_FRAME_DATA_SIZE];
        // A continuation that does not arrive is no failure: the text then ends after its first 30
        // bytes. With a full second frame the caller's buffer needs 30 + 32 + 1 = 63 bytes.
        if (WComRead(handle, &type, &n, more)) {
            std::memcpy(text + length, more, n);
            length += n;
        }
    }
    // The zero is written explicitly because a continued text can run past the 32 bytes cleared
    // beforehand.
    text[length] = '\0';
    return 1;
}

} // namespace
} // namespace qvx::info

using namespace qvx;
using namespace qvx::info;

extern "C" QVX_API int32_t QVX_CALL WGetHardwareVersion(QvxHandle handle, uint8_t selector, char *text) QVX_GUARD {
    if (!text) return 0;
    // Clearing comes first, so a failed exchange or an unknown selector leaves an empty text. It
    // also supplies the closing zero for the cases that copy raw bytes.
    std::memset(text, 0, version_text_size);
    switch (selector) {
    case 1: case 4: case 5: case 6: return info_number(handle, selector, text);
    case 7: return identifier_number(WReadBlueToothID, handle, text);
    case 9: {
        // Selector 9 is not sent itself: the request carries 2 as its sub-command, and that 2 is
        // what the answer must echo.
        constexpr uint8_t sub = 0x02;
        level1::Answer answer;
        if (!level1::exchange(handle, hardware_version_9, commands::send(handle, request::hardware_version, sub),
                              answer, {sub}))
            return 0;
        print_number(text, static_cast<int32_t>(answer.dword(2)));
        return 1;
    }
    case 12: {
        level1::Answer answer;
        // Here the selector doubles as the sub-command, so 12 goes out and 12 must come back.
        if (!level1::exchange(handle, hardware_version_12, commands::send(handle, request::app_data_field, selector),
                              answer, {selector}))
            return 0;
        // As they came, at most 30 bytes: the buffer keeps a zero behind them.
        std::memcpy(text, answer.bytes(2), answer.length - 2u);
        return 1;
    }
    case 13: {
        uint8_t id[8];
        if (!WReadBatteryID(handle, id)) return 0;
        // The eight bytes are copied as they are, not printed as a number. The ninth byte is still
        // zero from the clearing.
        std::memcpy(text, id, sizeof id);
        return 1;
    }
    case 14: return identifier_number(WReadCameraID, handle, text);
    case 15: return identifier_number(WReadFMRadioID, handle, text);
    default: return 0;
    }
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGetSoftwareVersion(QvxHandle handle, uint8_t selector, char *text) QVX_GUARD {
    if (!text) return 0;
    std::memset(text, 0, version_text_size);
    if (selector >= 5 && selector <= 15) return software_version_text(handle, selector, text);
    switch (selector) {
    case 1: {
        level1::Answer answer;
        // This request has no sub-command and so expects no echo, which puts the value at byte 1
        // instead of byte 2.
        if (!level1::exchange(handle, software_number, commands::send(handle, request::software_number), answer))
            return 0;
        print_number(text, answer.byte(1));
        return 1;
    }
    case 2: case 3: return info_number(handle, selector, text);
    case 4: {
        level1::Answer answer;
        if (!level1::exchange(handle, build_date, commands::send(handle, request::build_date), answer)) return 0;
        put_date_and_time(text, information_layout, answer.bytes(1), answer.bytes(1 + field));
        return 1;
    }
    default: return 0;
    }
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGetPciVersion(QvxHandle handle, uint8_t selector, char *text) QVX_GUARD {
    if (!text) return 0;
    text[0] = '\0';
    level1::Answer answer;
    if (!level1::exchange(handle, pci_version, WGetPciInf(handle, selector), answer, {selector})) return 0;
    // At most 32 - 2 = 30 characters are left, so text needs room for 31 bytes. On failure it
    // holds an empty string.
    const size_t length = answer.length - 2u;
    std::memcpy(text, answer.bytes(2), length);
    text[length] = '\0';
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadSWVersion(QvxHandle handle, char *text) QVX_GUARD {
    if (!text) return 0;
    const auto record = memory::software_record(handle);
    if (!record.address) return 0;
    uint8_t bytes[2 * field];
    // Date and time lie next to each other in the phone's memory, so one read of 16 bytes from the
    // date's offset gets both. The end address passed is the first one not read.
    const uint32_t start = *record.address + memory::record::build_date;
    if (!WPeekMemory(handle, start, start + sizeof bytes, bytes)) return 0;
    put_date_and_time(text, record_layout, bytes, bytes + field);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadD27XSWVersion(QvxHandle handle, char *text) QVX_GUARD {
    if (!text) return 0;
    level1::Answer answer;
    // The same request as selector 4 of WGetSoftwareVersion, laid out with the longer prefixes.
    // The text is untouched unless the answer was accepted, and needs 30 bytes.
    if (!level1::exchange(handle, build_date, commands::send(handle, request::build_date), answer)) return 0;
    put_date_and_time(text, record_layout, answer.bytes(1), answer.bytes(1 + field));
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGetMobileInformation(QvxHandle handle, uint8_t *info) QVX_GUARD {
    if (!info) return 0;
    const auto record = memory::software_record(handle);
    if (!record.address) return 0;
    // Offsets 80 to 127 in one read: the variant byte and the two texts.
    constexpr uint32_t first = memory::record::variant, end = memory::record::product + 16;
    uint8_t bytes[end - first];
    if (!WPeekMemory(handle, *record.address + first, *record.address + end, bytes)) return 0;
    // The result is 33 bytes: the variant at 0, then two 16-byte texts at 1 and 17.
    info[0] = bytes[0];
    put_text_field(info + 1, bytes + (memory::record::speech_group - first), 16, 16);
    put_text_field(info + 17, bytes + (memory::record::product - first), 16, 16);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGetD27XMobileInformation(QvxHandle handle, uint8_t *info) QVX_GUARD {
    if (!info) return 0;
    level1::Answer answer;
    // Three exchanges fill the same 33-byte layout that WGetMobileInformation reads from memory.
    // They share one answer, so what is wanted has to be copied out before the next exchange. A
    // failure in the second or third leaves the earlier parts in info.
    if (!level1::exchange(handle, software_number, commands::send(handle, request::software_number), answer))
        return 0;
    info[0] = answer.byte(1);
    if (!level1::exchange(handle, variant_text, commands::send(handle, request::variant_text), answer)) return 0;
    // The answer's length without its command byte bounds the copy. An answer of one byte is
    // accepted and gives 16 zeros.
    put_text_field(info + 1, answer.bytes(1), answer.length - 1u, 16);
    if (!level1::exchange(handle, product_text, commands::send(handle, request::product_text), answer)) return 0;
    put_text_field(info + 17, answer.bytes(1), answer.length - 1u, 16);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadIntSWVersionLabel(QvxHandle handle, char *text) QVX_GUARD {
    if (!text) return 0;
    text[0] = '\0';
    level1::Answer answer;
    if (!level1::exchange(handle, version_label, commands::send(handle, request::version_label), answer)) return 0;
    const size_t length = answer.length - 1u;
    std::memcpy(text, answer.bytes(1), length);
    text[length] = '\0';
    return 1;
} QVX_GUARD_END

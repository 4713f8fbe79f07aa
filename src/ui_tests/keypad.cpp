// Remote keypad: redirection, key presses and key reports for each model's key map, and
// the Z9's key test and key scan. The application names keys by characters that stay the
// same across models; each model's map turns them into the codes its phone knows.
#include "commands/level1.h"
#include "commands/message.h"
#include "commands/protocol.h"
#include "qvx/qvx.h"
#include "transport/boundary.h"
#include "transport/errors.h"

#include <array>
#include <cstddef>
#include <span>

namespace qvx::ui_tests {
namespace {

using commands::request::key_report;
using commands::request::z9_keys;

constexpr uint8_t state_flag = 0x80;

// Only the answer's arrival counts for these, and none stores a pair of its own.
constexpr level1::Row redirect_row{.request = commands::request::redirect_keypad};
constexpr level1::Row restore_row{.request = commands::request::restore_keypad};
constexpr level1::Row press_row{.request = commands::request::press_key};
constexpr level1::Row z9_row{.request = z9_keys};
// A scan start leaves frames on the line that belong to no one: read and dropped.
constexpr level1::Row scan_start_row{.request = z9_keys, .drain = 255};
// A key report carries the key byte after its command byte.
constexpr level1::Row report_row{.request = key_report, .length = level1::at_least(2)};
constexpr level1::Row asked_report_row{
    .request = key_report, .length = level1::at_least(2), .errors = level1::errors(fid::WGetHT09Keypad, err::incomplete)};
constexpr level1::Row slider_state_row{.request = commands::request::slider_key_state,
                                       .length = level1::at_least(2),
                                       .errors = level1::errors(fid::WTestSliderKeyState, err::incomplete)};

struct KeyCode {
    char key;
    uint8_t code;
};

// A model's map: the codes its press function sends, gathered from up to three tables
// (models that extend another model's map share its table), and codes its get function
// also reads back. Codes are 7 bits with the key-state flag above them, except where the
// whole byte is the code (the Z9).
struct KeyMap {
    std::array<std::span<const KeyCode>, 3> keys{};
    std::span<const KeyCode> read_also{};
    bool upper_case = false;  // the HT09 names its letters in upper case
    bool whole_byte = false;  // the Z9
    bool asks = false;        // the HT09 reports a key only when asked
    char unknown = 0;         // what an unknown code reads as; 0: it is refused
};

// ---- The maps ----
constexpr KeyCode common[] = {
    {'0', 0x30}, {'1', 0x31}, {'2', 0x32}, {'3', 0x33}, {'4', 0x34}, {'5', 0x35}, {'6', 0x36},
    {'7', 0x37}, {'8', 0x38}, {'9', 0x39}, {'*', 0x2A}, {'#', 0x23}, {'(', 0x0B}, {')', 0x0C},
};
constexpr KeyCode r62[] = {{'b', 0x05}, {'d', 0x0E}, {'i', 0x07}, {'m', 0x06}, {'u', 0x0D},
                           {'w', 0x04}, {'x', 0x01}, {'y', 0x02}, {'z', 0x03}};
constexpr KeyCode d27x[] = {{'c', 0x09}, {'x', 0x21}, {'y', 0x22}, {'z', 0x08}};
constexpr KeyCode d27x_read_also[] = {{'x', 0x01}, {'y', 0x02}, {'z', 0x03}};
// G74 and N83 share this map; the V28 and the N83 slider add to it.
constexpr KeyCode g74[] = {{'d', 0x0E}, {'f', 0x3D}, {'g', 0x3E}, {'m', 0x06}, {'t', 0x3B},
                           {'u', 0x0D}, {'v', 0x3C}, {'w', 0x04}, {'x', 0x01}};
constexpr KeyCode v28_extra[] = {{'p', 0x3F}};
constexpr KeyCode slider_extra[] = {{'p', 0x19}, {'q', 0x16}, {'r', 0x17}, {'s', 0x18}};
constexpr KeyCode g74_hinge[] = {{'b', 0x05}, {'t', 0x3B}, {'v', 0x3C}, {'w', 0x04}, {'x', 0x01}};
constexpr KeyCode j68[] = {{'b', 0x05}, {'d', 0x0E}, {'m', 0x06}, {'u', 0x0D},
                           {'w', 0x04}, {'x', 0x01}, {'y', 0x02}, {'z', 0x03}};
constexpr KeyCode z9[] = {
    {'0', 0x30}, {'1', 0x31}, {'2', 0x32}, {'3', 0x33}, {'4', 0x34}, {'5', 0x35}, {'6', 0x36},
    {'7', 0x37}, {'8', 0x38}, {'9', 0x39}, {'*', 0x2A}, {'#', 0x7F}, {'(', 0xC4}, {')', 0xC5},
    {'a', 0xB4}, {'c', 0x01}, {'d', 0xAB}, {'f', 0x0E}, {'g', 0x0F}, {'p', 0xA7}, {'s', 0x12},
    {'t', 0x10}, {'u', 0xAA}, {'v', 0x11}, {'w', 0xA5}, {'x', 0xA4},
};
constexpr KeyCode ht09[] = {
    {'0', 0x30}, {'1', 0x31}, {'2', 0x32}, {'3', 0x33}, {'4', 0x34}, {'5', 0x35}, {'6', 0x36},
    {'7', 0x37}, {'8', 0x38}, {'9', 0x39}, {'*', 0x2A}, {'#', 0x23}, {'A', 0x41}, {'B', 0x42},
    {'C', 0x43}, {'D', 0x44}, {'E', 0x45}, {'F', 0x46}, {'H', 0x48}, {'I', 0x49}, {'J', 0x4A},
    {'L', 0x4C},
};
constexpr KeyCode ht09_read_also[] = {{' ', 0x00}};

constexpr KeyMap r62_map{.keys = {common, r62}};
constexpr KeyMap d27x_map{.keys = {common, d27x}, .read_also = d27x_read_also};
constexpr KeyMap v28_map{.keys = {common, g74, v28_extra}};
constexpr KeyMap g74_map{.keys = {common, g74}};
constexpr KeyMap g74_hinge_map{.keys = {common, g74_hinge}};
constexpr KeyMap j68_map{.keys = {common, j68}};
constexpr KeyMap n83_map = g74_map;
constexpr KeyMap n83_slider_map{.keys = {common, g74, slider_extra}};
constexpr KeyMap ht09_map{.keys = {ht09}, .read_also = ht09_read_also, .upper_case = true, .asks = true};
constexpr KeyMap z9_map{.keys = {z9}, .whole_byte = true, .unknown = '?'};

constexpr char fold_case(char c, bool upper) {
    if (upper && c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return c;
}

// The code the press function sends for a character; false when the model lacks the key.
bool code_of(const KeyMap &map, char key, uint8_t &code) {
    const char wanted = fold_case(key, map.upper_case);
    for (const auto &table : map.keys)
        for (const auto &k : table)
            if (k.key == wanted) {
                code = k.code;
                return true;
            }
    return false;
}

// The character a code reads back as; false when it is unknown and the map refuses it.
bool key_of(const KeyMap &map, uint8_t code, char &key) {
    for (const auto &table : map.keys)
        for (const auto &k : table)
            if (k.code == code) {
                key = k.key;
                return true;
            }
    for (const auto &k : map.read_also)
        if (k.code == code) {
            key = k.key;
            return true;
        }
    if (!map.unknown) return false;
    key = map.unknown;
    return true;
}

int32_t press_key(QvxHandle handle, const KeyMap &map, char key, int32_t state) {
    uint8_t code = 0;
    if (!code_of(map, key, code)) return 0;
    if (state == 1) code = static_cast<uint8_t>(code | state_flag);
    return level1::exchange(handle, press_row, WPressKey(handle, code)) ? 1 : 0;
}

int32_t get_key(QvxHandle handle, const KeyMap &map, char *key, uint32_t *state) {
    if (!key || !state) return 0;
    level1::Answer answer;
    // A report without its key byte says nothing.
    const bool reported = map.asks
                              ? level1::exchange(handle, asked_report_row, commands::send(handle, key_report), answer)
                              : level1::receive(handle, report_row, answer);
    if (!reported) return 0;
    const uint8_t key_byte = answer.byte(1);
    // The flag is passed on even when the code turns out unknown.
    *state = (key_byte & state_flag) ? 1 : 0;
    const auto code = map.whole_byte ? key_byte : static_cast<uint8_t>(key_byte & ~state_flag);
    return key_of(map, code, *key) ? 1 : 0;
}

// ---- Z9 key scan ----
constexpr size_t first_frame_stream = QVX_FRAME_DATA_SIZE - 1; // behind the 0x89 byte

// Records go into the caller's array while it has room; the rest are counted as dropped.
class ScanRecords {
  public:
    ScanRecords(KeyScanRecord *records, uint32_t capacity) : records_(records), capacity_(capacity) {}
    void add(uint8_t code, uint8_t event) {
        if (stored_ == capacity_) {
            dropped_ = true;
            return;
        }
        char key = 0;
        key_of(z9_map, code, key);
        records_[stored_].key = key;
        records_[stored_].event = event;
        ++stored_;
    }
    uint32_t stored() const { return stored_; }
    bool dropped() const { return dropped_; }

  private:
    KeyScanRecord *records_;
    uint32_t capacity_;
    uint32_t stored_ = 0;
    bool dropped_ = false;
};

// The report is one stream of (code, event) pairs across frames; a pair may straddle two.
class PairStream {
  public:
    explicit PairStream(ScanRecords &records) : records_(records) {}
    void feed(const uint8_t *bytes, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            if (!carried_) {
                code_ = bytes[i];
                carried_ = true;
            } else {
                records_.add(code_, bytes[i]);
                carried_ = false;
            }
        }
    }

  private:
    ScanRecords &records_;
    uint8_t code_ = 0;
    bool carried_ = false;
};

// The rest of a report: frames of any type, read until the line stays quiet for one
// time-out. A phone that never stops sending cannot hold the call forever.
constexpr int report_frame_limit = 4096;
void read_report(QvxHandle handle, PairStream &stream) {
    for (int i = 0; i < report_frame_limit; ++i) {
        uint8_t type = 0, length = 0;
        uint8_t data[QVX_FRAME_DATA_SIZE];
        if (!WComRead(handle, &type, &length, data)) return;
        stream.feed(data, length);
    }
}

} // namespace
} // namespace qvx::ui_tests

using namespace qvx;
using namespace qvx::ui_tests;

extern "C" QVX_API int32_t QVX_CALL WRedirectKeypad(QvxHandle handle) QVX_GUARD {
    return level1::exchange(handle, redirect_row, WRedirectKey(handle)) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WRestoreKeypad(QvxHandle handle) QVX_GUARD {
    return level1::exchange(handle, restore_row, WRestoreKey(handle)) ? 1 : 0;
} QVX_GUARD_END

#define QVX_KEYPAD(model, map)                                                                     \
    extern "C" QVX_API int32_t QVX_CALL WPress##model##Keypad(QvxHandle handle, char key,         \
                                                              int32_t state) QVX_GUARD {           \
        return press_key(handle, map, key, state);                                                 \
    }                                                                                              \
    QVX_GUARD_END                                                                                  \
    extern "C" QVX_API int32_t QVX_CALL WGet##model##Keypad(QvxHandle handle, char *key,          \
                                                            uint32_t *state) QVX_GUARD {           \
        return get_key(handle, map, key, state);                                                   \
    }                                                                                              \
    QVX_GUARD_END
QVX_KEYPAD(R62, r62_map)
QVX_KEYPAD(D27X, d27x_map)
QVX_KEYPAD(V28, v28_map)
QVX_KEYPAD(G74, g74_map)
QVX_KEYPAD(G74Hinge, g74_hinge_map)
QVX_KEYPAD(J68, j68_map)
QVX_KEYPAD(N83, n83_map)
QVX_KEYPAD(N83Slider, n83_slider_map)
QVX_KEYPAD(HT09, ht09_map)
#undef QVX_KEYPAD

extern "C" QVX_API int32_t QVX_CALL WPressKeypadZ9(QvxHandle handle, char key, int32_t state) QVX_GUARD {
    return press_key(handle, z9_map, key, state);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WTestKeyZ9(QvxHandle handle, char *key, uint32_t *result) QVX_GUARD {
    if (!key || !result) return 0;
    uint8_t expected = 0;
    // A key the Z9 lacks can never be the one pressed.
    const bool known = code_of(z9_map, *key, expected);
    level1::Answer answer; // bytes the phone did not send read as 0
    if (!level1::exchange(handle, z9_row, commands::send(handle, z9_keys), answer)) return 0;
    const uint8_t reported = answer.byte(1), status = answer.byte(2);
    key_of(z9_map, reported, *key);
    if (status == 1) {
        *result = 1;
        return 1;
    }
    if (status == 2 && known && reported == expected) {
        *result = 0;
        return 1;
    }
    *result = 2;
    return 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WStartScanKeypadZ9(QvxHandle handle) QVX_GUARD {
    return level1::exchange(handle, scan_start_row, commands::send(handle, z9_keys)) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WStopScanKeypadZ9(QvxHandle handle, uint32_t *count,
                                                      KeyScanRecord *records) QVX_GUARD {
    if (!count || (*count && !records)) return 0;
    ScanRecords stored(records, *count);
    level1::Answer answer;
    if (!level1::exchange(handle, z9_row, commands::send(handle, z9_keys), answer)) return 0;
    PairStream stream(stored);
    const size_t first = answer.length > 0 ? answer.length - 1u : 0u;
    stream.feed(answer.bytes(1), first);
    // A first frame that is not full is the whole report; after a full one the report goes
    // on in frames of any type until the line is quiet.
    if (first == first_frame_stream) read_report(handle, stream);
    *count = stored.stored();
    return stored.dropped() ? 0 : 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WSetSliderKeyInterruptState(QvxHandle handle, char key,
                                                                uint8_t state) QVX_GUARD {
    // The phone knows the slider's 'p' key as 's'; every character goes out as a character.
    const auto sent = static_cast<uint8_t>(key == 'p' ? 's' : key);
    if (!commands::send(handle, commands::request::slider_key_interrupt, sent, state))
        return fail(fid::WSetSliderKeyInterruptState, err::level1_send_failed);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WTestSliderKeyState(QvxHandle handle, uint32_t *first,
                                                        uint32_t *second) QVX_GUARD {
    if (!first || !second) return 0;
    level1::Answer answer;
    if (!level1::exchange(handle, slider_state_row, commands::send(handle, slider_state_row.request), answer))
        return 0;
    *first = answer.byte(1) ? 1 : 0;
    // A flag the phone did not send is off.
    *second = answer.length >= 3 && answer.byte(2) ? 1 : 0;
    return 1;
} QVX_GUARD_END

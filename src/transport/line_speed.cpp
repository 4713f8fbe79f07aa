// Serial-card configuration in the settings store and the negotiation of line speeds above
// 115200 baud with the phone.
#include "transport/line_speed.h"

#include "commands/level1.h"
#include "commands/protocol.h"
#include "platform/platform.h"
#include "qvx/qvx.h"
#include "transport/boundary.h"
#include "transport/errors.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace qvx::transport::line_speed {
namespace {

// Bit-reversed CRC-24 table for the reversed constant 0xAD85DD.
constexpr std::array<uint32_t, 256> make_crc_table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t t = 0; t < 256; ++t) {
        uint32_t v = t;
        for (int i = 0; i < 8; ++i) v = (v & 1u) ? (v >> 1) ^ 0xAD85DDu : v >> 1;
        table[t] = v;
    }
    return table;
}
constexpr std::array<uint32_t, 256> crc_table = make_crc_table();

struct SpeedText {
    uint32_t speed;
    const char *text;
};

constexpr SpeedText request_texts[] = {
    {4800, "4800"},     {9600, "9600"},     {14400, "14400"},   {19200, "19200"},
    {23040, "23040"},   {28800, "28800"},   {38400, "38400"},   {57600, "57600"},
    {100000, "100000"}, {115200, "115200"}, {200000, "200000"}, {203000, "203000"},
    {230400, "230000"}, {400000, "400000"}, {406000, "406000"}, {460800, "460000"},
};

constexpr SpeedText answer_texts[] = {
    {4800, "4800"},     {9600, "9600"},     {14400, "14400"},   {19200, "19200"},
    {23040, "23040"},   {28800, "28800"},   {38400, "38400"},   {57600, "57600"},
    {100000, "100000"}, {115200, "115200"}, {200000, "200000"}, {203000, "203000"},
    {230400, "230400"}, {400000, "400000"}, {406000, "406000"}, {460800, "460800"},
};

// PC port speed and phone speed code per serial card type (1, 2, 3) for the speeds that
// ordinary ports cannot all make; 0 = none.
struct CardSpeeds {
    uint32_t wanted;
    uint32_t pc[3];
    uint32_t phone[3];
};
constexpr CardSpeeds card_speeds[] = {
    {203000, {203000, 199219, 203000}, {203000, 200000, 203000}},
    {406000, {406000, 398438, 406000}, {406000, 400000, 406000}},
    {230400, {230400, 0, 0}, {230400, 0, 0}},
    {460800, {460800, 0, 0}, {460800, 0, 0}},
};

std::optional<uint32_t> mapped(uint32_t card, uint32_t speed, bool phone_side) {
    if (speed <= 115200) return speed;
    for (const CardSpeeds &row : card_speeds) {
        if (row.wanted != speed) continue;
        if (card < 1 || card > 3) return std::nullopt;
        const uint32_t v = phone_side ? row.phone[card - 1] : row.pc[card - 1];
        return v ? std::optional<uint32_t>(v) : std::nullopt;
    }
    return speed;
}

constexpr const char *key = "QVX_Library";

constexpr const char *card_missing_text =
    "You haven't yet configured your type of serial card.\n"
    "Please run the 'linecfg' tool and select the type of serial card you are using in this PC.\n"
    "Baudrates above 115200 baud are not available to QVX tools until you have done this.";

// The card type from the settings store; a key without a usable value also tells the user.
uint32_t serial_card_type() {
    if (!platform::settings::key_exists(key)) return 0;
    auto v = platform::settings::read(key, "SerialCard");
    if (!v || v->kind != platform::settings::Kind::dword) {
        platform::notice(nullptr, "QVX configuration error", card_missing_text);
        return 0;
    }
    return v->number;
}

} // namespace

std::array<uint8_t, 3> check_bytes(const uint8_t *bytes, size_t count) {
    // Pack two input bytes into one: for an odd count the first byte stands alone.
    std::vector<uint8_t> packed((count + 1) / 2, 0);
    size_t k = 0;
    unsigned f = count & 1u;
    for (size_t i = 0; i < count; ++i) {
        if (f == 0)
            packed[k] = static_cast<uint8_t>(bytes[i] << 4);
        else
            packed[k++] |= bytes[i];
        f = 1 - f;
    }
    uint8_t r0 = static_cast<uint8_t>(~packed[0]), r1 = static_cast<uint8_t>(~packed[1]),
            r2 = static_cast<uint8_t>(~packed[2]);
    for (size_t i = 3; i < packed.size(); ++i) {
        const uint32_t entry = crc_table[r0];
        r0 = static_cast<uint8_t>((entry & 0xFFu) ^ r1);
        r1 = static_cast<uint8_t>(((entry >> 8) & 0xFFu) ^ r2);
        r2 = static_cast<uint8_t>(((entry >> 16) & 0xFFu) ^ packed[i]);
    }
    return {r0, r1, r2};
}

const char *request_text(uint32_t speed) {
    for (const SpeedText &s : request_texts)
        if (s.speed == speed) return s.text;
    return "57600";
}

} // namespace qvx::transport::line_speed

using namespace qvx;
using namespace qvx::transport;

extern "C" QVX_API int32_t QVX_CALL WConfigureRequest(QvxHandle handle, uint32_t speed) QVX_GUARD {
    const char *text = line_speed::request_text(speed);
    const size_t length = std::strlen(text);
    uint8_t data[QVX_FRAME_DATA_SIZE];
    data[0] = commands::request::line_speed.command;
    std::memcpy(data + 1, text, length);
    const auto check = line_speed::check_bytes(data, 1 + length);
    std::memcpy(data + 1 + length, check.data(), 3);
    return WComWrite(handle, commands::request::line_speed.type, static_cast<uint8_t>(1 + length + 3),
                     data);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WTestCRC(int32_t length, uint8_t *data) QVX_GUARD {
    // The check covers at least five bytes: 0xCC, four characters of text, three check bytes.
    if (!data || length < 8) return 0;
    const size_t covered = static_cast<size_t>(length) - 3;
    data[0] = commands::request::line_speed.command;
    const auto check = line_speed::check_bytes(data, covered);
    return std::memcmp(check.data(), data + covered, 3) == 0 ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGetBaudRate(const char *text, uint32_t *speed) QVX_GUARD {
    if (!text) return 0;
    // The answer's text runs into its check bytes, so each candidate is compared over its own
    // length; the longest match wins ("230400" over "23040").
    size_t best_length = 0;
    uint32_t best = 0;
    for (const auto &candidate : line_speed::answer_texts) {
        const size_t n = std::strlen(candidate.text);
        if (n > best_length && std::strncmp(text, candidate.text, n) == 0) {
            best_length = n;
            best = candidate.speed;
        }
    }
    if (best_length == 0) return 0;
    if (speed) *speed = best;
    return 1;
} QVX_GUARD_END

namespace {

platform::settings::Value dword_value(uint32_t v) {
    platform::settings::Value value;
    value.kind = platform::settings::Kind::dword;
    value.number = v;
    return value;
}

// The stored speed is one record of two or three values, each its own rewrite of the settings
// store: two threads storing at once would leave one's port beside the other's speed, and a
// read between the values would see half a record.
std::mutex record_mutex;

int32_t write_registry(int32_t port_index, uint32_t speed, const uint32_t *card_type) {
    const std::lock_guard lock(record_mutex);
    if (!platform::settings::create_key(line_speed::key)) return 0;
    // A value that did not go in (a settings file the store refuses to rewrite) is not
    // reported as stored.
    bool written = platform::settings::write(line_speed::key, "Baudrate", dword_value(speed));
    platform::settings::Value port;
    port.kind = platform::settings::Kind::binary;
    port.bytes = {static_cast<uint8_t>(port_index + 1)};
    written = platform::settings::write(line_speed::key, "ComPort", port) && written;
    if (card_type)
        written = platform::settings::write(line_speed::key, "SerialCard", dword_value(*card_type)) &&
                  written;
    return written ? 1 : 0;
}

int32_t read_registry(int32_t *port_index, uint32_t *speed, uint32_t *card_type) {
    if (port_index) *port_index = 0;
    if (speed) *speed = 57600;
    if (card_type) *card_type = 0;
    const std::lock_guard lock(record_mutex);
    if (!platform::settings::key_exists(line_speed::key)) return 0;
    auto port = platform::settings::read(line_speed::key, "ComPort");
    if (!port || port->kind != platform::settings::Kind::binary || port->bytes.size() != 1) return 0;
    if (port_index) *port_index = static_cast<int32_t>(port->bytes[0]) - 1;
    auto baud = platform::settings::read(line_speed::key, "Baudrate");
    if (!baud || baud->kind != platform::settings::Kind::dword) return 0;
    if (speed) *speed = baud->number;
    if (card_type) {
        auto card = platform::settings::read(line_speed::key, "SerialCard");
        if (!card || card->kind != platform::settings::Kind::dword) return 0;
        *card_type = card->number;
    }
    return 1;
}

// Moves the PC's port to `speed` and pings; false when either fails.
bool switch_and_ping(QvxHandle handle, uint32_t speed, bool &configure_failed) {
    if (!WComConfigure(handle, speed)) {
        configure_failed = true;
        return false;
    }
    return WPingMobile(handle) != 0;
}

} // namespace

extern "C" QVX_API int32_t QVX_CALL WComWriteRegistry(int32_t port_index, uint32_t speed) QVX_GUARD {
    return write_registry(port_index, speed, nullptr);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WComWriteRegistryEx(int32_t port_index, uint32_t speed,
                                                        uint32_t card_type) QVX_GUARD {
    return write_registry(port_index, speed, &card_type);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WComReadRegistry(int32_t *port_index, uint32_t *speed) QVX_GUARD {
    return read_registry(port_index, speed, nullptr);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WComReadRegistryEx(int32_t *port_index, uint32_t *speed,
                                                       uint32_t *card_type) QVX_GUARD {
    uint32_t card = 0;
    const int32_t ok = read_registry(port_index, speed, &card);
    if (card_type) *card_type = card;
    return ok;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WMobileComConfigure(QvxHandle handle, uint32_t old_speed,
                                                        uint32_t new_speed) QVX_GUARD {
    auto odd = [](uint32_t s) { return s > 115200 && s % 115200 != 0; };
    uint32_t O = old_speed, N = new_speed, K = new_speed;
    if (odd(old_speed) || odd(new_speed)) {
        const uint32_t card = line_speed::serial_card_type();
        uint32_t old_wanted = old_speed;
        if (old_wanted == 200000) old_wanted = 203000;
        if (old_wanted == 400000) old_wanted = 406000;
        auto pc_old = line_speed::mapped(card, old_wanted, false);
        auto pc_new = line_speed::mapped(card, new_speed, false);
        auto phone_old = line_speed::mapped(card, old_wanted, true);
        auto phone_new = line_speed::mapped(card, new_speed, true);
        if (!pc_old || !pc_new || !phone_old || !phone_new) return 0;
        O = *pc_old;
        N = *pc_new;
        K = *phone_new;
    }
    // Prove the PC's port can make the new speed before the phone is asked to move.
    if (N > 115200 && (!WComConfigure(handle, N) || !WComConfigure(handle, O))) return 0;
    if (!WConfigureRequest(handle, K)) return 0;

    // The phone's status frame, whatever it says; judged below.
    constexpr level1::Row speed_answer{.request = commands::request::link_answer};
    level1::Answer answer;
    const bool answered = level1::receive(handle, speed_answer, answer);
    bool configure_failed = false;
    auto fail = [&](uint16_t error) {
        if (configure_failed) return 0; // a failing WComConfigure ends the call at once
        return qvx::fail(fid::WMobileComConfigure, error);
    };
    // Where the phone still answers at the old speed, the old configuration is active.
    auto judge_old_speed = [&]() {
        if (!WComConfigure(handle, O)) return 0;
        return fail(WPingMobile(handle) ? err::old_configuration_active : err::connection_lost);
    };

    if (!answered) {
        if (WPingMobile(handle)) return fail(err::old_configuration_active);
        if (switch_and_ping(handle, N, configure_failed)) return 1;
        if (configure_failed || !WComConfigure(handle, O)) return 0;
        return fail(err::connection_lost);
    }
    if (answer.byte(0) == 0xCF) {
        return fail(WPingMobile(handle) ? err::old_configuration_active : err::connection_lost);
    }
    uint32_t confirmed = 0;
    const bool good = answer.byte(0) == 0xCC && WTestCRC(answer.length, answer.data.data()) &&
                      WGetBaudRate(reinterpret_cast<const char *>(answer.bytes(1)), &confirmed) &&
                      confirmed == K;
    if (switch_and_ping(handle, N, configure_failed)) return 1;
    if (configure_failed) return 0;
    if (good) {
        if (!WComConfigure(handle, O)) return 0;
        return fail(err::connection_lost);
    }
    return judge_old_speed();
} QVX_GUARD_END

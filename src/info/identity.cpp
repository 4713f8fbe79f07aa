// The phone's and the SIM card's identities: IMEI, IMSI, SIM card identifier, network and PIN
// states over the tunnelled AT channel, the IMEI from the information service, and the
// customer IMEI held by the block-store service.
#include "commands/level1.h"
#include "commands/message.h"
#include "connection/at_answer.h"
#include "qvx/qvx.h"
#include "stores/block_service.h"
#include "transport/boundary.h"

#include <cstring>
#include <string>

namespace qvx::info {
namespace request = commands::request;
namespace {

constexpr size_t imei_digits = 15;
constexpr size_t sim_text = 20;
// Whatever else the phone says after the answer is read and dropped, but never for ever.
constexpr uint8_t most_drained = 32;

constexpr level1::Row at_answer{.request = request::at_answer, .drain = most_drained};
constexpr level1::Row at_line{.request = request::at_answer};
constexpr level1::Row information_imei{.request = request::imei};
constexpr level1::Row init_imei{.request = request::init_imei, .length = level1::exactly(2)};
constexpr level1::Row simulate_chip_card{.request = request::simulate_chip_card};

std::string text_of(const level1::Answer &answer) {
    return connection::at_answer_text(answer.data.data(), answer.length);
}

// Up to `count` characters of text from `start`, never past its end; a zero ends the copy.
// The rest of the field is zero.
void copy_field(char *to, const std::string &text, size_t start, size_t count) {
    size_t n = 0;
    while (n < count && start + n < text.size() && text[start + n]) {
        to[n] = text[start + n];
        ++n;
    }
    std::memset(to + n, 0, count - n);
}

// Ends the text at its first character below "0" (signed: bytes of 0x80 and above too).
void cut_below_zero(char *text) {
    for (size_t i = 0; text[i]; ++i) {
        if (static_cast<int8_t>(text[i]) < static_cast<int8_t>('0')) {
            text[i] = '\0';
            return;
        }
    }
}

// The IMEI from the information service: the characters from data byte 2 on that arrived, at
// most 15, and a zero. `exact` asks for the full 18-byte answer.
int32_t imei_from_information(QvxHandle handle, char *imei, bool exact) {
    level1::Answer answer;
    if (!level1::exchange(handle, information_imei, commands::send(handle, request::imei), answer)) return 0;
    if (exact ? answer.length != 18 : answer.length <= 2) return 0;
    const std::string text(reinterpret_cast<const char *>(answer.bytes(2)), answer.length - 2u);
    copy_field(imei, text, 0, imei_digits);
    imei[imei_digits] = '\0';
    return 1;
}

// The text of the first answer to an AT command, the rest of the answer drained.
bool ask(QvxHandle handle, const char *command, std::string &text) {
    level1::Answer answer;
    if (!level1::exchange(handle, at_answer, WRemoteControl(handle, command), answer)) return false;
    text = text_of(answer);
    return true;
}

// An answer of at most 20 characters from `start`, cut at the first character below "0".
void put_sim_text(char *out, const std::string &text, size_t start) {
    copy_field(out, text, start, sim_text);
    out[sim_text] = '\0';
    cut_below_zero(out);
}

// The two state queries: the marker's answer, then "OK" in the next answer or the one after.
// The value's text starts 9 places after the marker.
struct StateQuery {
    const char *command;
    const char *marker;
    bool two_digits_when_even; // the PIN state: two characters if the rest has even length
};
constexpr StateQuery network_state{"AT+CREG?\r", "+CREG:", false};
constexpr StateQuery chip_card_state{"AT+CXXPIN\r", "+CXXPIN:", true};
constexpr size_t value_offset = 9;

bool decimal(const std::string &digits, int &value) {
    if (digits.empty()) return false;
    value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

bool query_state(QvxHandle handle, const StateQuery &query, int &value) {
    level1::Answer answer;
    if (!level1::exchange(handle, at_line, WRemoteControl(handle, query.command), answer)) return false;
    const std::string text = text_of(answer);
    const size_t marker = text.find(query.marker);
    if (marker == std::string::npos) return false;
    bool ok = false;
    for (int wait = 0; wait < 2 && !ok; ++wait) {
        level1::Answer next;
        if (!level1::receive(handle, at_line, next)) return false;
        ok = text_of(next).find("OK") != std::string::npos;
    }
    if (!ok) return false;
    const size_t at = marker + value_offset;
    if (at >= text.size()) return false;
    const size_t rest = text.size() - at;
    const size_t digits = query.two_digits_when_even && rest % 2 == 0 ? 2 : 1;
    return decimal(text.substr(at, digits), value);
}

// The customer-IMEI exchanges leave the store-error number as they found it.
bool customer_exchange(QvxHandle handle, commands::Request request, const uint8_t *parameters, size_t count,
                       stores::Answer &answer) {
    const stores::KeptStoreError kept;
    return stores::exchange(handle, request.command, parameters, count, stores::Repeat::none,
                            stores::Busy::refused, answer);
}

} // namespace
} // namespace qvx::info

using namespace qvx;
using namespace qvx::info;

extern "C" QVX_API int32_t QVX_CALL WReadIMEI(QvxHandle handle, char *imei) QVX_GUARD {
    if (!imei) return 0;
    const int32_t sent = WRemoteControl(handle, "AT+CGSN\r");
    if (!sent) return 0;
    level1::Answer answer;
    if (!level1::exchange(handle, at_answer, sent, answer)) return imei_from_information(handle, imei, false);
    const std::string text = text_of(answer);
    const size_t marker = text.find("+CGSN:");
    // Some software quotes the IMEI: a text of exactly 25 characters.
    const size_t start = marker == std::string::npos ? 2 : marker + (text.size() == 25 ? 8 : 7);
    copy_field(imei, text, start, imei_digits);
    imei[imei_digits] = '\0';
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGetIMEI(QvxHandle handle, char *imei) QVX_GUARD {
    if (!imei) return 0;
    return imei_from_information(handle, imei, true);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadSerialNumber(QvxHandle handle, char *imei) QVX_GUARD {
    if (!imei) return 0;
    return imei_from_information(handle, imei, false);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WInitIMEI(QvxHandle handle) QVX_GUARD {
    level1::Answer answer;
    if (!level1::exchange(handle, init_imei, commands::send(handle, request::init_imei), answer)) return 0;
    return answer.byte(1) == 0 ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WSimulateChipCard(QvxHandle handle) QVX_GUARD {
    return level1::exchange(handle, simulate_chip_card, commands::send(handle, request::simulate_chip_card)) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadIMSI(QvxHandle handle, char *imsi) QVX_GUARD {
    if (!imsi) return 0;
    std::string text;
    if (!ask(handle, "AT+CIMI\r", text)) return 0;
    put_sim_text(imsi, text, 2);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadSimCardId(QvxHandle handle, char *id) QVX_GUARD {
    if (!id) return 0;
    std::string text;
    if (!ask(handle, "AT^SCID\r", text)) return 0;
    const size_t marker = text.find("^SCID:");
    // Without its marker the answer holds no identifier (no SIM): the buffer keeps what it had.
    if (marker == std::string::npos) return 0;
    put_sim_text(id, text, marker + 7);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGetNetworkState(QvxHandle handle, uint32_t *state) QVX_GUARD {
    int value = 0;
    if (!state || !query_state(handle, network_state, value) || value > 5) return 0;
    *state = static_cast<uint32_t>(value);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGetChipCardState(QvxHandle handle, uint32_t *state) QVX_GUARD {
    int value = 0;
    if (!state || !query_state(handle, chip_card_state, value)) return 0;
    // The phone's 99 ("unknown") follows the 19 states 0 to 18.
    if (value == 99) value = 19;
    else if (value > 18) return 0;
    *state = static_cast<uint32_t>(value);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WSetCustomerIMEIMode(QvxHandle handle, uint8_t *mode) QVX_GUARD {
    if (!mode) return 0;
    const uint8_t parameter = *mode;
    *mode = 0xFF;
    stores::Answer answer;
    if (!customer_exchange(handle, request::set_customer_imei_mode, &parameter, 1, answer) || answer.length != 4)
        return 0;
    *mode = answer.data[1];
    return answer.data[1] == 0 ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGetCustomerIMEIMode(QvxHandle handle, uint8_t *mode) QVX_GUARD {
    if (!mode) return 0;
    const uint8_t parameter = *mode;
    *mode = 0xFF;
    stores::Answer answer;
    if (!customer_exchange(handle, request::customer_imei_mode, &parameter, 1, answer)) return 0;
    if (answer.length != 3 && answer.length != 4) return 0;
    *mode = answer.data[1];
    return answer.length == 3 ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadCustomerIMEI(QvxHandle handle, char *imei) QVX_GUARD {
    if (!imei) return 0;
    std::memset(imei, 0, imei_digits + 1);
    imei[0] = static_cast<char>(0xFF);
    stores::Answer answer;
    if (!customer_exchange(handle, request::customer_imei, nullptr, 0, answer) || answer.length != 10) return 0;
    // Two digits a byte, low half first; the fifteenth is the high half of the eighth byte.
    for (size_t i = 0; i < 7; ++i) {
        imei[2 * i] = static_cast<char>('0' + (answer.data[1 + i] & 0x0F));
        imei[2 * i + 1] = static_cast<char>('0' + (answer.data[1 + i] >> 4));
    }
    imei[14] = static_cast<char>('0' + (answer.data[8] >> 4));
    return 1;
} QVX_GUARD_END

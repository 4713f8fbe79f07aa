// The phone moves its UART to a new speed when asked with a checked request: it answers
// 0xCC with the speed's own text and check bytes at the old speed, then listens at the new
// one. A request it cannot read is refused with 0xCF.
#include "sim/services/transport/line_speed.h"

#include "sim/phone.h"

#include <array>
#include <cstring>

namespace qvx::sim {
namespace {

// The phone's check over the bytes of a speed request or answer (at least five): the bytes
// are folded in pairs into one (the low nibble of the first above the whole second; an odd
// count leaves the first byte alone), the first three folded bytes inverted fill a 24-bit
// register, and each further one is shifted in from the top through eight steps of the
// bit-reversed CRC-24 of 0xAD85DD. The register, low byte first, is the check.
std::array<uint8_t, 3> check_bytes(const uint8_t *bytes, size_t count) {
    std::vector<uint8_t> folded;
    size_t i = 0;
    if (count % 2) folded.push_back(bytes[i++]);
    for (; i + 1 < count; i += 2)
        folded.push_back(static_cast<uint8_t>((bytes[i] << 4) | bytes[i + 1]));
    uint32_t reg = ~(folded[0] | (folded[1] << 8) | (uint32_t{folded[2]} << 16)) & 0xFFFFFFu;
    for (size_t k = 3; k < folded.size(); ++k) {
        reg |= uint32_t{folded[k]} << 24;
        for (int step = 0; step < 8; ++step) reg = (reg & 1u) ? (reg >> 1) ^ 0xAD85DDu : reg >> 1;
    }
    return {static_cast<uint8_t>(reg), static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg >> 16)};
}

struct Speed {
    const char *request;
    const char *answer;
    uint32_t baud;
};
// The request texts for 230400 and 460800 are abbreviated; the answers spell them out.
constexpr Speed speeds[] = {
    {"4800", "4800", 4800},       {"9600", "9600", 9600},       {"14400", "14400", 14400},
    {"19200", "19200", 19200},    {"23040", "23040", 23040},    {"28800", "28800", 28800},
    {"38400", "38400", 38400},    {"57600", "57600", 57600},    {"100000", "100000", 100000},
    {"115200", "115200", 115200}, {"200000", "200000", 200000}, {"203000", "203000", 203000},
    {"230000", "230400", 230400}, {"400000", "400000", 400000}, {"406000", "406000", 406000},
    {"460000", "460800", 460800},
};

void answer_speed_change(Phone &phone, const Frame &request) {
    auto &model = phone.state<LineSpeedModel>();
    ++model.requests;
    const std::vector<uint8_t> &d = request.data;
    const Speed *wanted = nullptr;
    if (d.size() >= 8) {
        const size_t covered = d.size() - 3;
        const auto check = check_bytes(d.data(), covered);
        const std::string text(d.begin() + 1, d.begin() + static_cast<std::ptrdiff_t>(covered));
        if (std::memcmp(check.data(), d.data() + covered, 3) == 0)
            for (const Speed &s : speeds)
                if (text == s.request) wanted = &s;
    }
    if (!wanted || model.refuse) {
        phone.reply(0x01, {0xCF});
        return;
    }
    const std::string text = model.answer_text.value_or(wanted->answer);
    std::vector<uint8_t> answer{0xC0};
    answer.insert(answer.end(), text.begin(), text.end());
    auto check = check_bytes(answer.data(), answer.size());
    if (model.damage_answer_check) check[2] ^= 0x5A;
    answer.insert(answer.end(), check.begin(), check.end());
    answer[0] = 0xCC;
    const uint32_t baud = wanted->baud;
    const bool move = !model.stay_at_old_speed;
    phone.later(phone.turnaround, [&phone, answer, baud, move] {
        phone.send_frame(0x01, answer);
        // The UART changes speed once the answer has left it.
        if (move)
            phone.clock().at(phone.wire().phone_idle_at(),
                             [&phone, baud] { phone.listen(baud, phone.wire().phone_uart.parity); });
    });
}

} // namespace
} // namespace qvx::sim

QVX_SIM_SERVICE(line_speed_service) { phone.serve(0x01, 0xC0, qvx::sim::answer_speed_change); }

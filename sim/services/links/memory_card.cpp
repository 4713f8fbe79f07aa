// The memory card's OBEX file service. A link frame (kind, its complement, sequence, 16-bit
// length high byte first, the packet, and the ISO 3309 check bytes over sequence, length and
// packet, low byte first) travels in type-0x16 frames of up to 32 data bytes; the receiver
// acknowledges a good one with 0x01 0xFE. The phone checks the PC's check bytes before it
// acknowledges and answers each packet once, even when a lost acknowledgment brings it again.
#include "sim/services/links/memory_card_model.h"

#include "sim/services/links/frame_check.h"
#include "sim/phone.h"

#include <algorithm>

namespace qvx::sim {
namespace {

constexpr uint8_t acknowledgment[] = {0x01, 0xFE};
constexpr size_t max_carrier = 32;

namespace obex {
constexpr uint8_t connect = 0x80, disconnect = 0x81, get = 0x83;
constexpr uint8_t success = 0xA0, continue_ = 0x90, bad_request = 0xC0, not_found = 0xC4;
constexpr uint8_t name = 0x01, length = 0xC3, body = 0x48, end_of_body = 0x49;
} // namespace obex

void put_be16(std::vector<uint8_t> &out, size_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

std::vector<uint8_t> response(uint8_t code, const std::vector<uint8_t> &headers = {}) {
    std::vector<uint8_t> p{code};
    put_be16(p, 3 + headers.size());
    p.insert(p.end(), headers.begin(), headers.end());
    return p;
}

void add_byte_header(std::vector<uint8_t> &headers, uint8_t id, const uint8_t *bytes, size_t n) {
    headers.push_back(id);
    put_be16(headers, 3 + n);
    headers.insert(headers.end(), bytes, bytes + n);
}

// The Name header's text (two-byte characters, high byte first, ending in a zero character).
std::optional<std::string> name_in(const std::vector<uint8_t> &packet) {
    size_t i = 3;
    while (i + 3 <= packet.size()) {
        const uint8_t id = packet[i];
        size_t n = 0;
        if ((id & 0xC0) == 0x00 || (id & 0xC0) == 0x40) n = (packet[i + 1] << 8) | packet[i + 2];
        else n = (id & 0xC0) == 0x80 ? 2 : 5;
        if (n < 3 && (id & 0xC0) < 0x80) return std::nullopt;
        if (i + n > packet.size()) return std::nullopt;
        if (id == obex::name) {
            std::string text;
            for (size_t c = i + 3; c + 1 < i + n; c += 2)
                if (packet[c + 1]) text += static_cast<char>(packet[c + 1]);
            return text;
        }
        i += n;
    }
    return std::nullopt;
}

std::vector<uint8_t> serve_packet(MemoryCardModel &card, const std::vector<uint8_t> &packet) {
    if (packet.empty()) return response(obex::bad_request);
    switch (packet[0]) {
    case obex::connect:
        card.connected = true;
        card.get_pending = false;
        // Version 1.0, no flags, room for 1017 bytes.
        return {obex::success, 0x00, 0x07, 0x10, 0x00, 0x03, 0xF9};
    case obex::disconnect:
        card.connected = false;
        return response(obex::success);
    case obex::get: {
        if (!card.connected) return response(obex::bad_request);
        if (card.get_pending) {
            card.get_pending = false;
            const size_t sent = card.first_body.value_or(card.file.size());
            std::vector<uint8_t> headers;
            add_byte_header(headers, obex::end_of_body, card.file.data() + std::min(sent, card.file.size()),
                            card.file.size() - std::min(sent, card.file.size()));
            return response(obex::success, headers);
        }
        const auto name = name_in(packet);
        if (!name || *name != card.file_name) return response(obex::not_found);
        std::vector<uint8_t> headers{obex::length};
        for (int shift = 24; shift >= 0; shift -= 8)
            headers.push_back(static_cast<uint8_t>(card.file.size() >> shift));
        const size_t first = std::min(card.first_body.value_or(card.file.size()), card.file.size());
        add_byte_header(headers, obex::body, card.file.data(), first);
        card.get_pending = true;
        return response(obex::continue_, headers);
    }
    default:
        return response(obex::bad_request);
    }
}

void send_carried(Phone &phone, const std::vector<uint8_t> &link) {
    for (size_t at = 0; at < link.size(); at += max_carrier) {
        const size_t n = std::min(max_carrier, link.size() - at);
        phone.reply(MemoryCardModel::carrier_type,
                    std::vector<uint8_t>(link.begin() + static_cast<std::ptrdiff_t>(at),
                                         link.begin() + static_cast<std::ptrdiff_t>(at + n)));
    }
}

// The phone's link frame around an answer packet, cut into carrier frames.
void send_packet(Phone &phone, MemoryCardModel &card, const std::vector<uint8_t> &packet) {
    std::vector<uint8_t> link;
    if (card.phone_first || card.phone_counter >= 256) {
        link = {0x02, 0xFD, 0x00};
        card.phone_first = false;
        card.phone_counter = 1;
    } else {
        link = {0x03, 0xFC, static_cast<uint8_t>(card.phone_counter++)};
    }
    put_be16(link, packet.size());
    link.insert(link.end(), packet.begin(), packet.end());
    const uint16_t fcs = frame_check(link.data() + 2, link.size() - 2);
    link.push_back(static_cast<uint8_t>(fcs));
    link.push_back(static_cast<uint8_t>(fcs >> 8));
    link.insert(link.end(), card.trailing_bytes.begin(), card.trailing_bytes.end());
    card.last_answer = link;
    card.answer_acknowledged = false;
    send_carried(phone, link);
}

void link_frame_complete(Phone &phone, MemoryCardModel &card) {
    const std::vector<uint8_t> frame = std::move(card.collecting);
    card.collecting.clear();
    card.collect_total = 0;
    card.link_frames.push_back(frame);
    // frame: kind, complement, sequence, length (2), packet, check (2)
    const size_t body = frame.size() - 4;
    const uint16_t fcs = frame_check(frame.data() + 2, body);
    if (frame[frame.size() - 2] != static_cast<uint8_t>(fcs) ||
        frame[frame.size() - 1] != static_cast<uint8_t>(fcs >> 8)) {
        ++card.bad_check_bytes;
        return;
    }
    if (card.withhold_acknowledgments > 0) {
        --card.withhold_acknowledgments;
        return;
    }
    // A repeat: the frame just served again, its answer not yet acknowledged.
    const bool again = !card.answer_acknowledged && card.last_sequence == frame[2];
    if (frame[0] == 0x02 && !again) card.phone_first = true; // the PC counts afresh
    card.last_sequence = frame[2];
    ++card.acknowledged;
    phone.reply(MemoryCardModel::carrier_type, {acknowledgment[0], acknowledgment[1]});
    if (again) {
        // Served already: only the answer may have been lost.
        if (!card.answer_acknowledged) send_carried(phone, card.last_answer);
        return;
    }
    const std::vector<uint8_t> request(frame.begin() + 5, frame.end() - 2);
    if (!request.empty()) card.requests.push_back(request[0]);
    std::optional<std::vector<uint8_t>> answer;
    if (card.answer_instead) answer = card.answer_instead(request);
    if (!answer) answer = serve_packet(card, request);
    send_packet(phone, card, *answer);
}

void carrier_frame(Phone &phone, const Frame &carrier) {
    auto &card = phone.state<MemoryCardModel>();
    const auto &d = carrier.data;
    if (card.collect_total == 0) {
        if (d.size() >= 2 && d[0] == acknowledgment[0] && d[1] == acknowledgment[1]) {
            ++card.pc_acknowledgments;
            card.answer_acknowledged = true;
            return;
        }
        if (d.size() < 5 || (d[0] != 0x02 && d[0] != 0x03) || d[1] != static_cast<uint8_t>(~d[0]))
            return;
        // kind, complement, sequence, length, the packet, two check bytes
        card.collect_total = 7u + ((d[3] << 8) | d[4]);
    }
    for (uint8_t b : d)
        if (card.collecting.size() < card.collect_total) card.collecting.push_back(b);
    if (card.collecting.size() == card.collect_total) link_frame_complete(phone, card);
}

} // namespace
} // namespace qvx::sim

QVX_SIM_SERVICE(memory_card_services) {
    phone.serve(qvx::sim::MemoryCardModel::carrier_type, std::nullopt, qvx::sim::carrier_frame);
    phone.serve(0x05, 0x84, [](qvx::sim::Phone &p, const qvx::sim::Frame &request) {
        if (request.data.size() != 2) return;
        const auto &card = p.state<qvx::sim::MemoryCardModel>();
        uint16_t value = 0;
        if (request.data[1] == 0x01) value = card.read_write_result;
        else if (request.data[1] == 0x02) value = card.status;
        else return;
        p.reply(0x05, {0x84, request.data[1], static_cast<uint8_t>(value),
                       static_cast<uint8_t>(value >> 8)});
    });
}

// The memory card: "version.txt" read through the phone's OBEX file service, and the card's
// read/write test and status. OBEX packets travel in link frames (kind, its complement,
// sequence, 16-bit length high byte first, the packet, ISO 3309 check bytes over sequence,
// length and packet, low byte first), each cut into type-0x16 frames.
#include "commands/level1.h"
#include "commands/message.h"
#include "commands/protocol.h"
#include "core/crc16.h"
#include "core/reset.h"
#include "qvx/qvx.h"
#include "transport/boundary.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace qvx::links {
namespace {

constexpr uint8_t carrier_type = commands::frame::memory_card;
constexpr uint8_t reset_kind = 0x02;
constexpr uint8_t data_kind = 0x03;
constexpr uint8_t acknowledgment[2] = {0x01, 0xFE};
constexpr int reads_per_carrier = 40;
constexpr int sendings = 5;
// Room for a link frame: the acknowledgment awaited after a sending, and an answer packet
// of at most 1017 bytes with its sequence, length and check bytes.
constexpr size_t acknowledgment_room = 10;
constexpr size_t answer_room = 1022;
// Sequence, two length bytes and two check bytes around the packet.
constexpr size_t link_overhead = 5;

// Link state, shared by every OBEX exchange of the process (under its mutex, as exchanges
// may run on several threads).
std::mutex g_link_mutex;
std::atomic<bool> g_first_frame{true};
uint32_t g_counter = 1; // wider than the sequence byte: 256 means "start afresh"
const ResetHook reset_link([] {
    g_first_frame = true;
    g_counter = 1;
});

std::vector<uint8_t> link_frame(const std::vector<uint8_t> &packet) {
    std::vector<uint8_t> frame;
    const std::lock_guard link(g_link_mutex);
    if (g_first_frame || g_counter >= 256) {
        frame = {reset_kind, static_cast<uint8_t>(~reset_kind), 0x00};
        g_first_frame = false;
        g_counter = 1;
    } else {
        frame = {data_kind, static_cast<uint8_t>(~data_kind), static_cast<uint8_t>(g_counter)};
        ++g_counter;
    }
    frame.push_back(static_cast<uint8_t>(packet.size() >> 8));
    frame.push_back(static_cast<uint8_t>(packet.size()));
    frame.insert(frame.end(), packet.begin(), packet.end());
    const uint16_t fcs = fcs16(frame.data() + 2, frame.size() - 2);
    frame.push_back(static_cast<uint8_t>(fcs));
    frame.push_back(static_cast<uint8_t>(fcs >> 8));
    return frame;
}

bool send_carried(QvxHandle handle, const std::vector<uint8_t> &bytes) {
    for (size_t at = 0; at < bytes.size(); at += QVX_FRAME_DATA_SIZE) {
        const size_t n = std::min<size_t>(QVX_FRAME_DATA_SIZE, bytes.size() - at);
        if (!WComWrite(handle, carrier_type, static_cast<uint8_t>(n), bytes.data() + at))
            return false;
    }
    return true;
}

struct Carrier {
    uint8_t length = 0;
    std::array<uint8_t, QVX_FRAME_DATA_SIZE> data{};
};

// The next type-0x16 frame within 40 reads, each within the port's time-out.
bool next_carrier(QvxHandle handle, Carrier &carrier) {
    for (int read = 0; read < reads_per_carrier; ++read) {
        uint8_t type = 0;
        if (WComRead(handle, &type, &carrier.length, carrier.data.data()) && type == carrier_type)
            return true;
    }
    return false;
}

enum class Received : uint8_t { error, acknowledgment, data };

// One link frame with room for `room` bytes behind the kind check: an acknowledgment, or a
// data link frame whose sequence, length, packet and check bytes go into `frame` (nothing
// past length + 5 bytes is kept, whatever the carrier frames bring).
Received receive_link_frame(QvxHandle handle, size_t room, std::vector<uint8_t> &frame) {
    Carrier carrier;
    if (!next_carrier(handle, carrier)) return Received::error;
    const uint8_t *d = carrier.data.data();
    if (d[0] == acknowledgment[0])
        return carrier.length >= 2 && d[1] == acknowledgment[1] ? Received::acknowledgment
                                                                : Received::error;
    if ((d[0] != reset_kind && d[0] != data_kind) || d[1] != static_cast<uint8_t>(~d[0]) ||
        carrier.length < 5)
        return Received::error;
    const size_t total = static_cast<size_t>((d[3] << 8) | d[4]) + link_overhead;
    if (total > room) return Received::error;
    frame.assign(d + 2, d + 2 + std::min<size_t>(carrier.length - 2u, total));
    while (frame.size() < total) {
        if (!next_carrier(handle, carrier)) return Received::error;
        const size_t n = std::min<size_t>(carrier.length, total - frame.size());
        frame.insert(frame.end(), carrier.data.data(), carrier.data.data() + n);
    }
    return Received::data;
}

// Sends a packet in a link frame until it is acknowledged, at most five times; a repeat is
// the same link frame, sequence number and all. A data link frame met while the phone's
// acknowledgment is awaited counts as none.
bool send_packet(QvxHandle handle, const std::vector<uint8_t> &packet) {
    const std::vector<uint8_t> frame = link_frame(packet);
    for (int sending = 0; sending < sendings; ++sending) {
        if (!send_carried(handle, frame)) return false;
        std::vector<uint8_t> ignored;
        if (receive_link_frame(handle, acknowledgment_room, ignored) == Received::acknowledgment)
            return true;
    }
    return false;
}

// An answer packet: a data link frame (an acknowledgment here is an error), acknowledged.
bool receive_packet(QvxHandle handle, std::vector<uint8_t> &packet) {
    std::vector<uint8_t> frame;
    if (receive_link_frame(handle, answer_room, frame) != Received::data) return false;
    if (!WComWrite(handle, carrier_type, 2, acknowledgment)) return false;
    packet.assign(frame.begin() + 3, frame.end() - 2);
    return true;
}

bool exchange(QvxHandle handle, const std::vector<uint8_t> &request,
              std::vector<uint8_t> &answer) {
    return send_packet(handle, request) && receive_packet(handle, answer);
}

// ---- OBEX -------------------------------------------------------------------------------------

namespace obex {
constexpr uint8_t success = 0xA0, continue_ = 0x90;
constexpr uint8_t length_header = 0xC3, body = 0x48, end_of_body = 0x49;
} // namespace obex

uint16_t be16(const uint8_t *p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t be32(const uint8_t *p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

const std::vector<uint8_t> connect_packet = {
    0x80, 0x00, 0x1A, 0x10, 0x00, 0x03, 0xF9, 0x46, 0x00, 0x13, 0x6B, 0x01, 0xCB,
    0x31, 0x41, 0x06, 0x11, 0xD4, 0x9A, 0x77, 0x00, 0x50, 0xDA, 0x3F, 0x47, 0x1F};
const std::vector<uint8_t> get_continue_packet = {0x83, 0x00, 0x03};
const std::vector<uint8_t> disconnect_packet = {0x81, 0x00, 0x03};

// GET with the Name header (two-byte characters and a terminating zero character) and one
// application parameter, tag 0x37 with a 32-bit value.
std::vector<uint8_t> get_packet(const char *name, uint32_t parameter) {
    const size_t n = std::strlen(name) + 1;
    std::vector<uint8_t> p{0x83, 0, 0, 0x01, 0, 0};
    const size_t total = 2 * n + 15, name_length = 2 * n + 3;
    p[1] = static_cast<uint8_t>(total >> 8);
    p[2] = static_cast<uint8_t>(total);
    p[4] = static_cast<uint8_t>(name_length >> 8);
    p[5] = static_cast<uint8_t>(name_length);
    for (size_t i = 0; i < n; ++i) {
        p.push_back(0x00);
        p.push_back(static_cast<uint8_t>(name[i]));
    }
    p.insert(p.end(), {0x4C, 0x00, 0x09, 0x37, 0x04});
    for (int shift = 24; shift >= 0; shift -= 8) p.push_back(static_cast<uint8_t>(parameter >> shift));
    return p;
}

// The first GET's answer: Continue, its length field right, the Length header at byte 3,
// and the Body at byte 8 holding the whole file within the packet and the capacity. A file
// of length 0 needs no Body.
bool take_file(const std::vector<uint8_t> &answer, uint8_t *buffer, uint32_t capacity,
               uint32_t &file_length) {
    if (answer.size() < 8 || answer[0] != obex::continue_ || be16(&answer[1]) != answer.size() ||
        answer[3] != obex::length_header)
        return false;
    file_length = be32(&answer[4]);
    if (file_length > capacity) return false;
    if (answer.size() < 11 || answer[8] != obex::body) return file_length == 0;
    const uint16_t header_length = be16(&answer[9]);
    if (header_length < 3 || 8u + header_length > answer.size()) return false;
    const uint32_t content = header_length - 3u;
    if (content > capacity || content < file_length) return false;
    if (content) std::memcpy(buffer, &answer[11], content);
    return true;
}

// 0x84 and the sub-command; the answer repeats both and carries a 16-bit result. No pair
// of its own on any failure.
constexpr level1::Row card_row{.request = commands::request::memory_card_test,
                               .length = level1::at_least(4)};

int32_t card_request(QvxHandle handle, uint8_t sub, uint32_t *result) {
    level1::Answer answer;
    if (!level1::exchange(handle, card_row, commands::send(handle, card_row.request, sub), answer,
                          {sub}))
        return 0;
    if (result) *result = answer.word(2);
    return 1;
}

} // namespace
} // namespace qvx::links

using namespace qvx;
using namespace qvx::links;

extern "C" QVX_API int32_t QVX_CALL WGetMMCVersionFileViaObex(QvxHandle handle, uint8_t *buffer,
                                                              uint32_t *length,
                                                              uint32_t capacity) QVX_GUARD {
    if (length) *length = capacity;
    if (!buffer && capacity) return 0;
    g_first_frame = true;
    std::vector<uint8_t> answer;
    if (!exchange(handle, connect_packet, answer) || answer.empty() ||
        answer[0] != obex::success)
        return 0;
    uint32_t file_length = 0;
    if (!exchange(handle, get_packet("version.txt", 0), answer) ||
        !take_file(answer, buffer, capacity, file_length))
        return 0;
    if (length) *length = file_length;
    if (!exchange(handle, get_continue_packet, answer) || answer.size() < 4 ||
        answer[0] != obex::success || answer[3] != obex::end_of_body)
        return 0;
    // The file is in; how the phone takes the goodbye does not change that.
    exchange(handle, disconnect_packet, answer);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadWriteMMCTest(QvxHandle handle, uint32_t *result) QVX_GUARD {
    return card_request(handle, 0x01, result);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGetMMCStatus(QvxHandle handle, uint32_t *result) QVX_GUARD {
    return card_request(handle, 0x02, result);
} QVX_GUARD_END

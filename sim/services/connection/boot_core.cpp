/*
 * Plays the boot core's side of the boot-parameter exchange. Blocks the ROM has acknowledged come
 * to on_block first; an accepted and confirmed speed packet moves the phone to boot-core mode,
 * where on_byte assembles packets and hands them to on_command. Settings, received data and the
 * partial packet share one BootCoreModel.
 */
#include "sim/services/connection/boot_core.h"

#include "sim/services/connection/lifecycle.h"

#include <cstring>

namespace qvx::sim::connection {
namespace {

constexpr uint8_t preamble[35] = {0xA5, 0x5A, 0xA5, 0xA5, 0xE6, 0x58, 0xA5, 0x00, 0x7E,
                                  0xB6, 0x0D, 0xFF, 'N',  'O',  'R',  'V',  'A',  'N',
                                  'E',  ' ',  'B',  'O',  'O',  'T',  ' ',  'P',  'A',
                                  'R',  'A',  'M',  'E',  'T',  'E',  'R',  ':'};
constexpr uint8_t ack = 0x06, nak = 0x15;

void send_reply(Phone &phone, std::vector<uint8_t> bytes) {
    auto &core = phone.state<BootCoreModel>();
    auto length = static_cast<uint8_t>(bytes.size());
    // The check is 0xFF XOR the length XOR each byte. Reply {0x31} has length 1: FF ^ 01 ^ 31 =
    // CF, so FF FF FF 01 31 CF goes out.
    uint8_t check = static_cast<uint8_t>(0xFF ^ length);
    for (uint8_t b : bytes) check ^= b;
    if (core.damage_reply_check) check ^= 0x01;
    std::vector<uint8_t> packet{0xFF, 0xFF, 0xFF, length};
    packet.insert(packet.end(), bytes.begin(), bytes.end());
    packet.push_back(check);
    phone.send_raw(packet);
}

// A boot-parameter packet reaches the ROM as a block: the preamble, command and payload.
bool on_block(Phone &phone, const std::vector<uint8_t> &block) {
    // The block comes without its length and check byte. Returning false lets the ROM compare it
    // with the loader program; returning true stops it from starting software, even when the
    // command is refused.
    if (block.size() < sizeof preamble + 1 || std::memcmp(block.data(), preamble, sizeof preamble) != 0)
        return false;
    auto &core = phone.state<BootCoreModel>();
    const uint8_t command = block[sizeof preamble];
    const std::vector<uint8_t> payload(block.begin() + sizeof preamble + 1, block.end());
    // The ROM's 0xA5 goes first; the status follows it.
    const Time after_ack = phone.turnaround * 2;
    if (command == 0x88) {
        const uint8_t status = core.first_status;
        phone.later(after_ack, [&phone, status] { phone.send_raw({status}); });
    } else if (command == 0x02 && payload.size() == 4) {
        // Least significant byte first: 00 C2 01 00 gives 0x0001C200, which is 115200.
        core.announced_baud = static_cast<uint32_t>(payload[0]) | payload[1] << 8 |
                              payload[2] << 16 | static_cast<uint32_t>(payload[3]) << 24;
        const uint8_t status = core.speed_status;
        const bool confirm = status == ack && core.confirm_speed;
        phone.later(after_ack, [&phone, status, confirm] {
            phone.send_raw({status});
            if (confirm) {
                // The mode changes before the reply goes out, so the PC's answer to it reaches
                // on_byte and not the ROM. Without confirmation the phone stays in ROM mode.
                phone.set_mode(Mode::boot_core);
                send_reply(phone, {0x31});
            }
        });
    } else {
        phone.later(after_ack, [&phone] { phone.send_raw({nak}); });
    }
    return true;
}

void on_command(Phone &phone, uint8_t command, const std::vector<uint8_t> &payload) {
    auto &core = phone.state<BootCoreModel>();
    auto answer = [&](uint8_t b) { phone.later(phone.turnaround, [&phone, b] { phone.send_raw({b}); }); };
    switch (command) {
    case 0x94:
        if (payload.size() != 2 || core.refuse_parameters) return answer(nak);
        // Low byte first, 2C 01 meaning 300. A new count discards the pieces collected so far.
        core.parameter_count = static_cast<uint16_t>(payload[0] | payload[1] << 8);
        core.parameters.clear();
        core.piece_sizes.clear();
        return answer(ack);
    case 0x95:
        if (core.refuse_parameters) return answer(nak);
        core.parameters.insert(core.parameters.end(), payload.begin(), payload.end());
        core.piece_sizes.push_back(payload.size());
        return answer(ack);
    case 0x96:
        // Pieces are stored unchecked; only here must their total equal the announced count. With
        // 300 announced, 200 + 100 is accepted and 200 + 99 refused.
        core.parameters_ended = core.parameters.size() == core.parameter_count;
        return answer(core.parameters_ended ? ack : nak);
    case 0x60: {
        core.hash_area = payload;
        answer(ack);
        const uint32_t v = core.signature_value;
        std::vector<uint8_t> reply{0x61, core.signature_kind, 0x00, core.signature_identifier,
                                   static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                                   static_cast<uint8_t>(v)};
        // Twice the turnaround puts the 0x61 record behind the acknowledgement.
        phone.later(phone.turnaround * 2, [&phone, reply] { send_reply(phone, reply); });
        return;
    }
    case 0xF0: core.released = true; return answer(ack);
    default: return answer(nak);
    }
}

// Command packets: FF FF FF, length, command and payload, check.
void on_byte(Phone &phone, uint8_t byte) {
    auto &core = phone.state<BootCoreModel>();
    std::vector<uint8_t> &rx = core.rx;
    // Between packets, a lone 0x06 or 0x15 is the PC's answer to a reply; other bytes are dropped.
    if (rx.empty() && byte != 0xFF) {
        if (byte == ack || byte == nak) core.pc_answers.push_back(byte);
        return;
    }
    rx.push_back(byte);
    if (rx.size() <= 3) {
        if (byte != 0xFF) rx.clear();
        return;
    }
    const size_t length = rx[3];
    // Three marks, the length byte, the counted bytes and the check: FF FF FF 01 F0 0E is complete
    // at six bytes.
    if (rx.size() < 4 + length + 1) return;
    uint8_t check = static_cast<uint8_t>(0xFF ^ length);
    for (size_t i = 4; i < 4 + length; ++i) check ^= rx[i];
    // A packet of length 0 has no command byte: it is as bad as one with a wrong check.
    const bool good = length > 0 && check == rx.back();
    if (!good) {
        rx.clear();
        phone.later(phone.turnaround, [&phone] { phone.send_raw({nak}); });
        return;
    }
    const uint8_t command = rx[4];
    // Copied out because rx is cleared before dispatch; a packet of length 1 gives an empty
    // payload.
    const std::vector<uint8_t> payload(rx.begin() + 5, rx.end() - 1);
    rx.clear();
    on_command(phone, command, payload);
}

} // namespace
} // namespace qvx::sim::connection

QVX_SIM_SERVICE(boot_core_service) {
    // Without this hook the ROM would take a parameter packet for an unknown block and start
    // silent software.
    phone.state<qvx::sim::connection::Lifecycle>().boot_core = qvx::sim::connection::on_block;
    phone.on_bytes(qvx::sim::Mode::boot_core, qvx::sim::connection::on_byte);
}

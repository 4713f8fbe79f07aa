// The boot core in the phone's flash: the first-stage software that answers the PC's
// boot-parameter packets (which the boot ROM receives like boot blocks), takes the boot
// parameters and the hash-area identifier, and tells its own signature identifier.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvx::sim::connection {

struct BootCoreModel {
    // ---- How the boot core answers ----
    uint8_t first_status = 0x06; // to packet 0x88: 0x06 accepted, 0x15 refused, 0xA5
    uint8_t speed_status = 0x06; // to packet 0x02 (the PC's line speed)
    bool confirm_speed = true;   // send reply 0x31 after accepting the speed
    uint8_t signature_identifier = 0x21;
    uint32_t signature_value = 0x00A1B2; // 24 bits
    uint8_t signature_kind = 2;          // byte 1 of reply 0x61
    bool refuse_parameters = false;      // answer 0x15 to the parameter packets
    bool damage_reply_check = false;

    // ---- What the PC told it ----
    uint32_t announced_baud = 0;
    uint16_t parameter_count = 0;
    std::vector<uint8_t> parameters; // from the 0x95 pieces, in order
    std::vector<size_t> piece_sizes;
    bool parameters_ended = false;
    std::vector<uint8_t> hash_area; // payload of packet 0x60
    bool released = false;          // packet 0xF0 arrived
    std::vector<uint8_t> pc_answers; // 0x06 / 0x15 the PC sent for replies

    std::vector<uint8_t> rx; // command packet being received
};

} // namespace qvx::sim::connection

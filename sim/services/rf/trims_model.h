// The radio's small trims as the phone's service software takes them on frame type 0x05:
// the AFC word (0x77, kept in the service area's register), the power ASIC's project code
// (0x4F), the transceiver's IP coefficients (0x91) and oscillator capacitor (0x92). Reached as
// phone.state<qvx::sim::TrimsModel>(): tests set what the phone reports and read back what
// the PC sent.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace qvx::sim {

struct TrimsModel {
    // The AFC register: the service area (0xE000) + 3850. Peeks and pokes from the PC reach
    // the same word.
    static constexpr uint32_t afc_register = 0xEF0A;
    // On cue: the status byte a 0x77 0x00 is answered with (0 takes the value).
    uint8_t afc_status = 0x00;
    std::vector<uint16_t> afc_values; // 0x77 0x00, in order, refused ones included
    int afc_reads = 0;                // 0x77 0x02

    uint8_t power_asic_project = 0x2A;

    // What followed 0x91 0x01 in each request (4 or 8 coefficient bytes) and 0x92 0x01.
    std::vector<std::vector<uint8_t>> ip_coefficients;
    std::vector<uint8_t> capacitor_values;
};

} // namespace qvx::sim

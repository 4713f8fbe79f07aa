// The phone's FM radio receiver and its USB check, as the service software presents them
// (type 0x05: 0x86 with a service number, 0x87). Reached as phone.state<FmRadioModel>() and
// phone.state<UsbModel>(); the radio's identifier (service 2) and the time it takes to give it
// are the identity model's (phone.state<info::PeripheralIdentifiers>()).
//
// The radio is tuned by five register bytes w1-w5: w1 w2 a 14-bit PLL word (high byte
// first), bit 4 of w3 the oscillator's side (set: 225 kHz above the station). For a 32.768
// kHz reference the station is word x 8192 Hz -/+ 225 kHz. Reading back gives r1-r5: r1 r2
// the PLL word with the radio's flag bits above it, r4 the signal level in its upper four
// bits and the IF counter in its lower four.
#pragma once

#include "sim/scheduler.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace qvx::sim {

struct FmRadioModel {
    // ---- Configuration ----
    uint32_t self_test_result = 0x00000001;
    // Status word of the write answer: 0 accepted.
    uint16_t write_status = 0;
    // Level (0-15) of the station the radio hears, by frequency in units of 100 kHz; a
    // frequency not listed is heard at level 0.
    std::map<uint32_t, uint8_t> levels{{880, 11}, {978, 7}, {1062, 14}};
    uint8_t flag_bits = 0x40;   // above the PLL word in r1
    uint8_t if_counter = 0x07;  // lower half of r4
    // How long the radio takes to answer its test services; past 1000 ms the library gives up.
    Time answer_delay = from_ms(5);

    // ---- State ----
    std::array<uint8_t, 5> registers{}; // w1-w5 as last written
    std::vector<std::array<uint8_t, 5>> writes;

    uint16_t pll_word() const { return static_cast<uint16_t>(((registers[0] << 8) | registers[1]) & 0x3FFF); }
    bool oscillator_above() const { return (registers[2] & 0x10) != 0; }
    // The station the radio is tuned to, in Hz.
    int64_t station_hz() const {
        const int64_t oscillator = int64_t{pll_word()} * 8192;
        return oscillator_above() ? oscillator - 225000 : oscillator + 225000;
    }
    uint8_t level() const {
        const auto found = levels.find(static_cast<uint32_t>((station_hz() + 50000) / 100000));
        return found == levels.end() ? 0 : found->second;
    }
};

struct UsbModel {
    uint16_t result = 0x0001;
    int checks = 0;
};

} // namespace qvx::sim

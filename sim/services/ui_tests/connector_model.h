// The accessory connector as the phone's processor sees it. On older phones a poke script
// sets the port pins up and the line states then read in the port registers (0xFFC4 to
// 0xFFD4, 16-bit words in phone memory); which register a line lands in is the hardware's,
// so a test says what each script leaves there. Newer phones answer 0x55 with the line
// states, and 0x9C with the loop-back result. Reached as phone.state<ConnectorModel>().
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace qvx::sim {

struct ConnectorModel {
    // Register words (address -> value) written when the script with these bytes runs.
    std::map<std::vector<uint8_t>, std::map<uint32_t, uint16_t>> after_script;
    uint8_t lines = 0x00;     // byte 1 of the 0x55 answer
    uint8_t loop_back = 0x00; // byte 1 of the 0x9C answer

    void on_script(std::vector<uint8_t> script, std::map<uint32_t, uint16_t> registers) {
        after_script[std::move(script)] = std::move(registers);
    }
};

} // namespace qvx::sim

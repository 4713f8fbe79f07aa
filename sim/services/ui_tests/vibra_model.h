// The phone's vibration motor. Older phones switch it with poke scripts, which the model
// knows by their bytes (one on and one off script per family); newer ones with the level-1
// command 0x4B. On the D27 a probe script makes the port report the motor: bit 9 of the word
// at 0xFFD4 reads 1 when no vibra is fitted. Reached as phone.state<VibraModel>().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvx::sim {

struct VibraModel {
    bool fitted = true;
    bool running = false;
    // Each switch as it came: the family's script ("R62", "D27", "V28", "V28 PWM") or
    // "0x4B", and on or off.
    struct Switch {
        std::string by;
        bool on;
    };
    std::vector<Switch> switches;
    int probes = 0;
};

} // namespace qvx::sim

// Phone-side models of the command channel: the poke scripts the processor ran, and the
// I2C devices behind the pass-through. Reached as phone.state<PokeScripts>() and
// phone.state<I2CBus>().
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace qvx::sim {

class Phone;

struct PokeScripts {
    // Every script received (type 0x02, command 0x75), all its bytes, in order.
    std::vector<std::vector<uint8_t>> executed;
    // What running a script does to the phone (light, vibra ... models hook in here).
    std::function<void(Phone &, const std::vector<uint8_t> &)> on_script;
};

// Devices on the phone's I2C bus, each a bank of 256 registers. A write (any operation but
// 1) stores the data from register param1 on; a read (operation 1) answers count bytes
// from there. The answer's status bytes come from `status1` and `status2`.
struct I2CBus {
    std::map<uint8_t, std::array<uint8_t, 256>> devices;
    uint8_t accept = 0x01; // byte 1 of the 0x56 answer: non-zero accepted, 0 rejected
    uint8_t status1 = 0x00;
    uint8_t status2 = 0x00;
    std::array<uint8_t, 256> &device(uint8_t address) { return devices[address]; }
};

} // namespace qvx::sim

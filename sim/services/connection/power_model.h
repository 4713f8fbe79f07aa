// The phone's power side as its service software exposes it: power saving of the QVX link,
// power management, the CPU clock, the two power switches, the PCI service access point, and
// the requests that switch the phone off or stop its software.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace qvx::sim {

struct PowerModel {
    // ---- Configuration ----
    // A phone still running the old serial configuration refuses power saving (answer 0x13).
    bool old_serial_configuration = false;
    // CPU speed codes the phone can run at; a request for another leaves the speed as it is.
    std::set<uint8_t> cpu_speeds = {0, 1, 2, 3};

    // ---- State ----
    uint8_t power_saver = 0;
    uint8_t cpu_speed = 0;
    std::map<uint8_t, bool> switches = {{1, false}, {6, false}}; // by switch number
    std::optional<uint8_t> other_power_mode; // the last 0x34 mode that is not a switch
    std::vector<uint8_t> power_modes;        // every 0x34 mode, switches included, in order
    struct Management {
        uint8_t mode = 0;
        uint16_t value = 0;
    };
    std::optional<Management> management;
    bool pci_sapi = false;

    // ---- What happened ----
    int switch_offs = 0;
    int kills = 0;
};

} // namespace qvx::sim

// The call side of the phone's AT interpreter: dialling, the cell-monitor report and the
// SIM PIN state. Tests reach it as phone.state<qvx::sim::peripherals::Calls>().
#pragma once

#include <string>
#include <vector>

namespace qvx::sim::peripherals {

struct Calls {
    std::vector<std::string> dialled; // what followed "ATD", in order
    int sm20_requests = 0;            // at^sm20=0, sent before a call on some stations
    // The ^MONI report: a header and one line per cell; lines run past one frame's text.
    std::vector<std::string> monitor_lines = {
        "chann rs  dBm   PLMN   LAC   cell  NCC BCC",
        "  62  23  -65  26201  4F1A  1C03    3   5  SERVING",
    };
    bool monitor_finishes = true;    // false: the report never ends in OK
    std::string pin_state = "READY"; // +CPIN: <state>
    bool sim_present = true;         // without a SIM, +CPIN? answers ERROR
};

} // namespace qvx::sim::peripherals

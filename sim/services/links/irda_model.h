// The phone's infrared window and the PC's infrared adapter facing it. The adapter is a
// device of its own on a second PC port: a wire from that port to the adapter, on the clock
// of the phone it faces; it passes light only while the PC holds DTR and RTS raised. The
// phone's loop service, started over the service line, sends back what it received once
// the infrared line has been quiet for a moment. Tests reach it as
// phone.state<qvx::sim::IrdaModel>(); a port reaches the adapter through a line made with
// adapter_line(), or by the settings value "sim:irda:COM<n>" (the adapter facing the phone
// of COM<n>, which must be open already).
#pragma once

#include "platform/line.h"
#include "sim/wire.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace qvx::sim {

class Phone;

struct IrdaModel {
    enum class Loop : uint8_t { off, loop_1, loop_2, echo_frame };
    Loop loop = Loop::off;
    // The infrared line counts as quiet after this long without a byte.
    Time quiet = from_ms(2);
    uint32_t adapter_baud = 9600; // the adapter's own speed
    // What the phone does to every echo before sending it back (a damaged link on cue).
    std::function<void(std::vector<uint8_t> &)> damage;
    // Loop actions ("3", "4", "2") the phone does not acknowledge.
    std::set<uint8_t> unacknowledged;

    // What the phone saw: loop actions in order, the R of each reverse pattern, the
    // infrared bursts received and echoed.
    std::vector<uint8_t> actions;
    std::vector<uint8_t> reported_r;
    std::vector<std::vector<uint8_t>> received;
    int echoes = 0;
    // The adapter's modem lines (DTR, RTS) each time the PC changed them.
    std::vector<std::pair<bool, bool>> modem_lines;

    // The wire between the PC's adapter port and the adapter (made on first use).
    Wire &adapter(Phone &phone);
    bool lit() const { return adapter_wire && adapter_wire->dtr && adapter_wire->rts; }

    std::unique_ptr<Wire> adapter_wire;
    std::vector<uint8_t> burst; // the infrared bytes since the line was last quiet
    uint64_t burst_generation = 0;
};

// A line to the adapter facing this phone.
std::unique_ptr<platform::Line> adapter_line(std::shared_ptr<Phone> phone);

} // namespace qvx::sim

// The phone's power services: power saving (type 0x01), switch-off (type 0x0E) and the
// type-0x05 requests for kill, power switches, power management, CPU speed and PCI.
#include "sim/services/connection/power_model.h"

#include "core/bytes.h"
#include "sim/phone.h"
#include "sim/services/connection/lifecycle.h"

namespace qvx::sim {
namespace {

// The power-mode byte of request 0x34: which switch it sets, and to what.
struct SwitchMode {
    uint8_t mode, number;
    bool on;
};
constexpr SwitchMode switch_modes[] = {{1, 1, false}, {9, 1, true}, {6, 6, false}, {8, 6, true}};

// The software stops once its last answer is on the wire: the phone is then dark.
void stop_after_answer(Phone &phone) {
    const Time gone = phone.wire().phone_idle_at() - phone.clock().now();
    phone.later(gone > 0 ? gone : 0, [&phone] { connection::power_off(phone); });
}

} // namespace
} // namespace qvx::sim

using qvx::sim::Frame;
using qvx::sim::Phone;
using qvx::sim::PowerModel;

QVX_SIM_SERVICE(power_service) {
    phone.serve(0x01, 0x11, [](Phone &p, const Frame &request) {
        if (request.data.size() != 2) return;
        auto &power = p.state<PowerModel>();
        if (power.old_serial_configuration) {
            p.reply(0x01, {0x13});
            return;
        }
        power.power_saver = request.data[1];
        p.reply(0x01, {0x12, power.power_saver});
    });
    phone.serve(0x0E, 0x04, [](Phone &p, const Frame &) {
        ++p.state<PowerModel>().switch_offs;
        p.reply(0x0E, {0x04});
        p.later(p.turnaround, [&p] { qvx::sim::stop_after_answer(p); });
    });
    phone.serve(0x05, 0x15, [](Phone &p, const Frame &) {
        ++p.state<PowerModel>().kills;
        p.reply(0x05, {0x15});
        p.later(p.turnaround, [&p] { qvx::sim::stop_after_answer(p); });
    });
    phone.serve(0x05, 0x34, [](Phone &p, const Frame &request) {
        if (request.data.size() != 3 || request.data[2] != 0x01) return;
        auto &power = p.state<PowerModel>();
        const uint8_t mode = request.data[1];
        power.power_modes.push_back(mode);
        bool is_switch = false;
        for (const auto &s : qvx::sim::switch_modes) {
            if (s.mode != mode) continue;
            power.switches[s.number] = s.on;
            is_switch = true;
        }
        if (!is_switch) power.other_power_mode = mode;
        p.reply(0x05, {0x34});
    });
    phone.serve(0x05, 0x51, [](Phone &p, const Frame &request) {
        if (request.data.size() != 4) return;
        p.state<PowerModel>().management =
            PowerModel::Management{request.data[1], qvx::get_u16(&request.data[2])};
        p.reply(0x05, {0x51});
    });
    phone.serve(0x05, 0x62, [](Phone &p, const Frame &request) {
        if (request.data.size() != 2) return;
        auto &power = p.state<PowerModel>();
        if (power.cpu_speeds.count(request.data[1])) power.cpu_speed = request.data[1];
        // The result is the speed the CPU runs at now.
        p.reply(0x05, {0x62, power.cpu_speed});
    });
    for (uint8_t command : {uint8_t{0x63}, uint8_t{0x64}}) {
        phone.serve(0x05, command, [command](Phone &p, const Frame &) {
            p.state<PowerModel>().pci_sapi = command == 0x63;
            p.reply(0x05, {command});
        });
    }
}

// What running QVX software answers about its mode: the mobile-mode word, the restart of the
// service software, the sub-mode switches and the application ping.
#include "sim/services/connection/lifecycle.h"

namespace qvx::sim::connection {
namespace {

constexpr uint8_t service_type = 0x05;
constexpr uint8_t mobile_mode = 0x3F, restart = 0x68;
constexpr uint8_t to_normal = 0x3D, to_gsm = 0x65, to_tdma = 0x66, switch_smi = 0x67;

// A sub-mode switch answers with its command byte and then runs in the new mode.
void serve_switch(Phone &phone, uint8_t command, Software target) {
    phone.serve(service_type, command, [command, target](Phone &p, const Frame &) {
        p.reply(service_type, {command});
        auto &m = p.state<Lifecycle>();
        m.software = target;
        switch (target) {
        case Software::service: m.mode = mode_word::service; break;
        case Software::tdma_service: m.mode = mode_word::tdma_service; break;
        default: m.mode = mode_word::not_service; break;
        }
    });
}

} // namespace

QVX_SIM_SERVICE(service_mode_service) {
    phone.serve(service_type, mobile_mode, [](Phone &p, const Frame &) {
        const uint16_t word = p.state<Lifecycle>().mode;
        p.reply(service_type, {mobile_mode, static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)});
    });
    // The service software acknowledges, then starts again from scratch.
    phone.serve(service_type, restart, [](Phone &p, const Frame &) {
        p.reply(service_type, {restart});
        const Software again = p.state<Lifecycle>().software;
        // The software goes down the moment its answer is out (the answer is queued first:
        // events due together run in the order they were scheduled).
        p.later(p.turnaround, [&p, again] {
            const Time out = p.wire().phone_idle_at() - p.clock().now();
            p.later(out > 0 ? out : 0, [&p, again] { restart_software(p, again); });
        });
    });
    serve_switch(phone, to_normal, Software::normal);
    serve_switch(phone, to_gsm, Software::service);
    serve_switch(phone, to_tdma, Software::tdma_service);
    serve_switch(phone, switch_smi, Software::service);

    // The application's own ping: 0x80 0x01, answered with 0x01 0xAA.
    phone.serve(0x02, 0x80, [](Phone &p, const Frame &request) {
        if (request.data.size() == 2 && request.data[1] == 0x01) p.reply(0x02, {0x80, 0x01, 0xAA});
    });
}

} // namespace qvx::sim::connection

// The trims of the phone's radio: AFC, power ASIC project, IP coefficients and capacitor.
// Each answer echoes the command byte; the IP and capacitor requests are echoed whole.
#include "sim/services/rf/trims_model.h"

#include "sim/phone.h"
#include "sim/services/memory/phone_memory.h"

namespace qvx::sim {
namespace {

constexpr uint8_t service = 0x05;
constexpr uint8_t afc_set = 0x00;
constexpr uint8_t afc_read = 0x02;

TrimsModel &trims(Phone &p) { return p.state<TrimsModel>(); }

void serve_afc(Phone &phone) {
    phone.serve(service, 0x77, [](Phone &p, const Frame &r) {
        TrimsModel &t = trims(p);
        auto &memory = p.state<PhoneMemory>();
        const auto &d = r.data;
        if (d.size() == 4 && d[1] == afc_set) {
            const auto value = static_cast<uint16_t>(d[2] | d[3] << 8);
            t.afc_values.push_back(value);
            if (t.afc_status == 0) memory.write_u16(TrimsModel::afc_register, value);
            p.reply(service, {0x77, t.afc_status});
        } else if (d.size() == 2 && d[1] == afc_read) {
            ++t.afc_reads;
            const uint16_t word = memory.read_u16(TrimsModel::afc_register);
            p.reply(service, {0x77, static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)});
        }
        // Any other form is no AFC request: the phone stays silent.
    });
}

void serve_echoes(Phone &phone) {
    phone.serve(service, 0x91, [](Phone &p, const Frame &r) {
        if (r.data.size() >= 2) trims(p).ip_coefficients.emplace_back(r.data.begin() + 2, r.data.end());
        p.reply(service, r.data);
    });
    phone.serve(service, 0x92, [](Phone &p, const Frame &r) {
        if (r.data.size() >= 3) trims(p).capacitor_values.push_back(r.data[2]);
        p.reply(service, r.data);
    });
}

} // namespace
} // namespace qvx::sim

QVX_SIM_SERVICE(radio_trims) {
    qvx::sim::serve_afc(phone);
    qvx::sim::serve_echoes(phone);
    phone.serve(0x05, 0x4F, [](qvx::sim::Phone &p, const qvx::sim::Frame &) {
        p.reply(0x05, {0x4F, p.state<qvx::sim::TrimsModel>().power_asic_project});
    });
}

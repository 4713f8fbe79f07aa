// The phone's infrared loop service and the adapter in front of its window. Loop control
// comes as a type-0x08 frame "L", action, or as type 0x05 0x8A "L", action; both are
// acknowledged with a type-0x08 frame "o", except action "9" (loop 1 without
// acknowledgment). Type 0x05 0x8A, action (no "L") starts ("3") and closes ("2") the
// single-frame echo and is answered 0x05 0x8A.
#include "sim/services/links/irda_model.h"

#include "sim/phone.h"
#include "sim/sim.h"

namespace qvx::sim {
namespace {

constexpr uint8_t loop_type = 0x08;
constexpr uint8_t loop_command = 'L';
constexpr uint8_t acknowledgment = 0x6F;
constexpr uint8_t rpc_command = 0x8A;
// The reverse pattern's report pairs (R, 0xFF) follow its 10 flags and 80 pair bytes.
constexpr size_t report_at = 90;

void echo(Phone &phone, IrdaModel &ir) {
    std::vector<uint8_t> back = std::move(ir.burst);
    ir.burst.clear();
    if (ir.loop == IrdaModel::Loop::off) return;
    ir.received.push_back(back);
    if (ir.loop == IrdaModel::Loop::loop_2 && back.size() > report_at)
        ir.reported_r.push_back(back[report_at]);
    if (ir.damage) ir.damage(back);
    ++ir.echoes;
    // The phone's light reaches the PC only through a powered adapter.
    if (ir.lit()) ir.adapter(phone).phone_send(back);
}

void infrared_byte(Phone &phone, uint8_t byte) {
    auto &ir = phone.state<IrdaModel>();
    ir.burst.push_back(byte);
    const uint64_t generation = ++ir.burst_generation;
    phone.later(ir.quiet, [&phone, generation] {
        auto &model = phone.state<IrdaModel>();
        if (model.burst_generation == generation) echo(phone, model);
    });
}

void loop_action(Phone &phone, uint8_t action) {
    auto &ir = phone.state<IrdaModel>();
    ir.actions.push_back(action);
    switch (action) {
    case '3':
    case '9':
        ir.loop = IrdaModel::Loop::loop_1;
        break;
    case '4':
        ir.loop = IrdaModel::Loop::loop_2;
        break;
    case '2':
        ir.loop = IrdaModel::Loop::off;
        break;
    default:
        return;
    }
    if (action != '9' && !ir.unacknowledged.count(action)) phone.reply(loop_type, {acknowledgment});
}

} // namespace

Wire &IrdaModel::adapter(Phone &phone) {
    if (!adapter_wire) {
        adapter_wire = std::make_unique<Wire>(phone.clock());
        adapter_wire->phone_uart.baud_rate = adapter_baud;
        adapter_wire->on_phone_byte = [this, &phone](uint8_t byte) {
            if (lit()) infrared_byte(phone, byte);
        };
        adapter_wire->on_modem_lines = [this](bool dtr, bool rts) { modem_lines.emplace_back(dtr, rts); };
    }
    adapter_wire->phone_uart.baud_rate = adapter_baud;
    return *adapter_wire;
}

std::unique_ptr<platform::Line> adapter_line(std::shared_ptr<Phone> phone) {
    const auto held = phone->clock().hold();
    Wire &wire = phone->state<IrdaModel>().adapter(*phone);
    if (wire.pc_open || wire.pc_faults.open) return nullptr;
    return make_line(std::move(phone), wire);
}

} // namespace qvx::sim

QVX_SIM_SERVICE(irda_services) {
    qvx::sim::register_companion("irda", qvx::sim::adapter_line);
    phone.serve(qvx::sim::loop_type, qvx::sim::loop_command,
                [](qvx::sim::Phone &p, const qvx::sim::Frame &request) {
                    if (request.data.size() == 2) qvx::sim::loop_action(p, request.data[1]);
                });
    phone.serve(0x05, qvx::sim::rpc_command, [](qvx::sim::Phone &p, const qvx::sim::Frame &request) {
        const auto &d = request.data;
        if (d.size() == 3 && d[1] == qvx::sim::loop_command) return qvx::sim::loop_action(p, d[2]);
        if (d.size() != 2) return;
        auto &ir = p.state<qvx::sim::IrdaModel>();
        ir.actions.push_back(d[1]);
        if (d[1] == '3') ir.loop = qvx::sim::IrdaModel::Loop::echo_frame;
        else if (d[1] == '2') ir.loop = qvx::sim::IrdaModel::Loop::off;
        p.reply(0x05, {qvx::sim::rpc_command});
    });
}

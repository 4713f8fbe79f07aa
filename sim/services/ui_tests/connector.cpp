// The connector services: the port registers that follow the connector scripts, and the
// level-1 line-state (0x55) and loop-back (0x9C) answers.
#include "sim/services/ui_tests/connector_model.h"

#include "sim/phone.h"
#include "sim/services/commands/commands_model.h"
#include "sim/services/memory/phone_memory.h"

using qvx::sim::ConnectorModel;
using qvx::sim::Frame;
using qvx::sim::Phone;

QVX_SIM_SERVICE(connector_service) {
    // Other models watch the scripts too: whoever hooked in first still runs.
    auto &scripts = phone.state<qvx::sim::PokeScripts>();
    scripts.on_script = [previous = scripts.on_script](Phone &p, const std::vector<uint8_t> &script) {
        if (previous) previous(p, script);
        const auto &connector = p.state<ConnectorModel>();
        const auto found = connector.after_script.find(script);
        if (found == connector.after_script.end()) return;
        auto &memory = p.state<qvx::sim::PhoneMemory>();
        for (const auto &[address, value] : found->second) memory.write_u16(address, value);
    };
    phone.serve(0x05, 0x55, [](Phone &p, const Frame &) {
        p.reply(0x05, {0x55, p.state<ConnectorModel>().lines});
    });
    phone.serve(0x05, 0x9C, [](Phone &p, const Frame &) {
        p.reply(0x05, {0x9C, p.state<ConnectorModel>().loop_back});
    });
}

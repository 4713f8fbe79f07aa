// The vibra services: the motor scripts and the D27 probe (followed through the poke-script
// service), and the level-1 switch 0x4B.
#include "sim/services/ui_tests/vibra_model.h"

#include "sim/phone.h"
#include "sim/services/commands/commands_model.h"
#include "sim/services/memory/phone_memory.h"

#include <array>

namespace {

using qvx::sim::Frame;
using qvx::sim::Phone;
using qvx::sim::VibraModel;
using Bytes = std::vector<uint8_t>;

// The family label is copied into the model's record of switches, so changing its text changes
// what that record shows.
struct MotorScript {
    const char *family;
    bool on;
    Bytes bytes;
};

// Rows are compared as whole scripts, so one extra or missing byte means no match. No two rows are
// equal, so a script switches the motor at most once; the two R62 rows differ only in their eighth
// byte, 0x2E for on and 0x2F for off.
const std::array<MotorScript, 8> &motor_scripts() {
    static const std::array<MotorScript, 8> scripts{{
        {"R62", true, {0x75, 0xD1, 0x80, 0x2E, 0x98, 0x7E, 0xE7, 0x2E, 0xE8, 0x2F, 0xE9, 0xDB, 0x00}},
        {"R62", false, {0x75, 0xD1, 0x80, 0x2E, 0x98, 0x7E, 0xE7, 0x2F, 0xE8, 0x2F, 0xE9, 0xDB, 0x00}},
        {"D27", true, {0x75, 0xD1, 0x80, 0xBE, 0x9A, 0xBE, 0xEB, 0xD1, 0x80, 0x3E, 0x94, 0x3F, 0xE5, 0x3E, 0xE4, 0xDB, 0x00}},
        {"D27", false, {0x75, 0xD1, 0x80, 0xBE, 0x9A, 0xBE, 0xEB, 0xD1, 0x80, 0x3E, 0x94, 0x3F, 0xE5, 0x3F, 0xE4, 0xDB, 0x00}},
        {"V28", true, {0x75, 0xD1, 0x80, 0xD1, 0x80, 0x3E, 0x94, 0x3F, 0xE5, 0x3E, 0xE4, 0xDB, 0x00}},
        {"V28", false, {0x75, 0xD1, 0x80, 0xD1, 0x80, 0x3E, 0x94, 0x3F, 0xE5, 0x3F, 0xE4, 0xDB, 0x00}},
        {"V28 PWM", true, {0x75, 0xEE, 0xA8, 0x3E, 0xE5, 0xDB, 0x00}},
        {"V28 PWM", false, {0x75, 0xEF, 0xA8, 0x3F, 0xE5, 0xDB, 0x00}},
    }};
    return scripts;
}

const Bytes probe_script{0x75, 0xD1, 0x80, 0x9E, 0x9A, 0x9E, 0xEB, 0xDB, 0x00};
constexpr uint32_t probe_register = 0xFFD4;
constexpr uint16_t no_vibra_bit = 1u << 9;

// The request is recorded even when it has no effect: with no motor fitted, an "on" leaves running
// false but still adds {by, true} to switches.
void switch_motor(VibraModel &vibra, const char *by, bool on) {
    vibra.running = on && vibra.fitted;
    vibra.switches.push_back({by, on});
}

} // namespace

QVX_SIM_SERVICE(vibra_service) {
    // Other models watch the scripts too: whoever hooked in first still runs.
    auto &scripts = phone.state<qvx::sim::PokeScripts>();
    // The capture copies the old handler before the assignment replaces it. Reading
    // scripts.on_script inside the body instead would make the handler call itself without end.
    scripts.on_script = [previous = scripts.on_script](Phone &p, const Bytes &script) {
        if (previous) previous(p, script);
        auto &vibra = p.state<VibraModel>();
        if (script == probe_script) {
            ++vibra.probes;
            auto &memory = p.state<qvx::sim::PhoneMemory>();
            const uint16_t word = memory.read_u16(probe_register);
            // Only bit 9 changes: 0x0201 becomes 0x0001 with a motor fitted, and 0x0001 becomes
            // 0x0201 without one.
            memory.write_u16(probe_register, static_cast<uint16_t>(
                                                 vibra.fitted ? word & ~no_vibra_bit : word | no_vibra_bit));
            return;
        }
        for (const MotorScript &m : motor_scripts())
            if (script == m.bytes) switch_motor(vibra, m.family, m.on);
    };
    phone.serve(0x05, 0x4B, [](Phone &p, const Frame &request) {
        // data[1] is read next, so a shorter request is dropped without a switch or a reply.
        if (request.data.size() < 2) return;
        // Exactly 1 means on; 0, 2 and other values switch off.
        switch_motor(p.state<VibraModel>(), "0x4B", request.data[1] == 1);
        p.reply(0x05, {0x4B});
    });
}

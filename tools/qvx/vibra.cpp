// qvx vibra: switch the vibration motor, probe whether one is fitted.
#include "hw_tests.h"

namespace qvx_tool {
namespace {

// Ties the word typed as MODEL to the library call for it, with one signature for the whole table.
struct Family {
    const char *name;
    int32_t (*call)(QvxHandle, int32_t);
};
// These three wrappers adapt calls that take the state as unsigned to the signed signature the
// table needs.
int32_t r62(QvxHandle h, int32_t on) { return WTestR62VibraCall(h, static_cast<uint32_t>(on)); }
int32_t g74(QvxHandle h, int32_t on) { return WTestG74VibraCall(h, static_cast<uint32_t>(on)); }
int32_t n83(QvxHandle h, int32_t on) { return WTestN83VibraCall(h, static_cast<uint32_t>(on)); }
const Family families[] = {{"r62", r62},
                           {"d27", WTestD27VibraCall},
                           {"v28", WTestV28VibraCall},
                           {"v28pwm", WTestV28VibraCallPWM},
                           {"g74", g74},
                           {"n83", n83}};

} // namespace

void add_vibra_commands(CLI::App &app, const AddLeaf &leaf) {
    CLI::App *vibra = app.add_subcommand("vibra", "the phone's vibration motor");
    vibra->require_subcommand(1);
    // Static because the parser fills them and the command reads them after this function has
    // returned; the lambda captures nothing.
    static std::string family, state;
    auto *sw = leaf(vibra, "switch", "vibra switch", "switch the motor on or off", [](Context &c) {
        const Family &f = pick(families, family, "MODEL");
        if (state != "on" && state != "off")
            tool_failure("reading the arguments", "STATE must be on or off, not \"" + state + "\"", 2);
        // The state was checked above, so anything but "on" means off here.
        if (!f.call(c.handle(), state == "on" ? 1 : 0)) library_failure("switching the vibra " + state);
        c.report.fact("model", f.name, "model");
        c.report.fact("on", state == "on", "vibra", state);
    });
    // The names repeat the table by hand, so a new row there needs its name here too.
    sw->add_option("MODEL", family, "r62, d27, v28, v28pwm, g74 or n83")->required();
    sw->add_option("STATE", state, "on or off")->required();
    leaf(vibra, "fitted", "vibra fitted", "probe whether a vibra is fitted (D27)", [](Context &c) {
        uint32_t fitted = 0;
        if (!WIsD27VibraAssembled(c.handle(), &fitted)) library_failure("probing the vibra");
        // Only the value 1 counts as fitted; a failed probe ends above and is not reported as
        // none.
        c.report.fact("fitted", fitted == 1, "vibra", fitted == 1 ? "fitted" : "none");
    });
}

} // namespace qvx_tool

// The AT commands of the call test: ATD<number>; dials, at^sm20=0 switches the phone's call
// answers to the short form, at^moni reports the cells, at+cpin? the SIM PIN state.
#include "sim/phone.h"
#include "sim/services/connection/at_interpreter.h"
#include "sim/services/peripherals/calls_model.h"

namespace {

using qvx::sim::Phone;
using qvx::sim::connection::AtChannel;
using qvx::sim::connection::AtInterpreter;
using qvx::sim::connection::AtReply;
using qvx::sim::peripherals::Calls;

AtReply error() { return AtReply{{}, false, {}}; }

} // namespace

QVX_SIM_SERVICE(call_service) {
    auto &at = phone.state<AtInterpreter>();
    // A voice call: the number and a closing semicolon.
    at.add_prefix("D", [](Phone &p, const std::string &args, AtChannel) {
        if (args.size() < 2 || args.back() != ';') return error();
        p.state<Calls>().dialled.push_back(args.substr(0, args.size() - 1));
        return AtReply{};
    });
    at.add("^SM20", [](Phone &p, const std::string &args, AtChannel) {
        if (args != "=0" && args != "=1") return error();
        ++p.state<Calls>().sm20_requests;
        return AtReply{};
    });
    at.add("^MONI", [](Phone &p, const std::string &args, AtChannel) {
        if (!args.empty()) return error();
        AtReply reply{p.state<Calls>().monitor_lines, true, {}};
        reply.no_result = !p.state<Calls>().monitor_finishes;
        return reply;
    });
    at.add("+CPIN", [](Phone &p, const std::string &args, AtChannel) {
        const Calls &m = p.state<Calls>();
        if (args != "?" || !m.sim_present) return error();
        return AtReply{{"+CPIN: " + m.pin_state}, true, {}};
    });
}

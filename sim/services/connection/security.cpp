// Security strings: each type-0x0B frame carries one string; the answer says whether the
// phone took it.
#include "sim/services/connection/security.h"

#include "sim/phone.h"

namespace qvx::sim::connection {

QVX_SIM_SERVICE(security_string_service) {
    phone.serve(0x0B, std::nullopt, [](Phone &p, const Frame &request) {
        auto &s = p.state<SecurityStrings>();
        const std::string text(request.data.begin(), request.data.end());
        s.received.push_back(text);
        const bool opens = s.opening.count(text) > 0;
        const bool closes = s.closing.count(text) > 0;
        if (opens) s.open = true;
        if (closes) s.open = false;
        p.reply(0x0B, {opens || closes ? SecurityStrings::accepted : SecurityStrings::refused});
        if (opens && s.delay_after_open)
            p.later(p.turnaround, [&p, delay = *s.delay_after_open] { p.reply(0x0B, {'W', delay}); });
    });
}

} // namespace qvx::sim::connection

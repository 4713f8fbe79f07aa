// The identifier the FM radio service reports (type 0x05: 0x86 0x02): the sub-command
// echoed and the 32-bit identifier, after the delay the radio takes to answer. An absent
// radio does not answer.
#include "core/bytes.h"
#include "sim/phone.h"
#include "sim/services/info/info_model.h"

#include <optional>

namespace {

using qvx::sim::Frame;
using qvx::sim::Phone;
using qvx::sim::Time;
using qvx::sim::info::PeripheralIdentifiers;

constexpr uint8_t service = 0x05;
constexpr uint8_t identifier_request = 0x02;

void answer_identifier(Phone &p, uint8_t command, std::optional<uint32_t> id, Time delay) {
    if (!id) return;
    std::vector<uint8_t> answer{command, identifier_request, 0, 0, 0, 0};
    qvx::put_u32(&answer[2], *id);
    p.later(delay, [&p, answer] { p.reply(service, answer); });
}

} // namespace

QVX_SIM_SERVICE(peripheral_identifier_service) {
    phone.serve(service, 0x86, [](Phone &p, const Frame &r) {
        if (r.data.size() < 2 || r.data[1] != identifier_request) return;
        const auto &m = p.state<PeripheralIdentifiers>();
        answer_identifier(p, 0x86, m.fm_radio, m.fm_radio_delay);
    });
}

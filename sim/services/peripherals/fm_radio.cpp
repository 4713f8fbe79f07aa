// The FM radio services (type 0x05, 0x86 + service 1 self-test, 2 identifier, 3 read
// registers, 4 write registers) and the USB check (0x87, 0x01). One service for the one
// radio: the identifier comes from the identity model, after its own delay; an absent radio
// does not answer it.
#include "sim/services/peripherals/fm_radio_model.h"

#include "core/bytes.h"
#include "sim/phone.h"
#include "sim/services/info/info_model.h"

namespace {

using qvx::sim::FmRadioModel;
using qvx::sim::Frame;
using qvx::sim::Phone;
using qvx::sim::UsbModel;

// Answers the radio's and the USB check's requests from their models. The identifier request is
// handled in the service callback, because its value and delay belong to the identity model; the
// radio's other services go through fm_answer, whose result is sent after the radio's own delay. A
// register write changes the shared FmRadioModel, and later reads derive the PLL word and level
// from it.
constexpr uint8_t identifier_service = 0x02;

// Builds the whole answer, or returns an empty vector when the request is to stay unanswered. The
// caller must have checked that the request holds at least two bytes.
std::vector<uint8_t> fm_answer(FmRadioModel &radio, const Frame &request) {
    const uint8_t service = request.data[1];
    std::vector<uint8_t> answer{0x86, service};
    auto add_u32 = [&answer](uint32_t v) {
        answer.resize(6);
        qvx::put_u32(&answer[2], v);
    };
    switch (service) {
    case 1: add_u32(radio.self_test_result); break;
    case 3: {
        // Example: written bytes 0x2E 0xBE with bit 4 set in the third tune to about 97.8 MHz,
        // heard at level 7 by default. The registers then read back as 6E BE 00 77 00, with the
        // default flag bits and IF counter.
        const uint16_t word = radio.pll_word();
        answer.push_back(static_cast<uint8_t>((word >> 8) | radio.flag_bits));
        answer.push_back(static_cast<uint8_t>(word));
        answer.push_back(0x00);
        answer.push_back(static_cast<uint8_t>((radio.level() << 4) | (radio.if_counter & 0x0F)));
        answer.push_back(0x00);
        break;
    }
    case 4:
        if (request.data.size() < 7) return {};
        // A configured nonzero status refuses the write: the registers and the write log stay as
        // they were, but the status is still answered.
        if (radio.write_status == 0) {
            std::copy(request.data.begin() + 2, request.data.begin() + 7, radio.registers.begin());
            radio.writes.push_back(radio.registers);
        }
        answer.push_back(static_cast<uint8_t>(radio.write_status));
        answer.push_back(static_cast<uint8_t>(radio.write_status >> 8));
        answer.push_back(0x00);
        answer.push_back(0x00);
        break;
    default: return {};
    }
    return answer;
}

} // namespace

QVX_SIM_SERVICE(fm_radio_service) {
    phone.serve(0x05, 0x86, [](Phone &p, const Frame &request) {
        if (request.data.size() < 2) return;
        if (request.data[1] == identifier_service) {
            const auto &ids = p.state<qvx::sim::info::PeripheralIdentifiers>();
            if (!ids.fm_radio) return;
            std::vector<uint8_t> answer{0x86, identifier_service, 0, 0, 0, 0};
            qvx::put_u32(&answer[2], *ids.fm_radio);
            p.later(ids.fm_radio_delay, [&p, answer] { p.reply(0x05, answer); });
            return;
        }
        auto &radio = p.state<FmRadioModel>();
        auto answer = fm_answer(radio, request);
        if (answer.empty()) return;
        // Only the answer is delayed; a register write has already taken effect when this is
        // scheduled.
        p.later(radio.answer_delay, [&p, answer] { p.reply(0x05, answer); });
    });
    phone.serve(0x05, 0x87, [](Phone &p, const Frame &request) {
        if (request.data.size() < 2 || request.data[1] != 0x01) return;
        auto &usb = p.state<UsbModel>();
        // Counts well-formed checks only, whatever result is configured.
        ++usb.checks;
        p.reply(0x05, {0x87, 0x01, static_cast<uint8_t>(usb.result),
                       static_cast<uint8_t>(usb.result >> 8)});
    });
}

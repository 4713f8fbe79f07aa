// The phone's identities: IMEI, IMSI and SIM card on the AT interpreter, the IMEI on the
// information service (that answer is in versions.cpp), the IMEI preparation and SIM
// simulation commands, the customer IMEI on the block-store service, the flash and one-wire
// serial numbers and the security-data freeze.
#include "core/bytes.h"
#include "sim/phone.h"
#include "sim/services/connection/at_interpreter.h"
#include "sim/services/info/info_model.h"
#include "sim/services/stores/block_stores.h"

#include <string>
#include <vector>

namespace {

using qvx::sim::Frame;
using qvx::sim::Phone;
using qvx::sim::connection::AtChannel;
using qvx::sim::connection::AtInterpreter;
using qvx::sim::connection::AtReply;
using qvx::sim::info::Identity;
using qvx::sim::info::ImeiForm;
namespace stores = qvx::sim::stores;

constexpr uint8_t service = 0x05;

Identity &identity(Phone &p) { return p.state<Identity>(); }

AtReply error() { return AtReply{{}, false, {}}; }

AtReply imei_reply(const Identity &m) {
    switch (m.imei_form) {
    case ImeiForm::digits: return AtReply{{m.imei}, true, {}};
    case ImeiForm::prefixed: return AtReply{{"+CGSN: " + m.imei}, true, {}};
    case ImeiForm::quoted: {
        AtReply reply{{"+CGSN: \"" + m.imei + "\"\r"}, true, {}};
        reply.bare_lines = true;
        return reply;
    }
    }
    return error();
}

// A query without arguments: "AT+CIMI"; anything behind the name is refused.
template <class Answer> auto query(Answer answer) {
    return [answer](Phone &p, const std::string &args, AtChannel) {
        if (!args.empty()) return error();
        return answer(identity(p));
    };
}

// The customer IMEI as the store service hands it out: 14 digits two to a byte, low half
// first, then the fifteenth in the high half of the eighth byte.
std::vector<uint8_t> packed_digits(const std::string &imei) {
    auto digit = [&imei](size_t i) -> uint8_t {
        return i < imei.size() && imei[i] >= '0' && imei[i] <= '9' ? static_cast<uint8_t>(imei[i] - '0') : 0;
    };
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < 7; ++i) bytes.push_back(static_cast<uint8_t>(digit(2 * i) | (digit(2 * i + 1) << 4)));
    bytes.push_back(static_cast<uint8_t>((digit(14) << 4) | 0x0F));
    return bytes;
}

} // namespace

QVX_SIM_SERVICE(identity_at_service) {
    auto &at = phone.state<AtInterpreter>();
    at.add("+CGSN", query([](const Identity &m) { return imei_reply(m); }));
    at.add("+CIMI", query([](const Identity &m) { return AtReply{{m.imsi}, true, {}}; }));
    at.add("^SCID", query([](const Identity &m) {
        if (!m.sim_id) return error();
        return AtReply{{"^SCID: " + *m.sim_id}, true, {}};
    }));
    at.add("+CREG", [](Phone &p, const std::string &args, AtChannel) {
        if (args != "?") return error();
        return AtReply{{"+CREG: 0," + std::to_string(identity(p).network_state)}, true, {}};
    });
    at.add("+CXXPIN", query([](const Identity &m) {
        return AtReply{{"+CXXPIN: " + std::to_string(m.pin_state)}, true, {}};
    }));
}

QVX_SIM_SERVICE(identity_service) {
    phone.serve(service, 0xA0, [](Phone &p, const Frame &) {
        p.reply(service, {0xA0, identity(p).init_imei_status});
    });
    phone.serve(service, 0x39, [](Phone &p, const Frame &) {
        ++identity(p).chip_card_simulations;
        p.reply(service, {0x39});
    });
    phone.serve(service, 0x23, [](Phone &p, const Frame &) {
        std::vector<uint8_t> answer{0x23, 0, 0, 0, 0};
        qvx::put_u32(&answer[1], identity(p).flash_serial);
        p.reply(service, answer);
    });
    phone.serve(service, 0x4C, [](Phone &p, const Frame &) {
        std::vector<uint8_t> answer{0x4C};
        answer.insert(answer.end(), identity(p).dallas_id.begin(), identity(p).dallas_id.end());
        p.reply(service, answer);
    });

    // Customer IMEI mode: 0 to 2 are modes the phone knows; byte 1 of the answer is 0 when
    // the mode was taken, and the mode the phone holds follows.
    stores::serve_command(phone, 0x60, stores::MayBeBusy::no,
                          [](Phone &p, stores::StoreModel &, const std::vector<uint8_t> &args) {
                              if (args.size() != 1) return stores::Outcome::fail(stores::status::bad_check);
                              Identity &m = identity(p);
                              const bool known = args[0] <= 2;
                              if (known) m.customer_imei_mode = args[0];
                              return stores::Outcome::ok({static_cast<uint8_t>(known ? 0 : 1), m.customer_imei_mode});
                          });
    stores::serve_command(phone, 0x63, stores::MayBeBusy::no,
                          [](Phone &p, stores::StoreModel &, const std::vector<uint8_t> &args) {
                              if (args.size() != 1) return stores::Outcome::fail(stores::status::bad_check);
                              return stores::Outcome::ok({identity(p).customer_imei_mode});
                          });
    stores::serve_command(phone, 0x62, stores::MayBeBusy::no,
                          [](Phone &p, stores::StoreModel &, const std::vector<uint8_t> &args) {
                              if (!args.empty()) return stores::Outcome::fail(stores::status::bad_check);
                              return stores::Outcome::ok(packed_digits(identity(p).customer_imei));
                          });
    // Freezing the security data: 15 data bytes; the answer carries the status word.
    stores::serve_command(phone, 0x52, stores::MayBeBusy::no,
                          [](Phone &p, stores::StoreModel &, const std::vector<uint8_t> &args) {
                              if (args.size() != 15) return stores::Outcome::fail(stores::status::bad_check);
                              Identity &m = identity(p);
                              m.freezes.push_back(args);
                              return stores::Outcome::ok({static_cast<uint8_t>(m.freeze_status),
                                                          static_cast<uint8_t>(m.freeze_status >> 8)});
                          });
}

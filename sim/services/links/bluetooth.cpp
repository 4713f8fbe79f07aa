// The Bluetooth module behind the pass-through channel and the phone's Bluetooth service.
// A module message travels as type-0x28 data 0x01, message, check byte (XOR of the bytes
// before it); the module answers in the same form, its first payload byte 0x01 when it did
// what it was asked and 0x02 when it could not.
#include "sim/services/links/bluetooth_model.h"

#include "core/bytes.h"
#include "sim/phone.h"
#include "sim/services/memory/phone_memory.h"
#include "sim/services/stores/block_stores.h"

#include <algorithm>

namespace qvx::sim {
namespace {

constexpr uint8_t lead = 0x01;
constexpr uint8_t done = 0x01;
constexpr uint8_t refused = 0x02;

// The XOR over a message with its check byte is zero. The same function therefore makes the check
// byte of an answer and tests that of a request.
uint8_t xor_of(const std::vector<uint8_t> &bytes) { return qvx::xor_of(bytes.data(), bytes.size()); }

void module_reply(Phone &phone, std::vector<uint8_t> payload, Time after = 0) {
    std::vector<uint8_t> data{lead};
    data.insert(data.end(), payload.begin(), payload.end());
    // The check byte covers the lead byte too: a success goes out as 01 01 00, a refusal as 01 02
    // 03.
    data.push_back(xor_of(data));
    // The reply may run after this function has returned, so the closure holds its own copy of the
    // data. The phone is held by reference and must outlive the scheduled call.
    phone.later(after, [&phone, data] { phone.reply(BluetoothModel::channel_type, data); });
}

void acknowledge(Phone &phone, bool ok, Time after = 0) {
    module_reply(phone, {ok ? done : refused}, after);
}

// One module message: its code and the bytes after it.
void module_message(Phone &phone, uint8_t code, const std::vector<uint8_t> &args) {
    auto &bt = phone.state<BluetoothModel>();
    auto &memory = phone.state<PhoneMemory>();
    // The length must match exactly. flag reads args[0] unchecked, so it may only be used after
    // takes(1) has held.
    auto takes = [&](size_t n) { return args.size() == n; };
    auto flag = [&] { return args[0] != 0; };
    switch (code) {
    case 0x00:
        if (!takes(1)) return acknowledge(phone, false);
        bt.power_line = flag();
        return acknowledge(phone, true);
    case 0x01:
        if (!takes(0)) return acknowledge(phone, false);
        // The answer comes only after init_time, 1800 ms unless a test sets another.
        return acknowledge(phone, true, bt.init_time);
    case 0x02:
        if (!takes(1)) return acknowledge(phone, false);
        bt.manufacture_mode = flag();
        return acknowledge(phone, true);
    case 0x03:
        bt.low_power = true;
        return acknowledge(phone, takes(0));
    case 0x05:
        bt.default_bd_data = true;
        return acknowledge(phone, takes(0));
    case 0x07:
        if (!takes(1)) return acknowledge(phone, false);
        // Keeps the byte as sent, not reduced to on or off; the field stays empty until the first
        // such message.
        bt.scan_enable = args[0];
        return acknowledge(phone, true);
    case 0x08:
        bt.accepting = true;
        return acknowledge(phone, takes(0));
    case 0x09:
        bt.test_mode = true;
        return acknowledge(phone, takes(0));
    case 0x0C:
        // The argument bytes are only recorded, with no check of length or content.
        bt.hci_commands.push_back(args);
        return acknowledge(phone, true);
    case 0x0F: {
        // The module takes over what the PC left in its configuration area.
        const auto bytes = memory.read(bt.data_address, BluetoothModel::data_size);
        std::copy(bytes.begin(), bytes.end(), bt.data.begin());
        return acknowledge(phone, takes(0));
    }
    case 0x10:
        // The other direction of 0x0F: the module's configuration goes out to the same RAM area,
        // at the address 0x13 reports.
        memory.write(bt.data_address, std::vector<uint8_t>(bt.data.begin(), bt.data.end()));
        return acknowledge(phone, takes(0));
    case 0x12: {
        // The status byte and three words, each low byte first, make 13 bytes; 0x00010203 goes out
        // as 03 02 01 00.
        std::vector<uint8_t> payload{done};
        for (uint32_t word : bt.firmware)
            for (int i = 0; i < 4; ++i) payload.push_back(static_cast<uint8_t>(word >> (8 * i)));
        return module_reply(phone, payload);
    }
    case 0x13: {
        // The payload is the four address bytes alone, with no status byte in front.
        std::vector<uint8_t> payload(4);
        put_u32(payload.data(), bt.data_address);
        return module_reply(phone, payload);
    }
    case 0x14: {
        if (!takes(2)) return acknowledge(phone, false);
        // Counts each well-formed call, whether or not the tester is reached.
        ++bt.tester_calls;
        const Time wait = from_ms(get_u16(args.data()));
        // With the tester at 300 ms, a wait of 500 is acknowledged after 300 ms and a wait of 200
        // is refused after 200 ms. Equal times count as reached.
        const bool reached = bt.tester_delay <= wait;
        return acknowledge(phone, reached, reached ? bt.tester_delay : wait);
    }
    case 0x15:
        if (!takes(1)) return acknowledge(phone, false);
        bt.debug_events = flag();
        return acknowledge(phone, true);
    case 0x16:
        if (!takes(2)) return acknowledge(phone, false);
        bt.trims.push_back({args[0], args[1]});
        return acknowledge(phone, true);
    case 0x17:
        if (!takes(1)) return acknowledge(phone, false);
        bt.continuous_wave = args[0];
        return acknowledge(phone, true);
    case 0x18: {
        auto &blocks = phone.state<stores::StoreModel>().eelite.blocks;
        auto it = blocks.find(BluetoothModel::data_block);
        // Without a block of at least 60 bytes the module refuses and keeps its present
        // configuration. Of a longer block only the first 60 bytes are taken.
        if (it == blocks.end() || it->second.bytes.size() < BluetoothModel::data_size)
            return acknowledge(phone, false);
        std::copy_n(it->second.bytes.begin(), BluetoothModel::data_size, bt.data.begin());
        return acknowledge(phone, true);
    }
    case 0x19:
        // Stores the working configuration under the block number that 0x18 loads from.
        phone.state<stores::StoreModel>().eelite.put(
            BluetoothModel::data_block, BluetoothModel::data_block_version,
            std::vector<uint8_t>(bt.data.begin(), bt.data.end()));
        return acknowledge(phone, true);
    default:
        // An unknown code is refused aloud, whereas the phone's own service below stays silent on
        // an unknown sub-command.
        return acknowledge(phone, false);
    }
}

// The phone's own service: 0x72, sub-command, argument; the answer repeats both.
void bluetooth_service(Phone &phone, const Frame &request) {
    auto &bt = phone.state<BluetoothModel>();
    const auto &d = request.data;
    if (d.size() < 2) return;
    const uint8_t sub = d[1];
    // The inner closure copies data because a delayed reply runs after this function's locals are
    // gone.
    auto answer = [&](std::vector<uint8_t> data, Time after) {
        phone.later(after, [&phone, data] { phone.reply(0x05, data); });
    };
    switch (sub) {
    case 0x01:
        bt.mapper_active = true; // nobody waits for an answer
        return;
    case 0x03:
        // The result goes low byte first, behind the two echoed bytes.
        return answer({0x72, 0x03, static_cast<uint8_t>(bt.self_test_result),
                       static_cast<uint8_t>(bt.self_test_result >> 8)},
                      bt.self_test_time);
    case 0x04:
        return answer({0x72, 0x04, static_cast<uint8_t>(bt.identifier),
                       static_cast<uint8_t>(bt.identifier >> 8)},
                      0);
    case 0x05:
        // Without exactly one argument byte nothing changes and no answer comes.
        if (d.size() != 3) return;
        // The state changes at once and only the answer waits for switch_time. Any non-zero byte
        // switches on, but the answer repeats the byte as sent.
        bt.switched_on = d[2] != 0;
        return answer({0x72, 0x05, d[2]}, bt.switch_time);
    case 0x06:
        if (d.size() != 3) return;
        bt.wave_channel = d[2];
        return answer({0x72, 0x06, d[2]}, 0);
    case 0x07:
        bt.dut_mode = true;
        return answer({0x72, 0x07}, 0);
    default:
        return;
    }
}

} // namespace
} // namespace qvx::sim

QVX_SIM_SERVICE(bluetooth_services) {
    // No single command is given for this type: byte 0 is the fixed lead byte, and the message
    // code in byte 1 is sorted out by module_message.
    phone.serve(qvx::sim::BluetoothModel::channel_type, std::nullopt,
                [](qvx::sim::Phone &p, const qvx::sim::Frame &request) {
                    const auto &d = request.data;
                    // A damaged request is dropped, as the module's link does.
                    if (d.size() < 3 || d[0] != 0x01 || qvx::sim::xor_of(d) != 0) {
                        // Counts requests that are too short or have a wrong lead byte as well as
                        // those with a wrong check byte.
                        ++p.state<qvx::sim::BluetoothModel>().bad_requests;
                        return;
                    }
                    // Lead, code and check byte are stripped, so the argument lengths tested in
                    // module_message count only what lies between.
                    qvx::sim::module_message(p, d[1],
                                             std::vector<uint8_t>(d.begin() + 2, d.end() - 1));
                });
    phone.serve(0x05, 0x72, qvx::sim::bluetooth_service);
}

// The phone's side of the poke scripts (type 0x02, 0x75) and of the I2C pass-through
// (type 0x05: 0x56 request, answered by 0x56 and then by the 0x57 answer record).
#include "sim/phone.h"
#include "sim/services/commands/commands_model.h"

#include <algorithm>

namespace {

using qvx::sim::Frame;
using qvx::sim::I2CBus;
using qvx::sim::Phone;
using qvx::sim::PokeScripts;

constexpr size_t i2c_header = 6; // 0x56, operation, device, param1, param2, count
constexpr size_t max_answer_data = 32 - 6;

} // namespace

QVX_SIM_SERVICE(poke_script_service) {
    phone.serve(0x02, 0x75, [](Phone &p, const Frame &request) {
        auto &scripts = p.state<PokeScripts>();
        scripts.executed.push_back(request.data);
        if (scripts.on_script) scripts.on_script(p, request.data);
        p.reply(0x02, {0x75});
    });
}

QVX_SIM_SERVICE(i2c_service) {
    phone.serve(0x05, 0x56, [](Phone &p, const Frame &request) {
        if (request.data.size() < i2c_header) return;
        auto &bus = p.state<I2CBus>();
        const uint8_t operation = request.data[1], device = request.data[2];
        const uint8_t first = request.data[3];
        const size_t count = std::min<size_t>(request.data[5], request.data.size() - i2c_header);
        auto &registers = bus.device(device);
        std::vector<uint8_t> record{0x57, operation, device, bus.status1, bus.status2,
                                    static_cast<uint8_t>(count)};
        for (size_t i = 0; i < count && i < max_answer_data; ++i) {
            const auto reg = static_cast<uint8_t>(first + i);
            if (operation != 1) registers[reg] = request.data[i2c_header + i];
            record.push_back(registers[reg]);
        }
        p.reply(0x05, {0x56, bus.accept});
        if (bus.accept) p.reply(0x05, record);
    });
}

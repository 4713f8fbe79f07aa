// The sensor services of the phone's service software (type 0x05): the locator 0x16, the
// simulated ambient temperature 0x17 and the AMC service 0x81.
#include "sim/services/dsp_sensors/sensor_model.h"

#include "core/bytes.h"
#include "sim/phone.h"
#include "sim/services/memory/phone_memory.h"

namespace qvx::sim {

void SensorModel::set_raw(Phone &phone, const std::array<uint16_t, raw_words> &words) const {
    auto &memory = phone.state<PhoneMemory>();
    for (size_t i = 0; i < raw_words; ++i) memory.write_u16(raw_address + 2 * static_cast<uint32_t>(i), words[i]);
}

void SensorModel::set_converted(Phone &phone,
                                const std::array<uint16_t, converted_words> &words) const {
    auto &memory = phone.state<PhoneMemory>();
    for (size_t i = 0; i < converted_words; ++i)
        memory.write_u16(converted_address + 2 * static_cast<uint32_t>(i), words[i]);
}

} // namespace qvx::sim

using qvx::sim::AmcModel;
using qvx::sim::Frame;
using qvx::sim::Phone;
using qvx::sim::PhoneMemory;
using qvx::sim::SensorModel;

QVX_SIM_SERVICE(sensor_service) {
    // Registration fills both blocks in phone memory, so a reader that follows the addresses from
    // 0x16 finds values before a test sets its own. Changing the addresses later leaves these
    // words where they are.
    const auto &sensors = phone.state<SensorModel>();
    sensors.set_raw(phone, SensorModel::start_raw);
    sensors.set_converted(phone, SensorModel::start_converted);
    phone.serve(0x05, 0x16, [](Phone &p, const Frame &) {
        const auto &sensors = p.state<SensorModel>();
        // The command byte, then two four-byte addresses: raw at bytes 1 to 4, converted at bytes
        // 5 to 8.
        std::vector<uint8_t> answer(9, 0);
        answer[0] = 0x16;
        qvx::put_u32(&answer[1], sensors.raw_address);
        qvx::put_u32(&answer[5], sensors.converted_address);
        p.reply(0x05, answer);
    });
    phone.serve(0x05, 0x17, [](Phone &p, const Frame &request) {
        // A request too short for the 16-bit value gets no answer; bytes after the value are
        // ignored.
        if (request.data.size() < 3) return;
        auto &sensors = p.state<SensorModel>();
        const uint16_t value = qvx::get_u16(&request.data[1]);
        sensors.simulated_temperature = value;
        // The firmware reports the simulated temperature in place of all three it measures.
        auto &memory = p.state<PhoneMemory>();
        // Overwrites words 3 to 5 of the converted block, at 0xE946, 0xE948 and 0xE94A with the
        // default address. The three values before them and the raw block keep their contents.
        for (size_t i = SensorModel::first_temperature; i < SensorModel::converted_words; ++i)
            memory.write_u16(sensors.converted_address + 2 * static_cast<uint32_t>(i), value);
        p.reply(0x05, {0x17});
    });
    phone.serve(0x05, 0x81, [](Phone &p, const Frame &request) {
        if (request.data.size() < 4) return;
        auto &amc = p.state<AmcModel>();
        // Recorded before the lookup, so requests without a prepared answer are kept too.
        amc.requests.push_back(request.data);
        // Bytes 1 to 3 alone select the answer; a key that was not set yields two zero words
        // rather than silence.
        const auto found = amc.answers.find({request.data[1], request.data[2], request.data[3]});
        const std::array<uint16_t, 2> words = found == amc.answers.end()
                                                  ? std::array<uint16_t, 2>{0, 0}
                                                  : found->second;
        std::vector<uint8_t> answer(5, 0);
        answer[0] = 0x81;
        qvx::put_u16(&answer[1], words[0]);
        qvx::put_u16(&answer[3], words[1]);
        p.reply(0x05, answer);
    });
}

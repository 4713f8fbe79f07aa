// The DSP services of the phone's service software (type 0x05): the loader behind the boot
// command 0x13, the DSP command channel 0x30, and the small DSP requests.
#include "sim/services/dsp_sensors/dsp_model.h"

#include "core/bytes.h"
#include "sim/phone.h"
#include "sim/services/memory/phone_memory.h"

#include <algorithm>

namespace qvx::sim {
namespace {

constexpr uint16_t start_code = 0x000B;
constexpr uint16_t init_code = 0x0000;
constexpr uint16_t init_subcode = 0x0002; // code 0000 with other subcodes: the audio programme's
constexpr uint16_t factory_mode_code = 0x002C;

// The 0x30 request: count (2 bytes) then count words, each low byte first.
std::optional<std::vector<uint16_t>> command_words(const Frame &request) {
    if (request.data.size() < 3) return std::nullopt;
    const uint16_t count = get_u16(&request.data[1]);
    if (request.data.size() != 3u + 2u * count) return std::nullopt;
    std::vector<uint16_t> words(count);
    for (uint16_t i = 0; i < count; ++i) words[i] = get_u16(&request.data[3 + 2 * i]);
    return words;
}

// The loader reads the container at `address` in phone memory: the header says how long the
// image is, the check says whether all of it arrived intact.
dsp_loader::Verdict load(Phone &phone, uint32_t address) {
    const auto &memory = phone.state<PhoneMemory>();
    const auto header = memory.read(address, dsp_loader::header_size);
    const size_t length = std::max<size_t>(dsp_loader::smallest_image,
                                           dsp_loader::read_header(header.data()).image_length);
    const auto image = memory.read(address, length);
    const auto verdict = dsp_loader::check(image.data(), image.size());
    auto &dsp = phone.state<DspModel>();
    dsp.boots.push_back({address, verdict});
    if (verdict == dsp_loader::Verdict::ok) {
        dsp.loaded = dsp_loader::read_header(image.data());
        dsp.running = false;
    }
    return verdict;
}

// Carries out one DSP command; false when the DSP has nothing to answer.
bool execute(DspModel &dsp, const std::vector<uint16_t> &words) {
    if (words.empty()) return false;
    switch (words[0]) {
    case start_code:
        // Starting needs a program the loader accepted.
        if (words.size() != 2 || words[1] != 1 || !dsp.loaded) return false;
        dsp.running = true;
        return true;
    case init_code:
        if (words.size() < 2 || words[1] != init_subcode) return true;
        if (words.size() != 10) return false;
        dsp.init_parameters.assign(words.begin() + 2, words.end());
        return true;
    case factory_mode_code:
        if (words.size() != 2 || words[1] > 1) return false;
        dsp.factory_mode = words[1];
        return true;
    default:
        return true; // the program's own commands: acknowledged, not modelled
    }
}

} // namespace
} // namespace qvx::sim

using qvx::sim::DspModel;
using qvx::sim::Frame;
using qvx::sim::Phone;

QVX_SIM_SERVICE(dsp_service) {
    phone.on_mode_change([](Phone &p, qvx::sim::Mode, qvx::sim::Mode to) {
        if (to == qvx::sim::Mode::off || to == qvx::sim::Mode::starting ||
            to == qvx::sim::Mode::boot_rom)
            p.state<DspModel>().reset_program();
    });
    phone.serve(0x05, 0x13, [](Phone &p, const Frame &request) {
        if (request.data.size() != 5) return;
        // A refused image is not acknowledged: the DSP keeps whatever it had before.
        if (qvx::sim::load(p, qvx::get_u32(&request.data[1])) != qvx::sim::dsp_loader::Verdict::ok)
            return;
        p.later(p.state<DspModel>().load_time, [&p] { p.reply(0x05, {0x13}); });
    });
    phone.serve(0x05, 0x30, [](Phone &p, const Frame &request) {
        auto words = qvx::sim::command_words(request);
        if (!words) return;
        auto &dsp = p.state<DspModel>();
        dsp.commands.push_back(*words);
        for (const auto &hook : dsp.on_command) hook(p, *words);
        if (qvx::sim::execute(dsp, *words)) p.reply(0x05, {0x30});
    });
    phone.serve(0x05, 0x22, [](Phone &p, const Frame &) {
        // The DSP stops and waits for a new program.
        auto &dsp = p.state<DspModel>();
        dsp.running = false;
        p.reply(0x05, {0x22});
    });
    phone.serve(0x05, 0x45, [](Phone &p, const Frame &) {
        p.state<DspModel>().timing_active = true;
        p.reply(0x05, {0x45});
    });
    phone.serve(0x05, 0x53, [](Phone &p, const Frame &) {
        const uint16_t v = p.state<DspModel>().firmware_version;
        p.reply(0x05, {0x53, static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
    });
    phone.serve(0x05, 0x97, [](Phone &p, const Frame &) {
        // Restarts the DSP in its audio test; the program it holds stays loaded.
        auto &dsp = p.state<DspModel>();
        ++dsp.audio_test_reboots;
        dsp.running = dsp.loaded.has_value();
        p.reply(0x05, {0x97});
    });
}

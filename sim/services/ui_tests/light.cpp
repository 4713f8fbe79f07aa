// The light services: the two poke scripts the phone's processor runs for the light, and
// the 0x46 and 0x8C requests of type 0x05.
#include "sim/services/ui_tests/light_model.h"

#include "core/bytes.h"
#include "sim/phone.h"
#include "sim/services/commands/commands_model.h"

#include <algorithm>

namespace qvx::sim {
namespace {

constexpr uint8_t service_type = 0x05;
constexpr uint8_t light = 0x46, store_setting = 0x8C, app_illumination = 0x01;

// The scripts as the phone's processor sees them: the light-off store, and the PWM set-up
// whose two bytes before DB 00 are the value.
const std::vector<uint8_t> light_off_script{0x75, 0x2E, 0xE5, 0xDB, 0x00};
const std::vector<uint8_t> set_light_prefix{0x75, 0xD1, 0x90, 0x2F, 0x94, 0x2E, 0x95, 0x2F,
                                            0xE4, 0x2F, 0xE5, 0xEF, 0xA8, 0xE6, 0x40};

void run_script(Phone &phone, const std::vector<uint8_t> &script) {
    auto &model = phone.state<LightModel>();
    if (script == light_off_script) {
        model.on = false;
        model.pwm = 0;
    } else if (script.size() == set_light_prefix.size() + 4 &&
               std::equal(set_light_prefix.begin(), set_light_prefix.end(), script.begin())) {
        model.on = true;
        model.pwm = static_cast<int16_t>(get_u16(&script[set_light_prefix.size()]));
    }
}

} // namespace

QVX_SIM_SERVICE(light_service) {
    // Other models may watch the scripts too: keep whoever hooked in first.
    auto &scripts = phone.state<PokeScripts>();
    scripts.on_script = [previous = scripts.on_script](Phone &p, const std::vector<uint8_t> &script) {
        if (previous) previous(p, script);
        run_script(p, script);
    };
    phone.serve(service_type, light, [](Phone &p, const Frame &request) {
        auto &model = p.state<LightModel>();
        if (request.data.size() == 3) {
            model.switched.emplace_back(request.data[1], request.data[2]);
            p.reply(service_type, {light});
        } else if (request.data.size() == 5) {
            const uint8_t a = request.data[1];
            const uint8_t level = std::min(request.data[2], model.limit);
            model.levels[a] = level;
            model.last_c = get_u16(&request.data[3]);
            p.reply(service_type, {light, a, level, request.data[3], request.data[4]});
        }
    });
    phone.serve(service_type, store_setting, [](Phone &p, const Frame &request) {
        if (request.data.size() < 4 || request.data[1] != app_illumination) return;
        p.state<LightModel>().stored = get_u16(&request.data[2]);
        p.reply(service_type, {store_setting});
    });
}

} // namespace qvx::sim

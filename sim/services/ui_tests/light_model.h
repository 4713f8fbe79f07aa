// The phone's display and keypad illumination. Older phones are switched by poke scripts
// (type 0x02, 0x75) that write the light's PWM register; newer ones take 0x46 of type 0x05:
// three bytes switch a light (a, b), five bytes set an illumination level (a, level, c) and
// are answered with the level now in force. 0x8C, 0x01 stores the application's setting.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace qvx::sim {

struct LightModel {
    // What the last recognised poke script left: off after the light-off script, else on
    // with the signed 16-bit PWM value the set-light script wrote.
    bool on = false;
    int16_t pwm = 0;
    // 0x46 with two parameters: every (a, b), in order.
    std::vector<std::pair<uint8_t, uint8_t>> switched;
    // 0x46 with a level: the level per light `a`, and the `c` of the last request. The phone
    // answers with the level it took; `limit` caps it (a light that cannot go brighter).
    std::map<uint8_t, uint8_t> levels;
    uint16_t last_c = 0;
    uint8_t limit = 0xFF;
    // The application's stored illumination (0x8C, 0x01).
    std::optional<uint16_t> stored;
};

} // namespace qvx::sim

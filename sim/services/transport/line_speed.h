// The phone's side of the line-speed change (type 0x01, 0xC0 speed text and check bytes).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qvx::sim {

struct LineSpeedModel {
    bool refuse = false;                  // answer 0xCF
    std::optional<std::string> answer_text; // answer with this text instead of the speed's own
    bool damage_answer_check = false;     // send wrong check bytes
    bool stay_at_old_speed = false;       // say yes but keep listening at the old speed
    int requests = 0;
};

} // namespace qvx::sim

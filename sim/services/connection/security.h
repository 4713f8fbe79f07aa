// The phone's security-string service (frame type 0x0B): it knows the strings that open and
// close its protected services; the library holds none.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qvx::sim::connection {

struct SecurityStrings {
    std::set<std::string> opening; // strings that open the protected services
    std::set<std::string> closing; // strings that close them again
    // After an accepted opening string, a second frame 'W' and this delay value, if set.
    std::optional<uint8_t> delay_after_open;

    bool open = false;
    std::vector<std::string> received; // every string, in order

    static constexpr uint8_t accepted = 0x01;
    static constexpr uint8_t refused = 0x00;
};

} // namespace qvx::sim::connection

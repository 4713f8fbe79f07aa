// The phone's sensor readings and its analog measurement service (AMC) as the service
// software presents them. The firmware keeps two sensor blocks in its RAM and names their
// addresses on request (0x16); a simulated ambient temperature (0x17) takes the place of the
// three measured temperatures. Reached as phone.state<qvx::sim::SensorModel>() and
// phone.state<qvx::sim::AmcModel>().
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace qvx::sim {

class Phone;

struct SensorModel {
    // Where the firmware keeps its blocks: 7 raw words, and 6 converted words (three values
    // in thousandths, three temperatures in tenths of a kelvin).
    uint32_t raw_address = 0x0000E920;
    uint32_t converted_address = 0x0000E940;
    static constexpr size_t raw_words = 7;
    static constexpr size_t converted_words = 6;
    static constexpr size_t first_temperature = 3;

    // What the firmware has measured when the phone starts: 3.6, 1.2 and 0.5 in thousandths,
    // 25.1, 26.1 and 24.1 degrees C.
    static constexpr std::array<uint16_t, raw_words> start_raw{0x0E10, 0x04B0, 0x01F4, 0x02A0,
                                                               0x02A8, 0x0298, 0x0001};
    static constexpr std::array<uint16_t, converted_words> start_converted{3600, 1200, 500,
                                                                           2981, 2991, 2971};

    // The simulated ambient temperature last set (tenths of a kelvin), if any.
    std::optional<uint16_t> simulated_temperature;

    // Test conveniences: the blocks live in phone memory, these write them there.
    void set_raw(Phone &phone, const std::array<uint16_t, raw_words> &words) const;
    void set_converted(Phone &phone, const std::array<uint16_t, converted_words> &words) const;
};

// The AMC service (type 0x05, 0x81): each request names a function and two channel bytes;
// the answer carries two words (for functions 3 and 7 together one 30-bit value, low word
// first). What the words mean is the firmware's: the model answers what the test set.
struct AmcModel {
    using Key = std::array<uint8_t, 3>; // function, p1, p2
    std::map<Key, std::array<uint16_t, 2>> answers;
    // Requests, all their bytes, in order.
    std::vector<std::vector<uint8_t>> requests;

    void set(uint8_t function, uint8_t p1, uint8_t p2, uint16_t low, uint16_t high = 0) {
        answers[{function, p1, p2}] = {low, high};
    }
};

} // namespace qvx::sim

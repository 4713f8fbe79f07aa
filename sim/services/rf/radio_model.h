// The phone's radio as its service software exposes it on frame type 0x05: tuning (channel,
// band with channel, broadcast channel), the transmitter's ramps, PWM, precharge and timing,
// and the receiver's measurements. Reached as phone.state<qvx::sim::RadioModel>(): tests set
// what the receiver sees and read back every setting the PC made.
#pragma once

#include "sim/scheduler.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace qvx::sim {

struct RadioModel {
    // ---- Configuration ----
    // How the phone puts a received power into the two words of its 0x35 answer. Each family
    // has its own zero point: 928 (most), 781 (D27X), the second word (J68), a signed first
    // word (G74 and N83).
    enum class Family : uint8_t { standard, d27x, j68, g74 };
    Family family = Family::standard;
    // The power at the antenna, in 1/16 dB above the family's zero point.
    int32_t input_level = 0;
    // The second word of the 0x35 answer (J68 measures against it).
    uint16_t second_word = 0x0020;
    // A measurement over `count` bursts takes this long per burst before the answer leaves.
    Time time_per_count = from_us(4615);

    uint16_t rx_level = 0x0123;    // 0xFFFF: the phone has no measurement
    std::array<uint16_t, 2> iq_mean = {0x0201, 0x0403};
    std::array<uint16_t, 8> iq_drift = {1, 2, 3, 4, 5, 6, 7, 8};
    std::array<uint16_t, 2> smiq = {0x1234, 0x5678};

    // The ramp-number service: EELITE block of the ramp for (band, pcl, c1, c2, c3); 0 unknown.
    std::map<std::array<uint8_t, 5>, uint16_t> ramp_numbers;
    // The condition character; nullopt answers the echo alone.
    std::optional<uint8_t> ramp_condition = 'N';

    // A V28 phone reads a 6-byte 0x33 as its mode-2 ramp setting, every other phone as a
    // ramp download from the address it carries.
    bool v28 = false;

    // On cue: every answer of the radio carries this many data bytes (cut, or padded with 0).
    std::optional<size_t> answer_length;

    // ---- State and what happened ----
    struct Channel {
        uint8_t command = 0; // 0x31 receive/transmit path, 0x32 monitor path
        uint16_t channel = 0;
        uint8_t gain_byte = 0; // gain + 40, bit 7 the LNA
    };
    std::vector<Channel> channels;

    struct BandChannel {
        uint8_t command = 0; // 0x73 receive/transmit path, 0x74 monitor path
        uint8_t band = 0;
        uint16_t channel = 0;
        uint8_t gain_byte = 0; // gain + 40
        uint8_t lna = 0;
        uint8_t verdict = 0; // 0 tuned, 0xFD bad LNA, 0xFE bad gain, 0xFF bad band or channel
    };
    std::vector<BandChannel> band_channels;

    struct Bcch {
        uint16_t channel = 0;
        uint8_t band = 0;
    };
    std::optional<Bcch> bcch; // cleared by the reset (0x99)
    int bcch_resets = 0;

    // A ramp (64 bytes) or index ramp (32 bytes) read from the address a 0x33 carried.
    struct RampDownload {
        uint32_t address = 0;
        std::vector<uint8_t> bytes;
        std::vector<uint16_t> points() const;
    };
    std::vector<RampDownload> ramps;

    struct V28Ramp {
        uint8_t mode = 0, first = 0, count = 0;
        uint16_t level = 0;
        std::vector<uint16_t> values; // modes 0 and 1: count values, then the 16-point shape
        std::vector<uint16_t> shape;
    };
    std::vector<V28Ramp> v28_ramps;

    std::vector<uint8_t> pa_comps;                 // 0x37
    std::vector<uint8_t> tx_pwms;                  // 0x36 with one byte
    std::vector<uint8_t> precharge_values;         // 0x36 with value and 0x00
    struct VelaPwm {
        uint16_t value = 0;
        uint8_t extra = 0;
    };
    std::vector<VelaPwm> vela_pwms;                // 0x36 with a word and a byte
    std::vector<uint16_t> key_value_ramps;         // 0x43
    std::vector<uint16_t> tx_programming_words;    // 0x44
    std::vector<std::vector<uint8_t>> timing_scenarios; // 0x42, the allocation's bytes

    struct Measurement {
        uint8_t command = 0; // 0x35 power, 0x94 SMIQ
        uint8_t count = 0;
    };
    std::vector<Measurement> measurements;
    std::vector<uint8_t> iq_mean_selectors;
    struct ConditionQuery {
        uint8_t a = 0, b = 0;
    };
    std::vector<ConditionQuery> condition_queries;
};

} // namespace qvx::sim

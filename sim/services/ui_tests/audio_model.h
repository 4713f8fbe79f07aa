// The phone's audio (NF) path as the service software and the DSP present it: NF control
// and its routing, scaling, tones, key clicks, the audio chips' shadow registers, and the
// DSP's tone-and-measurement programme with a loop-back between the tones it plays and the
// levels it measures. Reached as phone.state<AudioModel>().
//
// The programme arrives as DSP commands (followed through the DSP's command hook): tone
// blocks {0000, 0010, 1017 or 0017 (| 0040 after the first), count, sine and cosine words of
// up to four tones, ...} and measurement blocks {0000, 0010, 0016 or 0116 (| 0040), three
// slots (frequency word, param1, param2), tail}, where slot 1's frequency word is its low
// byte (the library ORs flags above it). The first tone block starts a programme and sets
// the status word at 0xE8F2 to 0x1111; `measure_time` after the last measurement block the
// DSP fills the result block 0xE8F2..0xE907: word 0 = `done_status`, then one word per slot
// measured, in order (at most ten): the loop back's level at the slot's frequency, in
// 1/32767 of full scale (trunc), that is the sum of the amplitudes of the tones within half
// a frequency step (31.13 Hz) of it, times `loop_gain`, at most full scale. A tone's
// frequency and amplitude are read back from its words: w = acos(cosine / 32768),
// f = w / 0.000785398 Hz, amplitude = sine / (sin(w) x 32768).
#pragma once

#include "sim/scheduler.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace qvx::sim {

struct AudioModel {
    // ---- The NF path ----
    bool nf_control = false;     // 0x18 on, 0x1A off
    bool nf_dsp = false;         // DSP {0016, 0001} on, {0016, 0000} off
    bool nf_debugger = false;    // 0x1B
    bool speech = true;          // 0x3E switches it off
    std::optional<std::array<uint8_t, 3>> routing; // the three bytes of the last 0x19
    std::array<uint16_t, 2> scaling{};             // the two words of the last 0x38

    // ---- Tones and key clicks ----
    struct Tone {
        uint16_t a = 0, b = 0;
        uint8_t c = 0;
        bool ov = false; // started with 0x41 rather than 0x11
    };
    std::optional<Tone> tone;                  // the tone playing
    std::vector<std::array<uint8_t, 2>> clicks; // the two bytes after each 0x52

    // ---- Shadow registers ----
    uint16_t gaim_shadow = 0x4A21;
    std::array<uint16_t, 2> brenner_shadow{0x0B17, 0x00C3};
    std::array<uint16_t, 2> dac_shadow{0x7F00, 0x0011};

    // ---- The measurement programme ----
    Time measure_time = from_ms(30);
    bool never_done = false;      // the DSP never replaces the status word
    double loop_gain = 1.0;
    uint16_t done_status = 0x0001;
    static constexpr uint32_t results_address = 0xE8F2;
    static constexpr size_t result_words = 11;

    struct ProgrammeTone {
        double frequency = 0;
        double amplitude = 0;
    };
    struct Slot {
        uint16_t frequency_word = 0;
        uint16_t param1 = 0, param2 = 0;
    };
    std::vector<ProgrammeTone> tones;
    std::vector<Slot> slots;
    uint16_t tail = 0;
    int programmes_done = 0;
    unsigned generation = 0; // the last measurement block's; a newer one supersedes its timer
};

} // namespace qvx::sim

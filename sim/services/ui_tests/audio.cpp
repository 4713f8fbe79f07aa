// The audio services (type 0x05): NF control 0x18-0x1B, scaling 0x38, shadows 0x3A, 0x48,
// 0x49, speech off 0x3E, tones 0x11, 0x41, 0x12, key clicks 0x52; and the DSP's
// tone-and-measurement programme with its loop back (see audio_model.h).
#include "sim/services/ui_tests/audio_model.h"

#include "core/bytes.h"
#include "sim/phone.h"
#include "sim/services/dsp_sensors/dsp_model.h"
#include "sim/services/memory/phone_memory.h"

#include <algorithm>
#include <cmath>

namespace {

using qvx::sim::AudioModel;
using qvx::sim::Frame;
using qvx::sim::Phone;
using Words = std::vector<uint16_t>;

// The divisor that turns an angle per sample into hertz: pi, the largest angle acos returns,
// becomes about 4000 Hz.
constexpr double radians_per_hz = 0.000785398;
// One count of a slot's frequency word is about 62.26 Hz, so word 16 means roughly 996 Hz.
constexpr double hz_per_step = 1 / 0.016062502409375363;
constexpr uint16_t later_block = 0x0040;

// Sine and cosine travel as unsigned words but hold signed values: 0xC000 must read as -16384, a
// cosine of -0.5 and so about 2667 Hz, not as 49152.
int16_t as_signed(uint16_t w) { return static_cast<int16_t>(w); }

// Cosine 0 gives w = pi/2 and 2000 Hz; with sine 0x4000 the amplitude is then 0.5. The sine's sign
// is dropped, so a tone played in opposite phase counts the same.
AudioModel::ProgrammeTone tone_of(uint16_t sine, uint16_t cosine) {
    const double w = std::acos(std::clamp(as_signed(cosine) / 32768.0, -1.0, 1.0));
    const double s = std::sin(w);
    return {w / radians_per_hz, s > 0 ? std::fabs(as_signed(sine) / (s * 32768.0)) : 0.0};
}

uint16_t level_word(const AudioModel &audio, uint16_t frequency_word) {
    const double f = frequency_word * hz_per_step;
    double level = 0;
    for (const auto &t : audio.tones)
        if (std::fabs(t.frequency - f) <= hz_per_step / 2) level += t.amplitude;
    // The cap comes after the gain and before the cast; a level above about 2 would no longer fit
    // the 16-bit word.
    level = std::min(level * audio.loop_gain, 1.0);
    return static_cast<uint16_t>(level * 32767);
}

// Runs from the timer set in on_dsp_command. Status and levels go out in one write, so the done
// status never stands beside old levels; words without a slot are zero.
void finish(Phone &p) {
    auto &audio = p.state<AudioModel>();
    std::vector<uint8_t> block(2 * AudioModel::result_words, 0);
    qvx::put_u16(&block[0], audio.done_status);
    // Slot 0 lands in bytes 2 and 3 and slot 9 in bytes 20 and 21, the end of the block; later
    // slots are left out.
    for (size_t i = 0; i < audio.slots.size() && i + 1 < AudioModel::result_words; ++i)
        qvx::put_u16(&block[2 * (i + 1)], level_word(audio, audio.slots[i].frequency_word));
    p.state<qvx::sim::PhoneMemory>().write(AudioModel::results_address, block);
    ++audio.programmes_done;
}

// Follows a programme as it arrives: tone blocks fill the tones, measurement blocks add slots and
// set the timer that leads to finish. Commands of another shape are ignored.
void on_dsp_command(Phone &p, const Words &w) {
    auto &audio = p.state<AudioModel>();
    if (w.size() == 2 && w[0] == 0x0016) {
        audio.nf_dsp = w[1] == 1;
        return;
    }
    if (w.size() != 13 || w[0] != 0x0000 || w[1] != 0x0010) return;
    const uint16_t mode = w[2] & ~later_block;
    const bool first = (w[2] & later_block) == 0;
    if (mode == 0x1017 || mode == 0x0017) {
        // A new programme must drop the old tones and slots, or they would add to its levels.
        if (first) {
            audio.tones.clear();
            audio.slots.clear();
            p.state<qvx::sim::PhoneMemory>().write_u16(AudioModel::results_address, 0x1111);
        }
        // Only the size of the count matters: 0xFFFE is -2 and gives two tones. The limit of four
        // keeps the last read at w[11], inside the 13 words.
        const int count = std::min(std::abs(static_cast<int>(as_signed(w[3]))), 4);
        for (int k = 0; k < count; ++k) audio.tones.push_back(tone_of(w[4 + 2 * k], w[5 + 2 * k]));
    } else if (mode == 0x0016 || mode == 0x0116) {
        // The tones stay, so a fresh measurement can run against those already loaded.
        if (first) audio.slots.clear();
        audio.slots.push_back({static_cast<uint16_t>(w[3] & 0x00FF), w[4], w[5]});
        audio.slots.push_back({w[6], w[7], w[8]});
        audio.slots.push_back({w[9], w[10], w[11]});
        audio.tail = w[12];
        if (audio.never_done) return;
        // Each timer keeps its own copy of the number. If three blocks arrive within the measuring
        // time, only the third timer still matches, and finish runs once with all nine slots.
        const unsigned generation = ++audio.generation;
        p.later(audio.measure_time, [&p, generation] {
            if (p.state<AudioModel>().generation == generation) finish(p);
        });
    }
}

// min_length counts the command byte and must cover the highest index act reads. A shorter request
// changes nothing and gets no answer.
void serve_simple(Phone &phone, uint8_t command, size_t min_length,
                  void (*act)(AudioModel &, const Frame &)) {
    phone.serve(0x05, command, [command, min_length, act](Phone &p, const Frame &request) {
        if (request.data.size() < min_length) return;
        act(p.state<AudioModel>(), request);
        p.reply(0x05, {command});
    });
}

// The member is chosen at registration but read at each request, so a value changed in between
// shows in the next answer.
void serve_shadow(Phone &phone, uint8_t command, std::array<uint16_t, 2> AudioModel::*shadow) {
    phone.serve(0x05, command, [command, shadow](Phone &p, const Frame &) {
        const auto &pair = p.state<AudioModel>().*shadow;
        std::vector<uint8_t> answer(5, 0);
        answer[0] = command;
        qvx::put_u16(&answer[1], pair[0]);
        qvx::put_u16(&answer[3], pair[1]);
        p.reply(0x05, answer);
    });
}

} // namespace

QVX_SIM_SERVICE(audio_service) {
    phone.state<qvx::sim::DspModel>().on_command.push_back(on_dsp_command);
    serve_simple(phone, 0x18, 1, [](AudioModel &a, const Frame &) { a.nf_control = true; });
    serve_simple(phone, 0x19, 4, [](AudioModel &a, const Frame &r) {
        a.routing = std::array<uint8_t, 3>{r.data[1], r.data[2], r.data[3]};
    });
    serve_simple(phone, 0x1A, 1, [](AudioModel &a, const Frame &) { a.nf_control = false; });
    serve_simple(phone, 0x1B, 1, [](AudioModel &a, const Frame &) { a.nf_debugger = true; });
    serve_simple(phone, 0x38, 5, [](AudioModel &a, const Frame &r) {
        a.scaling = {qvx::get_u16(&r.data[1]), qvx::get_u16(&r.data[3])};
    });
    serve_simple(phone, 0x3E, 1, [](AudioModel &a, const Frame &) { a.speech = false; });
    serve_simple(phone, 0x11, 6, [](AudioModel &a, const Frame &r) {
        a.tone = AudioModel::Tone{qvx::get_u16(&r.data[1]), qvx::get_u16(&r.data[3]), r.data[5], false};
    });
    // This form has no second word, so b is 0 and c comes from byte 3 instead of 5. Either tone
    // command replaces the tone playing.
    serve_simple(phone, 0x41, 4, [](AudioModel &a, const Frame &r) {
        a.tone = AudioModel::Tone{qvx::get_u16(&r.data[1]), 0, r.data[3], true};
    });
    serve_simple(phone, 0x12, 1, [](AudioModel &a, const Frame &) { a.tone.reset(); });
    serve_simple(phone, 0x52, 3, [](AudioModel &a, const Frame &r) {
        a.clicks.push_back({r.data[1], r.data[2]});
    });
    // The word goes out low byte first: the default 0x4A21 is answered as 0x3A, 0x21, 0x4A.
    phone.serve(0x05, 0x3A, [](Phone &p, const Frame &) {
        const uint16_t v = p.state<AudioModel>().gaim_shadow;
        p.reply(0x05, {0x3A, static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
    });
    serve_shadow(phone, 0x48, &AudioModel::brenner_shadow);
    serve_shadow(phone, 0x49, &AudioModel::dac_shadow);
}

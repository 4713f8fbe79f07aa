// Audio (NF) path tests: NF control, the tone-and-measurement programme the phone's DSP runs,
// its results, tones, key clicks and the audio chips' shadow registers. The library does no
// signal processing: it turns frequencies, amplitudes and settings into DSP command words
// (WCommandDSP), level-1 commands and memory accesses.
#include "commands/level1.h"
#include "commands/message.h"
#include "commands/protocol.h"
#include "core/bytes.h"
#include "platform/platform.h"
#include "qvx/qvx.h"
#include "transport/boundary.h"
#include "transport/errors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>

namespace qvx::ui_tests {
namespace {

namespace request = commands::request;

// Waits that only need the answer to arrive, under the port's own time-out; none of this
// test family's functions stores an error pair of its own.
constexpr level1::Row answered(commands::Request r) { return {.request = r}; }

int32_t dsp(QvxHandle handle, std::initializer_list<uint16_t> words) {
    return WCommandDSP(handle, static_cast<uint16_t>(words.size()), words.begin());
}

// ---- Tone and measurement words ----
// Radians per sample at 8000 samples per second, to the six digits the DSP firmware was
// tuned with (not pi / 4000: the 2000 Hz word at 0.25 is 0x1FFF with it, 0x2000 without).
constexpr double radians_per_hz = 0.000785398;
// Measurement frequency steps of 62.2568 Hz.
constexpr double step_per_hz = 0.016062502409375363;
constexpr double full_scale = 32768.0;

// The low 16 bits of v truncated toward zero, for any finite v (no out-of-range conversion).
uint16_t low16(double v) {
    double r = std::fmod(std::trunc(v), 65536.0);
    if (r < 0) r += 65536.0;
    return static_cast<uint16_t>(static_cast<uint32_t>(r));
}

struct ToneWords {
    uint16_t sine, cosine;
};
ToneWords tone_words(const AudioToneEntry &tone) {
    const double w = tone.frequency * radians_per_hz;
    return {low16(std::sin(w) * static_cast<double>(tone.amplitude) * full_scale),
            low16(std::cos(w) * full_scale)};
}
uint16_t frequency_word(uint32_t frequency) { return low16(frequency * step_per_hz + 0.5); }

constexpr size_t max_tones = 8;
constexpr size_t max_points = 6;
constexpr size_t tones_per_block = 4;
constexpr size_t points_per_block = 3;

size_t tone_count(const AudioToneEntry *tones) {
    size_t n = 0;
    while (n < max_tones && tones[n].frequency) ++n;
    return n;
}
size_t point_count(const AudioMeasurePoint *points) {
    size_t n = 0;
    while (n < max_points && points[n].frequency) ++n;
    return n;
}

// ---- The programme's DSP commands ----
constexpr uint32_t programme_flag_address = 0xEB80;
constexpr uint8_t programme_flag[] = {0x2B, 0x00};
constexpr uint16_t block_code = 0x0010;
constexpr uint16_t later_block = 0x0040;  // OR'd into the mode of every block after the first
constexpr uint16_t tone_mode_plain = 0x1017;
constexpr uint16_t tone_mode_2_3 = 0x0017;
constexpr uint16_t meas_mode_plain = 0x0016;
constexpr uint16_t meas_mode_2_3 = 0x0116;
constexpr std::array<uint16_t, 3> default_slot{0x0004, 0x7FFF, 0x0000};

// A tone or measurement block: 0000, 0010, mode, then ten words.
using WorkBlock = std::array<uint16_t, 13>;
constexpr size_t block_mode = 2;
constexpr size_t block_count = 3;
constexpr size_t first_slot = 3;
constexpr size_t block_tail = 12;

int32_t send_block(QvxHandle handle, const WorkBlock &block) {
    return WCommandDSP(handle, static_cast<uint16_t>(block.size()), block.data());
}

bool mode_2_or_3(int32_t mode) { return mode == 2 || mode == 3; }

// Step 8: tones 1 to 4, then the last block with the rest; slots past the count keep what
// the earlier block left.
bool send_tone_blocks(QvxHandle handle, WorkBlock &block, const AudioToneEntry *tones, size_t n,
                      int32_t mode) {
    const uint16_t tone_mode = mode_2_or_3(mode) ? tone_mode_2_3 : tone_mode_plain;
    block[block_mode] = tone_mode;
    bool earlier = false;
    for (size_t k = 0; k < n; ++k) {
        if (k == tones_per_block) {
            block[block_count] = tones_per_block;
            if (!send_block(handle, block)) return false;
            earlier = true;
        }
        const ToneWords words = tone_words(tones[k]);
        block[first_slot + 1 + 2 * (k % tones_per_block)] = words.sine;
        block[first_slot + 2 + 2 * (k % tones_per_block)] = words.cosine;
    }
    const auto last_count = static_cast<uint16_t>(n ? (n - 1) % tones_per_block + 1 : 0);
    block[block_count] = earlier ? static_cast<uint16_t>(0u - last_count) : last_count;
    if (earlier) block[block_mode] = static_cast<uint16_t>(tone_mode | later_block);
    return send_block(handle, block) != 0;
}

// Step 9, over the same work block: points 1 to 3, then the last block with the rest, each
// block's first word of slot 1 OR'd with the flag word.
bool send_measurement_blocks(QvxHandle handle, WorkBlock &block, const AudioMeasurePoint *points,
                             size_t n, uint32_t duration, uint8_t selector, uint16_t tail,
                             int32_t mode) {
    const uint16_t meas_mode = mode_2_or_3(mode) ? meas_mode_2_3 : meas_mode_plain;
    const auto duration_bits =
        static_cast<uint16_t>((((uint64_t{duration} + 124) / 4) % 8) << 11);
    const auto flag = static_cast<uint16_t>((selector << 8) | duration_bits |
                                            (mode == 1 || mode == 3 ? 0x4000 : 0));
    auto set_slot = [&block](size_t slot, std::array<uint16_t, 3> words) {
        std::copy(words.begin(), words.end(), block.begin() + static_cast<std::ptrdiff_t>(first_slot + 3 * slot));
    };
    block[block_mode] = meas_mode;
    block[block_tail] = tail;
    // With no point, slot 1 holds none: zeros rather than what the tone blocks left there.
    set_slot(0, {0, 0, 0});
    set_slot(1, default_slot);
    set_slot(2, default_slot);
    bool earlier = false;
    auto send = [&] {
        block[first_slot] = static_cast<uint16_t>(block[first_slot] | flag | (earlier ? 0x8000 : 0));
        if (earlier) block[block_mode] = static_cast<uint16_t>(meas_mode | later_block);
        return send_block(handle, block) != 0;
    };
    for (size_t k = 0; k < n; ++k) {
        if (k == points_per_block) {
            if (!send()) return false;
            earlier = true;
            set_slot(1, default_slot);
            set_slot(2, default_slot);
        }
        set_slot(k % points_per_block,
                 {frequency_word(points[k].frequency), points[k].param1, points[k].param2});
    }
    return send();
}

// Scaling (when either value is non-zero), NF reconfigure and the three filters: the set-up
// the input side, the output side and the programme share.
bool set_up_path(QvxHandle handle, uint16_t scale1, uint16_t scale2, uint32_t nf1, uint32_t nf2) {
    if ((scale1 || scale2) &&
        !level1::exchange(handle, answered(request::nf_scaling), WSetNFScaling(handle, scale1, scale2)))
        return false;
    if (!level1::exchange(handle, answered(request::nf_reconfigure),
                          WReconfigureNFControl(handle, static_cast<uint8_t>(nf1),
                                                static_cast<uint8_t>(nf2), 0)))
        return false;
    return dsp(handle, {0x0000, 0x000F, 0x004E, 0x0080, 0x7F80, 0x7FFF, 0x2000}) &&
           dsp(handle, {0x0000, 0x000F, 0x004F, 0x0080, 0x7F80, 0x7FFF, 0x2000}) &&
           dsp(handle, {0x0000, 0x000F, 0x0050, 0x0400, 0x7FFF});
}

constexpr uint32_t results_start = 0xE8F2;
constexpr uint32_t results_end = 0xE908;
constexpr size_t result_words = 11;
constexpr uint16_t results_pending = 0x3333;
constexpr uint16_t results_not_ready = 0x1111;
constexpr uint32_t stop_settle_ms = 100;

// The shadow readers: the answer carries the registers after the echo.
int32_t read_pair(QvxHandle handle, commands::Request r, AudioShadowPair *shadow) {
    if (!shadow) return fail(fid::WComWrite, err::null_pointer);
    constexpr auto row = [](commands::Request req) {
        return level1::Row{.request = req, .length = level1::exactly(5)};
    };
    level1::Answer answer;
    if (!level1::exchange(handle, row(r), commands::send(handle, r), answer)) return 0;
    shadow->first = answer.word(1);
    shadow->second = answer.word(3);
    return 1;
}

} // namespace
} // namespace qvx::ui_tests

using namespace qvx;
using namespace qvx::ui_tests;

// Tone words are worked out in IEEE doubles: the same words on every build.
static_assert(std::numeric_limits<double>::is_iec559 && std::numeric_limits<float>::is_iec559);

extern "C" QVX_API int32_t QVX_CALL WStartNFControl(QvxHandle handle) QVX_GUARD {
    if (!dsp(handle, {0x0016, 0x0001})) return 0;
    return level1::exchange(handle, answered(request::nf_control_on), WActivateNFControl(handle)) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WStopNFControl(QvxHandle handle) QVX_GUARD {
    // Both writes go unchecked: only the answers count.
    level1::Answer answer;
    WDeactivateNFControl(handle);
    if (!level1::receive(handle, answered(request::nf_control_off), answer)) return 0;
    if (!dsp(handle, {0x0000, 0x000F, 0x0048, 0xFFFF, 0x4000, 0x0000, 0x0000, 0x0000, 0x0000,
                      0x0000, 0x0000, 0x0000}) ||
        !dsp(handle, {0x0000, 0x0013, 0x0000}) || !dsp(handle, {0x0016, 0x0000}))
        return 0;
    WSpeechOff(handle);
    if (!level1::receive(handle, answered(request::speech_off), answer)) return 0;
    platform::sleep_ms(handle, stop_settle_ms);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WAudiMeasurement(QvxHandle handle, uint32_t nf2, uint32_t nf1,
                                                     uint32_t scale1, uint32_t scale2) QVX_GUARD {
    if (!set_up_path(handle, static_cast<uint16_t>(scale1), static_cast<uint16_t>(scale2), nf1, nf2))
        return 0;
    return dsp(handle, {0x0000, 0x0013, 0x0080}) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WAudoMeasurement(QvxHandle handle, uint32_t filterSelect,
                                                     uint32_t nf2, uint32_t nf1, uint16_t scale1,
                                                     uint16_t scale2) QVX_GUARD {
    if (!set_up_path(handle, scale1, scale2, nf1, nf2)) return 0;
    const uint16_t k = filterSelect == 0 ? 0x7C77 : 0x5A82;
    const uint16_t m = filterSelect == 0 ? 0x1528 : 0x4015;
    return dsp(handle, {0x0000, 0x000F, 0x0048, 0xFFFF, 0x4000, 0x0000, k, 0x0000, 0x0000, m,
                        0x0000, 0x0000})
               ? 1
               : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WSetAudioLoop(QvxHandle handle, uint32_t scale1,
                                                  uint32_t scale2, uint32_t loopMode) QVX_GUARD {
    switch (loopMode) {
    case 0:
        if (WStartNFControl(handle)) return 1;
        std::fputs("start NF control fail\n", stdout);
        return 0;
    case 1:
    case 2:
    case 6:
    case 7:
        if (WAudiMeasurement(handle, 4, loopMode, scale1, scale2)) return 1;
        std::fputs("could'nt set audio loop mode\n", stdout);
        return 0;
    case 10:
        WStopNFControl(handle);
        return 1;
    default: return 0;
    }
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WAudioMeasurement(QvxHandle handle, uint32_t duration,
                                                      uint8_t selector, const AudioToneEntry *tones,
                                                      const AudioMeasurePoint *points,
                                                      uint16_t tail, int32_t mode, uint32_t nf1,
                                                      int32_t nf2, uint16_t scale1, uint16_t scale2) QVX_GUARD {
    if (!tones || !points) return fail(fid::WComWrite, err::null_pointer);
    const size_t tone_n = tone_count(tones);
    const size_t point_n = point_count(points);
    // A tone without a finite amplitude has no sine word; refused before the DSP hears of it.
    for (size_t k = 0; k < tone_n; ++k)
        if (!std::isfinite(tones[k].amplitude)) return fail(fid::WComWrite, err::parameter_invalid);

    if (!WPokeMemory(handle, programme_flag_address, programme_flag_address + sizeof programme_flag,
                     programme_flag) ||
        !dsp(handle, {0x0000, 0x001B, 0xE50A, 0x0001}) || !dsp(handle, {0x0000, 0x0013, 0x0080}) ||
        !set_up_path(handle, scale1, scale2, nf1, static_cast<uint32_t>(nf2)) ||
        !dsp(handle, {0x0000, block_code, 0x0000, 0x0000, 0x0000, 0x001B}))
        return 0;
    WorkBlock block{0x0000, block_code};
    return send_tone_blocks(handle, block, tones, tone_n, mode) &&
                   send_measurement_blocks(handle, block, points, point_n, duration, selector,
                                           tail, mode)
               ? 1
               : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGetAudioResults(QvxHandle handle, uint16_t *results) QVX_GUARD {
    if (!results) return fail(fid::WComWrite, err::null_pointer);
    uint8_t bytes[2 * result_words];
    if (!WPeekMemory(handle, results_start, results_end, bytes)) return 0;
    for (size_t i = 0; i < result_words; ++i) results[i] = get_u16(bytes + 2 * i);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WExecuteAudioMeasurementAndGetResults(
    QvxHandle handle, uint32_t duration, uint8_t selector, const AudioToneEntry *tones,
    const AudioMeasurePoint *points, uint16_t tail, int32_t mode, uint32_t nf1, int32_t nf2,
    uint16_t scale1, uint16_t scale2, uint16_t *results) QVX_GUARD {
    if (!results) return fail(fid::WComWrite, err::null_pointer);
    results[0] = results_pending;
    if (!WAudioMeasurement(handle, duration, selector, tones, points, tail, mode, nf1, nf2, scale1,
                           scale2))
        return 0;
    results[0] = results_not_ready;
    // The DSP needs (duration x 5 + 10) x 4 ms before it replaces the status word.
    uint64_t wait_ms = (uint64_t{duration} * 5 + 10) * 4;
    for (; wait_ms > UINT32_MAX; wait_ms -= UINT32_MAX) platform::sleep_ms(handle, UINT32_MAX);
    platform::sleep_ms(handle, static_cast<uint32_t>(wait_ms));
    if (!WGetAudioResults(handle, results)) return 0;
    return results[0] == 0 || results[0] == results_not_ready ? 0 : 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGetAudioGaimShadow(QvxHandle handle, uint16_t *value) QVX_GUARD {
    if (!value) return fail(fid::WComWrite, err::null_pointer);
    // An echo alone carries no register: the value needs both its bytes.
    constexpr level1::Row row{.request = request::gaim_shadow, .length = level1::at_least(3)};
    level1::Answer answer;
    if (!level1::exchange(handle, row, WGetAudioGaimShadowCommand(handle), answer)) return 0;
    *value = answer.word(1);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGetAudioBrennerShadow(QvxHandle handle, AudioShadowPair *shadow) QVX_GUARD {
    return read_pair(handle, request::brenner_shadow, shadow);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGetAudioDACShadow(QvxHandle handle, AudioShadowPair *shadow) QVX_GUARD {
    return read_pair(handle, request::dac_shadow, shadow);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WPlayTone(QvxHandle handle, uint16_t a, uint16_t b, uint8_t c) QVX_GUARD {
    return level1::exchange(handle, answered(request::tone_on), WToneOn(handle, a, b, c)) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WPlayTone_OV(QvxHandle handle, uint16_t a, uint8_t b) QVX_GUARD {
    return level1::exchange(handle, answered(request::tone_ov), WToneOV(handle, a, b)) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WStopTone(QvxHandle handle) QVX_GUARD {
    return level1::exchange(handle, answered(request::tone_off), WToneOff(handle)) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WClickABrennerKey(QvxHandle handle, uint8_t a, uint8_t b,
                                                      uint8_t c) QVX_GUARD {
    return level1::exchange(handle, answered(request::click_key), WClickBrennerKey(handle, a, b, c))
               ? 1
               : 0;
} QVX_GUARD_END

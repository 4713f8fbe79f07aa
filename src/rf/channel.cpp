// Tuning: channel by receiver chip, band with channel (with the phone's verdict), the
// broadcast channel, the timing scenario, the transmitter programming word, and the XJ27's
// linear frequency index.
#include "commands/level1.h"
#include "commands/message.h"
#include "commands/protocol.h"
#include "memory/staging.h"
#include "qvx/qvx.h"
#include "rf/bands.h"
#include "transport/boundary.h"
#include "transport/errors.h"

namespace qvx::rf {
namespace {

namespace request = commands::request;

// The gain goes out as gain + 40 in one byte.
constexpr int32_t gain_offset = 40;
constexpr uint8_t lna_bit = 0x80;

namespace band_verdict {
constexpr uint8_t invalid_lna = 0xFD;
constexpr uint8_t invalid_gain = 0xFE;
constexpr uint8_t invalid_band = 0xFF;
} // namespace band_verdict

// The gains each receiver chip takes, in dB.
struct Chip {
    int32_t lowest_gain, highest_gain;
};
constexpr Chip hitachi{-22, 58};
constexpr Chip smarti{-20, 60};
constexpr Chip hitachi_iv{-26, 58};
constexpr Chip hitachi_iv_plus{-28, 62};
constexpr Chip smarti_plus{-20, 60};

// Channels no band of the channel setters has.
bool channel_in_gap(uint16_t channel) {
    return (channel >= 125 && channel <= 511) || (channel >= 886 && channel <= 974) || channel > 1024;
}

// The channel setters count once the echo arrives and store no pair of their own.
constexpr level1::Row rx_tx_channel_echo{.request = request::rx_tx_channel};
constexpr level1::Row monitor_channel_echo{.request = request::monitor_channel};
constexpr level1::Row tx_programming_word_echo{.request = request::tx_programming_word};

// Band with channel: every failure before the verdict is one pair, and the verdict comes in
// exactly 2 bytes.
constexpr level1::Errors band_errors{fid::WSetBandWithChannel, err::level1_bad_response,
                                     err::level1_bad_response, err::unexpected_length, 0};
constexpr level1::Row rx_tx_band{
    .request = request::rx_tx_band_with_channel, .length = level1::exactly(2), .errors = band_errors};
constexpr level1::Row monitor_band{
    .request = request::monitor_band_with_channel, .length = level1::exactly(2), .errors = band_errors};

int32_t set_channel(const Chip &chip, QvxHandle handle, uint32_t path, uint32_t lna, uint16_t channel,
                    int32_t gain) {
    if (gain < chip.lowest_gain || gain > chip.highest_gain) return 0;
    if (gain < -gain_offset || gain > 80 || channel_in_gap(channel) || lna > 1 || path > 1) return 0;
    const auto gain_byte = static_cast<uint8_t>((gain + gain_offset) | (lna ? lna_bit : 0));
    if (path == 0) return level1::exchange(handle, rx_tx_channel_echo, WSetRxTxChannelCommand(handle, channel, gain_byte));
    return level1::exchange(handle, monitor_channel_echo, WSetMonChannelCommand(handle, channel, gain_byte));
}

int32_t band_refused(uint16_t error) { return fail(fid::WSetBandWithChannel, error); }

} // namespace
} // namespace qvx::rf

using namespace qvx;
using namespace qvx::rf;

extern "C" QVX_API int32_t QVX_CALL WSetChannelHitachi(QvxHandle handle, uint32_t path, uint32_t lna,
                                                       uint16_t channel, int32_t gain) QVX_GUARD {
    return set_channel(hitachi, handle, path, lna, channel, gain);
} QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WSetChannelSmarti(QvxHandle handle, uint32_t path, uint32_t lna,
                                                      uint16_t channel, int32_t gain) QVX_GUARD {
    return set_channel(smarti, handle, path, lna, channel, gain);
} QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WSetChannelHitachiIV(QvxHandle handle, uint32_t path, uint32_t lna,
                                                         uint16_t channel, int32_t gain) QVX_GUARD {
    return set_channel(hitachi_iv, handle, path, lna, channel, gain);
} QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WSetChannelHitachiIVPlus(QvxHandle handle, uint32_t path, uint32_t lna,
                                                             uint16_t channel, int32_t gain) QVX_GUARD {
    return set_channel(hitachi_iv_plus, handle, path, lna, channel, gain);
} QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WSetChannelSmartiPlus(QvxHandle handle, uint32_t path, uint32_t lna,
                                                          uint16_t channel, int32_t gain) QVX_GUARD {
    return set_channel(smarti_plus, handle, path, lna, channel, gain);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WSetBandWithChannel(QvxHandle handle, int32_t band, uint16_t channel,
                                                        int32_t path, int32_t lna, int32_t gain) QVX_GUARD {
    // A gain whose byte would wrap (gain 300 as 44 dB) is refused like the other arguments.
    if (!band_accepts(band, channel) || lna < 0 || lna > 1 || path < 0 || path > 1 ||
        gain < -gain_offset || gain + gain_offset > 0xFF)
        return band_refused(err::level1_bad_response);
    const auto band_byte = static_cast<uint8_t>(band);
    const auto lna_byte = static_cast<uint8_t>(lna);
    const auto gain_byte = static_cast<uint8_t>(gain + gain_offset);
    // The wrapper sends its fourth argument before its third: LNA, then the gain byte.
    const int32_t sent = path == 0
                             ? WSetRxTxBandWithChannelCommand(handle, band_byte, channel, lna_byte, gain_byte)
                             : WSetMonBandWithChannelCommand(handle, band_byte, channel, lna_byte, gain_byte);
    level1::Answer answer;
    if (!level1::exchange(handle, path == 0 ? rx_tx_band : monitor_band, sent, answer)) return 0;
    switch (answer.byte(1)) {
    case band_verdict::invalid_lna: return band_refused(err::invalid_lna);
    case band_verdict::invalid_gain: return band_refused(err::invalid_gain);
    case band_verdict::invalid_band: return band_refused(err::invalid_band);
    default: return 1;
    }
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WSetBCCHInfo(QvxHandle handle, uint32_t band, uint16_t channel) QVX_GUARD {
    if (channel == 0 || !band_accepts(band, channel)) return band_refused(err::invalid_band);
    // The phone's acknowledgement is not waited for.
    return commands::send(handle, request::bcch_info, commands::U16{channel},
                          static_cast<uint8_t>(band));
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WSetTimingScenario(QvxHandle handle, uint16_t length,
                                                       const uint8_t *scenario) QVX_GUARD {
    // An empty scenario has nothing to download; a null one nothing to read.
    if (length == 0 || !scenario) return fail(fid::WSetTimingScenario, err::timing_scenario_failed);
    constexpr memory::Staging staging{request::timing_scenario, fid::WSetTimingScenario,
                                      err::alloc_in_mobile_failed, err::timing_scenario_failed,
                                      err::free_failed};
    return memory::stage(handle, scenario, length,
                         [handle](uint32_t address) { return WSetTimingScenarioCommand(handle, address); },
                         staging)
               ? 1
               : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WSetTxProgrammingWord(QvxHandle handle, uint16_t word) QVX_GUARD {
    return level1::exchange(handle, tx_programming_word_echo, WSetTxProgrammingWordCommand(handle, word));
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WCalc_XJ27_ARFCN2LinFreqIdx(uint32_t arfcn, int32_t band, uint32_t band_set) QVX_GUARD {
    // One index space for every band of the module; the rows apply in this order.
    if (arfcn == 0) return 125;
    if (arfcn <= 124) return static_cast<int32_t>(arfcn);
    if (arfcn >= 975 && arfcn <= 1023) return static_cast<int32_t>(arfcn) - 849;
    if (arfcn >= 128 && arfcn <= 251 && band_set == 3) return static_cast<int32_t>(arfcn) + 720;
    // DCS and PCS channels start at 512: a lower one would land in another band's indexes.
    if (arfcn < 512) return -1;
    if (band == 3 && arfcn < 886 && (band_set == 0 || band_set == 1 || band_set == 3))
        return static_cast<int32_t>(arfcn) - 337;
    if (band == 4 && arfcn < 811 && (band_set == 0 || band_set == 3)) return static_cast<int32_t>(arfcn) + 37;
    if (band == 4 && arfcn < 811 && band_set == 2) return static_cast<int32_t>(arfcn) - 337;
    return -1;
} QVX_GUARD_END

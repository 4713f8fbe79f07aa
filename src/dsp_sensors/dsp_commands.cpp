// The DSP command channel (type-0x05 command 0x30 carrying 16-bit words) and the ready-made
// DSP requests: initialisation, factory mode, timing, firmware version, audio-test reboot.
#include "commands/level1.h"
#include "commands/message.h"
#include "qvx/qvx.h"
#include "transport/boundary.h"
#include "transport/errors.h"

namespace qvx::dsp_sensors {
namespace {

namespace request = commands::request;

// 0x30, count and the words fill at most 31 of the frame's 32 bytes.
constexpr uint16_t max_words = 14;

constexpr uint16_t factory_mode_code = 0x002C;
constexpr uint16_t init_code = 0x0000;
constexpr uint16_t init_subcode = 0x0002;

// Answers that count by their arrival alone.
constexpr level1::Row command_done{.request = request::dsp_command};
constexpr level1::Row timing_active{.request = request::activate_timing};
constexpr level1::Row rebooted{.request = request::dsp_audio_test_reboot};

// The version word sits in bytes 1 and 2, behind the first byte, so three bytes are the least that
// can carry it.
constexpr level1::Row firmware_version{
    .request = request::dsp_firmware_version,
    .length = level1::at_least(3),
    .errors = level1::errors(fid::WReadDSPFirmwareVersion, err::incomplete),
};

} // namespace
} // namespace qvx::dsp_sensors

using namespace qvx;
using namespace qvx::dsp_sensors;

// Sends without waiting for the answer; WCommandDSP pairs this call with the exchange that
// collects it.
extern "C" QVX_API int32_t QVX_CALL WSendCommandDSP(QvxHandle handle, uint16_t count,
                                                    const uint16_t *words) QVX_GUARD {
    // A count of zero is accepted even with null words and sends just the command and the count. A
    // refused call returns 0 before anything is built or sent.
    if (count > max_words || (count && !words)) return 0;
    commands::Message message;
    // The command takes one byte, the count two and each word two: a two-word command makes 1 + 2
    // + 4 = 7 bytes, and the limit of 14 words makes 31.
    message.put(request::dsp_command.command).put(commands::U16{count});
    for (uint16_t i = 0; i < count; ++i) message.put(commands::U16{words[i]});
    return commands::send(handle, request::dsp_command.type, message);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WDSPPrepareToBoot(QvxHandle handle) QVX_GUARD {
    // Returns the result of the send alone; no answer is awaited here.
    return commands::send(handle, request::dsp_prepare_to_boot);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WActivateTimingCommand(QvxHandle handle) QVX_GUARD {
    return commands::send(handle, request::activate_timing);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadDSPFirmwareVersionCommand(QvxHandle handle) QVX_GUARD {
    return commands::send(handle, request::dsp_firmware_version);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WCommandDSP(QvxHandle handle, uint16_t count,
                                                const uint16_t *words) QVX_GUARD {
    // The arguments are evaluated first, so the command has been attempted before the exchange
    // begins, and the send's result goes in with it. A 1 means that an answer arrived, not that
    // its content was checked.
    return level1::exchange(handle, command_done, WSendCommandDSP(handle, count, words)) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WInitDSP(QvxHandle handle, uint16_t p1, uint16_t p2,
                                             uint16_t p3, uint8_t p4, uint8_t p5, uint8_t p6,
                                             uint16_t p7, uint16_t p8) QVX_GUARD {
    // The byte parameters p4 to p6 are widened, so each fills a whole word. The count passed below
    // must match this array: ten words, 23 bytes in the message.
    const uint16_t words[] = {init_code, init_subcode, p1, p2, p3, p4, p5, p6, p7, p8};
    return WCommandDSP(handle, 10, words);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WSetDSPFactoryMode(QvxHandle handle, uint16_t mode) QVX_GUARD {
    // Modes other than 0 and 1 are refused before any traffic.
    if (mode > 1) return 0;
    const uint16_t words[] = {factory_mode_code, mode};
    return WCommandDSP(handle, 2, words) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WActivateTiming(QvxHandle handle) QVX_GUARD {
    return level1::exchange(handle, timing_active, WActivateTimingCommand(handle)) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadDSPFirmwareVersion(QvxHandle handle, uint16_t *version) QVX_GUARD {
    level1::Answer answer;
    const int32_t sent = WReadDSPFirmwareVersionCommand(handle);
    if (!level1::exchange(handle, firmware_version, sent, answer)) return 0;
    // A null pointer still runs the whole exchange and returns 1, just without the value. On
    // failure the caller's variable is left untouched.
    if (version) *version = answer.word(1);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WRebootDSPAudioTest(QvxHandle handle) QVX_GUARD {
    // Unlike timing and firmware version, this request has no separate send function here, so
    // sending and waiting happen in one call.
    const int32_t sent = commands::send(handle, request::dsp_audio_test_reboot);
    return level1::exchange(handle, rebooted, sent) ? 1 : 0;
} QVX_GUARD_END

// Vibra tests: the motor switched by poke scripts on older phones and by the level-1 command
// 0x4B on newer ones, the fitted-vibra probe and its EELITE block 150, and the removal of a
// pending voice-memo marker from flash.
#include "commands/level1.h"
#include "commands/message.h"
#include "commands/poke_script.h"
#include "commands/protocol.h"
#include "qvx/qvx.h"
#include "stores/block_service.h"
#include "transport/boundary.h"
#include "transport/errors.h"

#include <array>
#include <cstring>
#include <span>

namespace qvx::ui_tests {
namespace {

// A poke script as listed with its on-bytes in place, and where the off-script differs.
struct Switched {
    size_t position;
    uint8_t off;
};
struct VibraScript {
    std::span<const uint8_t> on;
    std::span<const Switched> switched;
};

constexpr uint8_t r62_on[] = {0x75, 0xD1, 0x80, 0x2E, 0x98, 0x7E, 0xE7,
                              0x2E, 0xE8, 0x2F, 0xE9, 0xDB, 0x00};
constexpr uint8_t d27_on[] = {0x75, 0xD1, 0x80, 0xBE, 0x9A, 0xBE, 0xEB, 0xD1, 0x80,
                              0x3E, 0x94, 0x3F, 0xE5, 0x3E, 0xE4, 0xDB, 0x00};
constexpr uint8_t v28_on[] = {0x75, 0xD1, 0x80, 0xD1, 0x80, 0x3E, 0x94,
                              0x3F, 0xE5, 0x3E, 0xE4, 0xDB, 0x00};
constexpr uint8_t v28_pwm_on[] = {0x75, 0xEE, 0xA8, 0x3E, 0xE5, 0xDB, 0x00};
constexpr uint8_t d27_probe[] = {0x75, 0xD1, 0x80, 0x9E, 0x9A, 0x9E, 0xEB, 0xDB, 0x00};

constexpr Switched r62_off[] = {{7, 0x2F}};
constexpr Switched d27_off[] = {{13, 0x3F}};
constexpr Switched v28_off[] = {{9, 0x3F}};
constexpr Switched v28_pwm_off[] = {{1, 0xEF}, {3, 0x3F}};

// The five scripts.
constexpr VibraScript r62_vibra{r62_on, r62_off};
constexpr VibraScript d27_vibra{d27_on, d27_off};
constexpr VibraScript v28_vibra{v28_on, v28_off};
constexpr VibraScript v28_vibra_pwm{v28_pwm_on, v28_pwm_off};
constexpr VibraScript d27_vibra_probe{d27_probe, {}};

int32_t run(QvxHandle handle, const VibraScript &script, bool on) {
    std::array<uint8_t, QVX_FRAME_DATA_SIZE> bytes{};
    std::memcpy(bytes.data(), script.on.data(), script.on.size());
    if (!on)
        for (const Switched &s : script.switched) bytes[s.position] = s.off;
    return commands::run_poke_script(handle, bytes.data(), script.on.size());
}

// Only a refused write stores a pair; no answer leaves the transport's word.
constexpr level1::Row test_vibra_row{
    .request = commands::request::test_vibra,
    .errors = {.function_id = fid::WTestVibraCall, .send_failed = err::level1_send_failed}};

constexpr uint32_t probe_register = 0xFFD4;
constexpr uint16_t no_vibra_bit = 1u << 9;
constexpr uint8_t fitted_state = 1;
constexpr uint8_t absent_state = 2;

constexpr uint16_t vibra_block = 150;
constexpr uint8_t vibra_block_version = 0;
constexpr uint8_t vibra_fitted_byte = 10;

constexpr uint32_t voice_memo_address = 0x1F0000;
constexpr uint8_t voice_memo_marker[] = {'V', 'M', 'F', 'L'};
// The flash answer: echo and a status, 0 when programmed.
constexpr level1::Row flash_written_row{.request = commands::request::write_flash_block,
                                        .length = level1::at_least(2)};

} // namespace
} // namespace qvx::ui_tests

using namespace qvx;
using namespace qvx::ui_tests;

extern "C" QVX_API int32_t QVX_CALL WTestR62VibraCall(QvxHandle handle, uint32_t on) QVX_GUARD {
    return run(handle, r62_vibra, on != 0);
} QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WTestD27VibraCall(QvxHandle handle, int32_t on) QVX_GUARD {
    return run(handle, d27_vibra, on != 0);
} QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WTestV28VibraCall(QvxHandle handle, int32_t on) QVX_GUARD {
    return run(handle, v28_vibra, on != 0);
} QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WTestV28VibraCallPWM(QvxHandle handle, int32_t on) QVX_GUARD {
    return run(handle, v28_vibra_pwm, on != 0);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WTestG74VibraCall(QvxHandle handle, uint32_t on) QVX_GUARD {
    return level1::exchange(handle, test_vibra_row, WSendTestVibra(handle, on == 1 ? 1 : 0)) ? 1 : 0;
} QVX_GUARD_END
// The N83 switches its motor as the G74 does: one function under both names.
extern "C" QVX_API int32_t QVX_CALL WTestN83VibraCall(QvxHandle handle, uint32_t on) QVX_GUARD {
    return WTestG74VibraCall(handle, on);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WIsD27VibraAssembled(QvxHandle handle, uint32_t *state) QVX_GUARD {
    if (!state) return fail(fid::WComWrite, err::null_pointer);
    if (!run(handle, d27_vibra_probe, true)) return 0;
    // WReadMemory's own result is not looked at; the word must arrive whole, or the state
    // would come from bytes the phone never sent.
    WReadMemory(handle, probe_register, 2);
    constexpr level1::Row probe_row{.request = commands::request::read_memory,
                                    .length = level1::at_least(3)};
    level1::Answer answer;
    if (!level1::receive(handle, probe_row, answer)) return 0;
    *state = (answer.word(1) & no_vibra_bit) ? absent_state : fitted_state;
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WWriteD27XIsVibraAssembledToEElite(QvxHandle handle,
                                                                       uint32_t fitted) QVX_GUARD {
    const uint8_t byte = fitted == 1 ? vibra_fitted_byte : 0;
    return WWriteEeliteBlock(handle, vibra_block, 1, vibra_block_version, &byte);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadD27XIsVibraAssembledFromEElite(QvxHandle handle,
                                                                        uint32_t *state) QVX_GUARD {
    if (!state) return fail(fid::WComWrite, err::null_pointer);
    uint16_t size = 0;
    uint8_t version = 0;
    if (!WGiveEeliteBlockVersionAndSize(handle, vibra_block, &size, &version)) return 0;
    // A block of another size is not this finding; that is no store error.
    if (size != 1) return 0;
    uint8_t byte = 0;
    if (!stores::read_block(handle, stores::Store::eelite, vibra_block, &byte, 1, &size, &version))
        return 0;
    *state = byte == vibra_fitted_byte ? fitted_state : absent_state;
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WDeleteVoiceMemoOnRestart(QvxHandle handle) QVX_GUARD {
    uint8_t marker[sizeof voice_memo_marker];
    if (!WPeekMemory(handle, voice_memo_address, voice_memo_address + sizeof marker, marker))
        return 0;
    if (std::memcmp(marker, voice_memo_marker, sizeof marker) != 0) return 1;
    // The flash write request only sends: its answer tells whether the flash took the zeros.
    const uint8_t zeros[sizeof voice_memo_marker] = {};
    level1::Answer answer;
    if (!level1::exchange(handle, flash_written_row,
                          WAWriteFlashBlock(handle, voice_memo_address, sizeof zeros, zeros), answer))
        return 0;
    return answer.byte(1) == 0 ? 1 : 0;
} QVX_GUARD_END

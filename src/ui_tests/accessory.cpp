// Accessory-connector and charge-pin tests. Newer phones report the connector's line states
// in one level-1 answer; on older phones and the wireless modules a poke script sets the
// port up and the library reads the processor's port registers itself, copying single
// register bits into the line-state mask.
#include "commands/level1.h"
#include "commands/message.h"
#include "commands/poke_script.h"
#include "commands/protocol.h"
#include "platform/platform.h"
#include "qvx/qvx.h"
#include "transport/boundary.h"
#include "transport/errors.h"

#include <array>
#include <span>
#include <vector>

namespace qvx::ui_tests {
namespace {

using Script = std::span<const uint8_t>;

// ---- The scripts, byte for byte ----
constexpr uint8_t r62_script[] = {0x75, 0xD1, 0x80, 0x0E, 0x94, 0x0E, 0xE5, 0xD1, 0x80, 0x1E,
                                  0x96, 0x1E, 0xE7, 0xD1, 0x80, 0x1E, 0x9A, 0x1E, 0xEB, 0xD1,
                                  0x80, 0x2E, 0x9A, 0x2E, 0xEB, 0xDB, 0x00};
constexpr uint8_t hw52_script[] = {0x75, 0xD1, 0x80, 0x0E, 0x94, 0x0E, 0xE5, 0xD1,
                                   0x80, 0x1E, 0x96, 0x1E, 0xE7, 0xDB, 0x00};
constexpr uint8_t j68_script[] = {0x75, 0xD1, 0x80, 0x0E, 0x94, 0x0E, 0xE5, 0xD1, 0x80, 0x1E, 0x96,
                                  0x1E, 0xE7, 0xD1, 0x80, 0x2E, 0x96, 0x2E, 0xE7, 0xDB, 0x00};
// The four xj27 scripts run in this order with port reads after each one, so the words read belong
// to the set-up its script has just made.
constexpr uint8_t xj27_step1[] = {0x75, 0xD1, 0x80, 0x1E, 0x92, 0x1E, 0xE3, 0xD1, 0x80, 0x5E,
                                  0x92, 0x5E, 0xE3, 0xD1, 0x80, 0x8E, 0x92, 0x8E, 0xE3, 0xD1,
                                  0x80, 0x9E, 0x92, 0x9E, 0xE3, 0xDB, 0x00};
constexpr uint8_t xj27_step2[] = {0x75, 0xD1, 0x80, 0x5E, 0x94, 0x5E, 0xE5, 0xD1, 0x80, 0x7E,
                                  0x94, 0x7E, 0xE5, 0xD1, 0x80, 0x0E, 0x98, 0x0E, 0xE9, 0xD1,
                                  0x80, 0x1E, 0x98, 0x1E, 0xE9, 0xDB, 0x00};
constexpr uint8_t xj27_step3[] = {0x75, 0xD1, 0x80, 0x7E, 0x96, 0x7E, 0xE7, 0xD1, 0x80, 0xCE,
                                  0x96, 0xCE, 0xE7, 0xD1, 0x80, 0xDE, 0x96, 0xDE, 0xE7, 0xD1,
                                  0x80, 0x8E, 0x9A, 0x8E, 0xEB, 0xDB, 0x00};
constexpr uint8_t xj27_step4[] = {0x75, 0xD1, 0x80, 0x6E, 0x9A, 0x6E, 0xEB, 0xD1, 0x80, 0x7E,
                                  0x9A, 0x7E, 0xEB, 0xD1, 0x80, 0x9E, 0x9A, 0x9E, 0xEB, 0xD1,
                                  0x80, 0xAE, 0x9A, 0xAE, 0xEB, 0xDB, 0x00};
constexpr uint8_t yj17_step1[] = {0x75, 0xD1, 0x80, 0x0E, 0x98, 0x0E, 0xE9, 0xD1, 0x80, 0x1E, 0x98,
                                  0x1E, 0xE9, 0xD1, 0x80, 0xAE, 0x96, 0xAE, 0xE7, 0xDB, 0x00};
constexpr uint8_t yj17_step2[] = {0x75, 0xD1, 0x80, 0x0E, 0x92, 0x0E, 0xE3, 0xD1, 0x80, 0x6E,
                                  0x92, 0x6E, 0xE3, 0xD1, 0x80, 0x8E, 0x92, 0x8E, 0xE3, 0xD1,
                                  0x80, 0x9E, 0x92, 0x9E, 0xE3, 0xDB, 0x00};
constexpr uint8_t xj17_step1[] = {0x75, 0xD1, 0x80, 0x0E, 0x98, 0x0E, 0xE9, 0xD1, 0x80, 0x1E, 0x98,
                                  0x1E, 0xE9, 0xD1, 0x80, 0x7E, 0x96, 0x7E, 0xE7, 0xDB, 0x00};
constexpr uint8_t xj17_step2[] = {0x75, 0xD1, 0x80, 0x0E, 0x92, 0x0E, 0xE3, 0xD1, 0x80, 0x1E,
                                  0x92, 0x1E, 0xE3, 0xD1, 0x80, 0x8E, 0x92, 0x8E, 0xE3, 0xD1,
                                  0x80, 0x9E, 0x92, 0x9E, 0xE3, 0xDB, 0x00};
constexpr uint8_t charge_pin_0[] = {0x75, 0xAF, 0xE6, 0xD1, 0x80, 0xAE, 0x96, 0xAF, 0xE7, 0x0E,
                                    0xEA, 0xD1, 0x80, 0x0E, 0x9A, 0x0F, 0xEB, 0xDB, 0x00};
constexpr uint8_t charge_pin_1[] = {0x75, 0xAF, 0xE6, 0xD1, 0x80, 0xAE, 0x96, 0xAF, 0xE7, 0x0F,
                                    0xEA, 0xD1, 0x80, 0x0E, 0x9A, 0x0F, 0xEB, 0xDB, 0x00};
constexpr uint8_t charge_pin_2[] = {0x75, 0x0E, 0xEA, 0xD1, 0x90, 0x0E, 0x9B, 0x0F, 0x9A, 0x0F,
                                    0xEB, 0xAE, 0xE6, 0xD1, 0x80, 0xAF, 0x96, 0xAF, 0xE7, 0xDB, 0x00};
constexpr uint8_t n83_koi_short[] = {0x75, 0xD1, 0x80, 0x2E, 0xE4, 0xCC, 0x00, 0x2F, 0xE8, 0x2E, 0xE4,
                                     0x6F, 0xE6, 0xCC, 0x00, 0x2E, 0xE5, 0xCC, 0x00, 0xE0, 0x0C, 0x4A,
                                     0xE4, 0xFC, 0x20, 0xF6, 0xFC, 0x8E, 0xFE, 0xDB, 0x00};
// Indexed by the state argument of WTestXJ27ChargePin, so the order here is the meaning of states
// 0, 1 and 2.
constexpr std::array<Script, 3> charge_pin_scripts{charge_pin_0, charge_pin_1, charge_pin_2};

// ---- The script-and-read models ----
// Port registers: 16-bit words; a 6-byte read at 0xFFC8 gives W(FFC8), W(FFCA), W(FFCC).
struct Read {
    uint16_t address;
    // Bytes, not words. Keep it even: read_port takes whole pairs, so an odd last byte would be
    // dropped. It must also stay below 255, as the expected answer length is count + 1 in eight
    // bits.
    uint8_t count;
};
// One script and the reads that follow it. Both spans only point at their data, so they must refer
// to arrays that outlive the model, as the constexpr tables here do.
struct Step {
    Script script;
    std::span<const Read> reads;
};
// Result bit `result` is bit `bit` of W(address); `second` names the second read of a word
// read twice.
struct MaskBit {
    // 0 to 15, a position in the 16-bit mask that run_model builds.
    uint8_t result;
    // Has to be a word that one of the model's reads delivers. For any other address word_at gives
    // 0 and the result bit stays clear without an error.
    uint16_t address;
    uint8_t bit;
    bool second = false;
};
// Everything run_model needs for one phone type: what to run and read, then which register bits
// make up the mask. A new type of this kind needs tables only, no code.
struct Model {
    std::span<const Step> steps;
    std::span<const MaskBit> bits;
};

constexpr Read ffc8_block[] = {{0xFFC8, 6}};
// 0xFFD4 lies outside the six bytes that start at 0xFFC8, so it takes a read of its own.
constexpr Read r62_reads[] = {{0xFFC8, 6}, {0xFFD4, 2}};
constexpr Read ffc4[] = {{0xFFC4, 2}};
constexpr Read ffc8_ffd0[] = {{0xFFC8, 2}, {0xFFD0, 2}};
constexpr Read ffcc_ffd4[] = {{0xFFCC, 2}, {0xFFD4, 2}};
constexpr Read ffd4[] = {{0xFFD4, 2}};
constexpr Read ffd0_ffcc[] = {{0xFFD0, 2}, {0xFFCC, 2}};

constexpr Step r62_steps[] = {{r62_script, r62_reads}};
constexpr Step hw52_steps[] = {{hw52_script, ffc8_block}};
constexpr Step j68_steps[] = {{j68_script, ffc8_block}};
// 0xFFD4 is read after step 3 and again after step 4. xj27_bits tells the two words apart by their
// order of arrival, so swapping these steps would swap the sources of bit 11 and bits 12 to 15.
constexpr Step xj27_steps[] = {
    {xj27_step1, ffc4}, {xj27_step2, ffc8_ffd0}, {xj27_step3, ffcc_ffd4}, {xj27_step4, ffd4}};
constexpr Step yj17_steps[] = {{yj17_step1, ffd0_ffcc}, {yj17_step2, ffc4}};
constexpr Step xj17_steps[] = {{xj17_step1, ffd0_ffcc}, {xj17_step2, ffc4}};

constexpr MaskBit r62_bits[] = {
    {7, 0xFFC8, 0}, {6, 0xFFCC, 1}, {1, 0xFFD4, 1}, {2, 0xFFD4, 2}};
constexpr MaskBit hw52_bits[] = {{7, 0xFFC8, 0}, {6, 0xFFCC, 1}};
// Unlike in r62_bits, result bit 1 comes from 0xFFCC, which ffc8_block already covers, so no extra
// read is needed.
constexpr MaskBit j68_bits[] = {{7, 0xFFC8, 0}, {6, 0xFFCC, 1}, {1, 0xFFCC, 2}};
// Differs from xj17_bits only in the sources of result bits 3 and 6.
constexpr MaskBit yj17_bits[] = {{0, 0xFFD0, 0}, {1, 0xFFD0, 1}, {2, 0xFFC4, 0}, {3, 0xFFC4, 6},
                                 {4, 0xFFC4, 8}, {5, 0xFFC4, 9}, {6, 0xFFCC, 10}};
constexpr MaskBit xj17_bits[] = {{0, 0xFFD0, 0}, {1, 0xFFD0, 1}, {2, 0xFFC4, 0}, {3, 0xFFC4, 1},
                                 {4, 0xFFC4, 8}, {5, 0xFFC4, 9}, {6, 0xFFCC, 7}};
// Fills all 16 mask bits. Bit 11 takes the 0xFFD4 word read after step 3, while the entries marked
// true take the one read after step 4.
constexpr MaskBit xj27_bits[] = {
    {0, 0xFFD0, 0},        {1, 0xFFD0, 1},        {2, 0xFFC4, 8},        {3, 0xFFC4, 1},
    {4, 0xFFC4, 5},        {5, 0xFFCC, 12},       {6, 0xFFCC, 7},        {7, 0xFFC8, 7},
    {8, 0xFFCC, 13},       {9, 0xFFC4, 9},        {10, 0xFFC8, 5},       {11, 0xFFD4, 8},
    {12, 0xFFD4, 6, true}, {13, 0xFFD4, 7, true}, {14, 0xFFD4, 9, true}, {15, 0xFFD4, 10, true}};

constexpr Model r62{r62_steps, r62_bits};
constexpr Model hw52{hw52_steps, hw52_bits};
constexpr Model j68{j68_steps, j68_bits};
constexpr Model xj27{xj27_steps, xj27_bits};
constexpr Model yj17{yj17_steps, yj17_bits};
constexpr Model xj17{xj17_steps, xj17_bits};

// One register word as it was read. A word read twice has two entries, and their order in the
// vector is what word_at goes by.
struct PortWord {
    uint16_t address;
    uint16_t value;
};

int32_t run_script(QvxHandle handle, Script script) {
    return commands::run_poke_script(handle, script.data(), script.size());
}

// WReadMemory's own result is not looked at; the answer must come and carry every byte
// asked for, or the words would be made of bytes the phone never sent.
bool read_port(QvxHandle handle, const Read &read, std::vector<PortWord> &words) {
    WReadMemory(handle, read.address, read.count);
    // The data starts at byte 1 of the answer, hence one byte more than was asked for: a 2-byte
    // read needs an answer of at least 3.
    const level1::Row row{.request = commands::request::read_memory,
                          .length = level1::at_least(static_cast<uint8_t>(read.count + 1))};
    level1::Answer answer;
    if (!level1::receive(handle, row, answer)) return false;
    // With count 6, i runs through 0, 2 and 4: the words at 0xFFC8, 0xFFCA and 0xFFCC come from
    // answer offsets 1, 3 and 5.
    for (uint8_t i = 0; i + 1 < read.count; i += 2)
        words.push_back({static_cast<uint16_t>(read.address + i), answer.word(1u + i)});
    return true;
}

// Finds a word by address in order of arrival. If 0xFFD4 was read twice, second = false gives the
// earlier value and second = true skips that one and gives the later.
uint16_t word_at(const std::vector<PortWord> &words, uint16_t address, bool second) {
    bool seen = false;
    for (const PortWord &w : words) {
        if (w.address != address) continue;
        if (!second || seen) return w.value;
        seen = true;
    }
    // Also reached when the second reading is wanted but the word was read only once.
    return 0;
}

// The steps in order, each script followed by its reads; the mask only once every read
// arrived, so a failure leaves the caller's mask as it was.
int32_t run_model(QvxHandle handle, const Model &model, uint16_t *mask) {
    // Checked before the first script, so a call without a mask changes nothing on the phone.
    if (!mask) return fail(fid::WComWrite, err::null_pointer);
    // Collects the words of all steps, because the mask mixes bits from reads made after different
    // scripts.
    std::vector<PortWord> words;
    for (const Step &step : model.steps) {
        // The first failure ends the run. Later scripts are not sent, and those already run are
        // not undone here.
        if (!run_script(handle, step.script)) return 0;
        for (const Read &read : step.reads)
            if (!read_port(handle, read, words)) return 0;
    }
    uint16_t result = 0;
    // Shifts bind tighter than & and |, so this tests (word >> bit) & 1 and then sets 1 << result.
    // With yj17, a 0xFFCC word of 0x0400 has bit 10 set, which sets result bit 6 and adds 0x40 to
    // the mask.
    for (const MaskBit &b : model.bits)
        if (word_at(words, b.address, b.second) >> b.bit & 1u) result = static_cast<uint16_t>(result | 1u << b.result);
    *mask = result;
    return 1;
}

// The level-1 tests: the phone answers 0x55 (or 0x9C) and the line states in byte 1.
constexpr level1::Row lumberg_row{.request = commands::request::connector_test,
                                  .length = level1::at_least(2),
                                  .errors = level1::errors(fid::WTestLumberg, err::incomplete)};
// Same answer shape and error number as lumberg_row, and errors are reported under WTestLumberg as
// well; only the request differs.
constexpr level1::Row loop_back_row{.request = commands::request::connector_loop_back,
                                    .length = level1::at_least(2),
                                    .errors = level1::errors(fid::WTestLumberg, err::incomplete)};

// Sends the row's own request and waits for its answer. On failure lines is left as it was, which
// callers passing their own output variable rely on.
bool level1_lines(QvxHandle handle, const level1::Row &row, uint8_t &lines) {
    level1::Answer answer;
    if (!level1::exchange(handle, row, commands::send(handle, row.request.type, row.request.command),
                          answer))
        return false;
    // The row asks for at least two bytes, so byte 1 is there once the exchange has succeeded.
    lines = answer.byte(1);
    return true;
}

// Waited before each run of the script, so the check takes at least two such pauses.
constexpr uint32_t koi_pause_ms = 100;
constexpr uint32_t koi_result_address = 0xFE8E;

} // namespace
} // namespace qvx::ui_tests

using namespace qvx;
using namespace qvx::ui_tests;

extern "C" QVX_API int32_t QVX_CALL WTestR62Lumberg(QvxHandle handle, uint16_t *mask) QVX_GUARD {
    // Can set bits 1, 2, 6 and 7 of the mask; the others stay 0.
    return run_model(handle, r62, mask);
} QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WTestHW52Lumberg(QvxHandle handle, uint16_t *mask) QVX_GUARD {
    // Can set bits 6 and 7 only.
    return run_model(handle, hw52, mask);
} QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WTestJ68Lumberg(QvxHandle handle, uint16_t *mask) QVX_GUARD {
    // Can set bits 1, 6 and 7.
    return run_model(handle, j68, mask);
} QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WTestXJ27Lumberg(QvxHandle handle, uint16_t *mask) QVX_GUARD {
    return run_model(handle, xj27, mask);
} QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WTestYJ17Lumberg(QvxHandle handle, uint16_t *mask) QVX_GUARD {
    // Bits 0 to 6 can be set, as in WTestXJ17Lumberg.
    return run_model(handle, yj17, mask);
} QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WTestXJ17Lumberg(QvxHandle handle, uint16_t *mask) QVX_GUARD {
    return run_model(handle, xj17, mask);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WTestG74Lumberg(QvxHandle handle, uint8_t *mask) QVX_GUARD {
    if (!mask) return fail(fid::WTestLumberg, err::null_pointer);
    // The byte is written straight to the caller's variable, and only when the exchange succeeds.
    return level1_lines(handle, lumberg_row, *mask) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WTestN83Lumberg(QvxHandle handle, uint16_t *mask) QVX_GUARD {
    if (!mask) return fail(fid::WTestLumberg, err::null_pointer);
    // The answer carries one byte but the caller's mask has 16 bits. Going through a local widens
    // it, so the upper eight bits come out as 0.
    uint8_t lines = 0;
    if (!level1_lines(handle, lumberg_row, lines)) return 0;
    *mask = lines;
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WTestLumbergLoopBack(QvxHandle handle, uint8_t *result) QVX_GUARD {
    if (!result) return fail(fid::WTestLumberg, err::null_pointer);
    return level1_lines(handle, loop_back_row, *result) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WTestXJ27ChargePin(QvxHandle handle, int32_t state) QVX_GUARD {
    // A state outside 0 to 2 returns 0 without calling fail, and nothing is sent to the phone.
    if (state < 0 || state >= static_cast<int32_t>(charge_pin_scripts.size())) return 0;
    return run_script(handle, charge_pin_scripts[static_cast<size_t>(state)]) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WCheckN83KoiShortCircuit(QvxHandle handle, uint16_t *shorted) QVX_GUARD {
    if (!shorted) return fail(fid::WComWrite, err::null_pointer);
    // The script runs twice, with a pause before each run, and both runs must succeed before the
    // result is read.
    for (int run = 0; run < 2; ++run) {
        platform::sleep_ms(handle, koi_pause_ms);
        if (!run_script(handle, n83_koi_short)) return 0;
    }
    // The phone settles the result between the two reads; the second counts.
    uint8_t first = 0, second = 0;
    // The || keeps the order: the second read is made only after the first has succeeded. The
    // value in first is never used, but its read must stay. Only a second value of exactly 1 is
    // reported as shorted; a failed read leaves the caller's variable alone.
    if (!WPeekByte(handle, koi_result_address, &first) ||
        !WPeekByte(handle, koi_result_address, &second))
        return 0;
    *shorted = second == 1 ? 1 : 0;
    return 1;
} QVX_GUARD_END

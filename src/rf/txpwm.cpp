// Transmitter power control: the PWM value of the running phone, and EELITE block 142 in
// each family's layout (TX PWM set, references, constant sets, precharge data).
#include "commands/level1.h"
#include "commands/protocol.h"
#include "core/bytes.h"
#include "qvx/qvx.h"
#include "stores/block_service.h"
#include "transport/boundary.h"
#include "transport/errors.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace qvx::rf {
namespace {

// The PWM settings count once their echo arrives and store no pair of their own.
constexpr level1::Row tx_pwm_echo{.request = commands::request::tx_pwm};

// The layouts share this one block and overlap: bytes 0-3 are the N83 references, the start of the
// G74 PWM set, or the Vela values of bands 1 and 3. Nothing here asks which family the phone
// belongs to, so the caller must pick the matching function.
constexpr uint16_t block = 142;

constexpr uint16_t precharge_size = 38;
// One byte shorter than the current form; WCorrectV28PrechargeBlock turns this form into the
// 38-byte one.
constexpr uint16_t precharge_earlier_size = 37;
constexpr uint8_t precharge_version = 1;

// Ten bytes of PWM set, then ten of 0xFF.
constexpr uint16_t generic_size = 20;
constexpr uint8_t generic_version = 0;
constexpr uint16_t g74_v2_size = 30;
constexpr uint8_t g74_v2_version = 2;

// Reference 1 is stored with this added.
constexpr uint16_t reference_offset = 2730;
// The G74 parts lie end to end: PWM set in bytes 0-9, references in 10-13, constant set in 14-29,
// together the 30 bytes of g74_v2_size. Moving one part means moving its neighbours.
constexpr uint16_t g74_references_at = 10;
// The N83 references fill bytes 0-3, so its three PWM bytes start at 4.
constexpr uint16_t n83_references_at = 0;
constexpr uint16_t constant_set_at = 14;
constexpr uint16_t n83_pwm_at = 4;

using PwmSet = std::array<uint8_t, 10>;

// The parameter is int because uint8_t arithmetic is done in int: a sum of 262 arrives whole and
// becomes 255, and -3 becomes 0, where a plain cast would wrap to 6 and 253.
uint8_t saturated(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

// Spreads each input over five descending steps, with the input itself in the middle: a at index
// 2, b at index 7. The read functions rely on those two positions to get the inputs back. For a =
// 100 and b = 3 the set is 112, 107, 100, 95, 92, 13, 8, 3, 0, 0.
PwmSet pwm_set(uint8_t a, uint8_t b) {
    return {saturated(a + 12), saturated(a + 7), a, saturated(a - 5), saturated(a - 8),
            saturated(b + 10), saturated(b + 5), b, saturated(b - 5), saturated(b - 8)};
}

// The result of a partial write, as its callers have always had it.
int32_t written(int32_t result) { return result & 0xFFFF; }

int32_t write_at(QvxHandle handle, uint16_t offset, const uint8_t *bytes, uint16_t length) {
    // Only the low 16 bits of the result reach the caller, so a result of -1 would come back as
    // 65535.
    return written(WWriteEelite(handle, block, offset, length, bytes));
}

// The sum is cut to 16 bits, and read_references undoes that with the same wrap: 63000 is stored
// as 194, and 194 - 2730 wraps back to 63000. Reference 2 is stored as given.
int32_t write_references(QvxHandle handle, uint16_t offset, uint16_t ref1, uint16_t ref2) {
    uint8_t bytes[4];
    put_u16(bytes, static_cast<uint16_t>(ref1 + reference_offset));
    put_u16(bytes + 2, ref2);
    return write_at(handle, offset, bytes, sizeof bytes);
}

int32_t read_references(QvxHandle handle, uint16_t offset, uint16_t *ref1, uint16_t *ref2) {
    if (!ref1 || !ref2) return 0;
    uint8_t bytes[4];
    // The outputs are assigned only after a successful read, so on failure the caller's values
    // stay as they were.
    if (!WReadEelite(handle, block, offset, sizeof bytes, bytes)) return 0;
    *ref1 = static_cast<uint16_t>(get_u16(bytes) - reference_offset);
    *ref2 = get_u16(bytes + 2);
    return 1;
}

// The constant sets by writer and variant 1 or 2, for bytes 14-29.
using ConstantSet = std::array<uint8_t, 16>;
struct ConstantSets {
    ConstantSet variants[2];
};
constexpr ConstantSets g74_hinge_sets{{
    {0xDD, 0xD2, 0xDD, 0xC6, 0xFF, 0xFF, 0x03, 0x02, 0x00, 0xFE, 0xFD, 0x02, 0x01, 0x00, 0xFF, 0xFE},
    {0xE2, 0xCF, 0xE7, 0xDA, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0xFF, 0xFE},
}};
constexpr ConstantSets j68_sets{{
    {0x00, 0x00, 0xF6, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFE, 0xFF, 0x00, 0x02, 0x04},
    {0x00, 0x00, 0x00, 0x20, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFE, 0xFF, 0x00, 0x02, 0x04},
}};

int32_t write_constants(QvxHandle handle, const ConstantSets &sets, uint8_t variant) {
    // Must come before the lookup: variant 0 would index element -1, and 3 would run past the
    // array. A refused variant writes nothing.
    if (variant != 1 && variant != 2) return 0;
    const ConstantSet &set = sets.variants[variant - 1];
    return write_at(handle, constant_set_at, set.data(), static_cast<uint16_t>(set.size()));
}

// The Vela values: one u16 for each of the band codes 1, 3, 4 and 7, in that order.
constexpr int32_t vela_bands[] = {1, 3, 4, 7};
constexpr uint16_t vela_size = 8;

// Gives a byte offset, not an index: band 4 is third in the list, so its value starts at byte 4. A
// band outside the list, such as 2, gives nullopt, which callers turn into a return of 0.
std::optional<uint16_t> vela_offset(int32_t band) {
    for (uint16_t i = 0; i < 4; ++i)
        if (vela_bands[i] == band) return static_cast<uint16_t>(2 * i);
    return std::nullopt;
}

// Reads the 38-byte precharge block. A block of any other size (a larger one is refused
// before it could overrun the buffer) fails with (26, 35) and leaves `size` saying which.
enum class Precharge { read, earlier_form, failed };
// The buffer is taken by reference to an array so that sizeof gives 38; with a plain pointer it
// would give the pointer's size. When accept_earlier is false, a 37-byte block counts as a wrong
// size and sets the error.
Precharge read_precharge(QvxHandle handle, uint8_t (&buffer)[precharge_size], bool accept_earlier) {
    // Starts at 0 so that a read that fails without reporting a size is not taken for an oversized
    // block.
    uint16_t size = 0;
    const bool read = stores::read_block(handle, stores::Store::eelite, block, buffer, sizeof buffer,
                                         &size, nullptr);
    if (read && size == precharge_size) return Precharge::read;
    if (read && accept_earlier && size == precharge_earlier_size) return Precharge::earlier_form;
    // A failed read of a block that exists in the right size is the store's failure alone.
    if (read || size > precharge_size) set_error(fid::WReadRampFromFlash, err::invalid_block_size);
    return Precharge::failed;
}

} // namespace
} // namespace qvx::rf

using namespace qvx;
using namespace qvx::rf;

extern "C" QVX_API int32_t QVX_CALL WSetTXPWM(QvxHandle handle, uint8_t value) QVX_GUARD {
    return level1::exchange(handle, tx_pwm_echo, WSetTXPWMCommand(handle, value)) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WSetVelaTXPWM(QvxHandle handle, uint16_t value, uint8_t extra) QVX_GUARD {
    return level1::exchange(handle, tx_pwm_echo, WSetVelaTXPWMCommand(handle, value, extra)) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WWritePrechargeBlockToEELite(QvxHandle handle, const uint8_t *data) QVX_GUARD {
    if (!data) return 0;
    // Replaces the whole block, so data must point to at least 38 bytes.
    return WWriteEeliteBlock(handle, block, precharge_size, precharge_version, data);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadPrechargeBlockFromEELite(QvxHandle handle, uint8_t *buffer) QVX_GUARD {
    if (!buffer) return 0;
    // Read into a local first, so the caller's buffer is untouched unless a full 38-byte block
    // arrived.
    uint8_t stored[precharge_size];
    if (read_precharge(handle, stored, false) != Precharge::read) return 0;
    std::memcpy(buffer, stored, sizeof stored);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WCorrectV28PrechargeBlock(QvxHandle handle) QVX_GUARD {
    uint8_t stored[precharge_size] = {};
    // A block already in the 38-byte form returns 1 without a write, so repeating the call changes
    // nothing.
    switch (read_precharge(handle, stored, true)) {
    case Precharge::read: return 1;
    case Precharge::failed: return 0;
    case Precharge::earlier_form: break;
    }
    // The earlier size is also the index of the one byte that form lacks: bytes 0-36 keep what was
    // read, and byte 37 becomes 0.
    stored[precharge_earlier_size] = 0;
    return WWriteEeliteBlock(handle, block, precharge_size, precharge_version, stored);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WWriteTXPWMToEELite(QvxHandle handle, uint8_t a, uint8_t b) QVX_GUARD {
    uint8_t bytes[generic_size];
    std::memset(bytes, 0xFF, sizeof bytes);
    const PwmSet set = pwm_set(a, b);
    std::copy(set.begin(), set.end(), bytes);
    // Writes the block whole, with its size and version, unlike the G74 writer, which touches only
    // the first ten bytes.
    return WWriteEeliteBlock(handle, block, generic_size, generic_version, bytes);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadTXPWMFromEELite(QvxHandle handle, uint8_t *a, uint8_t *b) QVX_GUARD {
    if (!a || !b) return 0;
    // Whatever the block's size: the buffer holds the largest a block can have.
    std::vector<uint8_t> stored(0xFFFF);
    uint16_t size = 0;
    if (!stores::read_block(handle, stores::Store::eelite, block, stored.data(), stored.size(), &size,
                            nullptr))
        return 0;
    // A block too short for the set holds no values to report.
    if (size < 8) return 0;
    *a = stored[2];
    *b = stored[7];
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WWriteG74TXPWMToEELite(QvxHandle handle, uint8_t a, uint8_t b) QVX_GUARD {
    const PwmSet set = pwm_set(a, b);
    // A partial write, which leaves the references and constants from byte 10 on out of the
    // transfer.
    return write_at(handle, 0, set.data(), static_cast<uint16_t>(set.size()));
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadG74TXPWMFromEELite(QvxHandle handle, uint8_t *a, uint8_t *b) QVX_GUARD {
    if (!a || !b) return 0;
    uint8_t bytes[6];
    // Starting at byte 2, six bytes just span both inputs: bytes[0] is block byte 2 (a) and
    // bytes[5] is block byte 7 (b).
    if (!WReadEelite(handle, block, 2, sizeof bytes, bytes)) return 0;
    *a = bytes[0];
    *b = bytes[5];
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WWriteG74TXPWMRefsToEELite(QvxHandle handle, uint16_t ref1, uint16_t ref2) QVX_GUARD {
    return write_references(handle, g74_references_at, ref1, ref2);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadG74TXPWMRefsFromEELite(QvxHandle handle, uint16_t *ref1,
                                                                uint16_t *ref2) QVX_GUARD {
    return read_references(handle, g74_references_at, ref1, ref2);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WWriteG74TXPWMBlockV2Cond(QvxHandle handle) QVX_GUARD {
    // Statuses: 0 created, 1 already right, 2 creation failed, 3 store failure,
    // 4 version 2 of another size, 5 + version for another version.
    uint16_t size = 0;
    uint8_t version = 0;
    if (WGiveEeliteBlockVersionAndSize(handle, block, &size, &version)) {
        // The version is judged before the size, so status 4 can only mean version 2. Version 0
        // gives 5 and version 3 gives 8; 7 does not occur.
        if (version != g74_v2_version) return 5 + version;
        return size == g74_v2_size ? 1 : 4;
    }
    // Only a block reported as absent may be created. After any other failure it may exist with
    // data in it, so creation is not tried. The error is fetched before another store call can
    // replace it.
    if (GiveLastEeError() != stores::ee_err::no_such_block) return 3;
    return WGenerateEmptyEeliteBlock(handle, block, g74_v2_size, g74_v2_version) ? 0 : 2;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WWriteG74HingeTXPWMConstToEELite(QvxHandle handle, uint8_t variant) QVX_GUARD {
    return write_constants(handle, g74_hinge_sets, variant);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WWriteJ68TXPWMConstToEELite(QvxHandle handle, uint8_t variant) QVX_GUARD {
    return write_constants(handle, j68_sets, variant);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WWriteN83TXPWMToEELite(QvxHandle handle, uint8_t p1, uint8_t p2, uint8_t p3) QVX_GUARD {
    const uint8_t bytes[3] = {p1, p2, p3};
    // The three values go to bytes 4-6 as given, with no spread or saturation.
    return write_at(handle, n83_pwm_at, bytes, sizeof bytes);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadN83TXPWMFromEELite(QvxHandle handle, uint8_t *p1, uint8_t *p2,
                                                            uint8_t *p3) QVX_GUARD {
    if (!p1 || !p2 || !p3) return 0;
    uint8_t bytes[3];
    if (!WReadEelite(handle, block, n83_pwm_at, sizeof bytes, bytes)) return 0;
    *p1 = bytes[0];
    *p2 = bytes[1];
    *p3 = bytes[2];
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WWriteN83TXPWMRefsToEELite(QvxHandle handle, uint16_t ref1, uint16_t ref2) QVX_GUARD {
    return write_references(handle, n83_references_at, ref1, ref2);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadN83TXPWMRefsFromEELite(QvxHandle handle, uint16_t *ref1,
                                                                uint16_t *ref2) QVX_GUARD {
    return read_references(handle, n83_references_at, ref1, ref2);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadVelaTXPWMFromEELite(QvxHandle handle, int32_t band, uint16_t *value) QVX_GUARD {
    const auto offset = vela_offset(band);
    // An unknown band or null pointer fails before the phone is asked.
    if (!offset || !value) return 0;
    uint8_t bytes[vela_size];
    if (!WReadEelite(handle, block, 0, vela_size, bytes)) return 0;
    *value = get_u16(bytes + *offset);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WWriteVelaTXPWMToEELite(QvxHandle handle, int32_t band, uint16_t value) QVX_GUARD {
    const auto offset = vela_offset(band);
    if (!offset) return 0;
    uint8_t bytes[vela_size];
    // All four bands are read first because all eight bytes are written back. Going on after a
    // failed read would overwrite the other three bands with uninitialised bytes.
    if (!WReadEelite(handle, block, 0, vela_size, bytes)) return 0;
    // Replaces only the chosen band's two bytes: for band 7, bytes 6 and 7.
    put_u16(bytes + *offset, value);
    return write_at(handle, 0, bytes, vela_size);
} QVX_GUARD_END

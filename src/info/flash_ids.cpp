// Identities of the phone's parts: its flash chips, the flash and one-wire serial numbers;
// the freezing of its security data; the start of its burn-in mode.
#include "commands/level1.h"
#include "commands/message.h"
#include "connection/boot_route.h"
#include "core/bytes.h"
#include "memory/software_record.h"
#include "qvx/qvx.h"
#include "stores/block_service.h"
#include "transport/errors.h"
#include "transport/boundary.h"

#include <cstring>

namespace qvx::info {
namespace request = commands::request;
namespace {

// WReadFlashIDs sets this many words, so the caller's array must hold five. The new form fills
// words 0 to 3 and the old form only words 0 and 1; the others, word 4 in both cases, stay 0xFFFF.
constexpr size_t flash_id_words = 5;
// The flash identifier record lies below the software information record; without that
// record's address it is at this fixed place.
constexpr uint32_t flash_record_below = 0x100;
constexpr uint32_t flash_record_default = 0x7FE00;
// The offsets count from the record's base. With the default base 0x7FE00 the marker is read at
// 0x7FE24, the new form's pairs at 0x7FE26 and 0x7FE32, and the old form's bytes at 0x7FE18.
constexpr uint32_t marker_offset = 0x24;
constexpr uint32_t first_ids_offset = 0x26;
constexpr uint32_t second_ids_offset = 0x32;
constexpr uint32_t old_ids_offset = 0x18;
constexpr uint16_t new_form = 0x0010;
constexpr uint16_t old_form = 0xFFFF;

// No length rule here, because the two exported readers accept different lengths;
// flash_serial_number checks the length after the exchange.
constexpr level1::Row flash_serial{.request = request::flash_serial_number};
constexpr level1::Row one_wire_serial{.request = request::one_wire_serial_number, .length = level1::exactly(9)};

constexpr uint8_t freeze_answer_size = 4;

// WPeekMemory takes a start and an end address instead of a count: two bytes at 0x7FE24 are asked
// for as 0x7FE24 and 0x7FE26.
bool peek(QvxHandle handle, uint32_t address, uint8_t *bytes, uint32_t count) {
    return WPeekMemory(handle, address, address + count, bytes) != 0;
}

// The serial number from bytes 1-4; `exact` wants exactly those five bytes, else at least.
int32_t flash_serial_number(QvxHandle handle, uint32_t *number, uint8_t *bytes, bool exact) {
    if (!number || !bytes) return 0;
    level1::Answer answer;
    if (!level1::exchange(handle, flash_serial, commands::send(handle, request::flash_serial_number), answer))
        return 0;
    // A wrong length clears *number, while a failed exchange leaves it as it was. An answer of six
    // bytes passes for WGetFlashSerialNumber and fails for WGetBlnFlashSerialNumber.
    if (exact ? answer.length != 5 : answer.length < 5) {
        *number = 0;
        return 0;
    }
    *number = answer.dword(1);
    // A serial number of zero counts as none: the call fails with *number at 0 and `bytes`
    // untouched.
    if (*number == 0) return 0;
    put_u32(bytes, *number);
    return 1;
}

} // namespace
} // namespace qvx::info

using namespace qvx;
using namespace qvx::info;

extern "C" QVX_API int32_t QVX_CALL WReadFlashIDs(QvxHandle handle, uint16_t *ids) QVX_GUARD {
    if (!ids) return 0;
    // Filled before anything is asked of the phone, so that a call failing early leaves 0xFFFF in
    // all five words.
    for (size_t i = 0; i < flash_id_words; ++i) ids[i] = 0xFFFF;
    const auto record = memory::software_record(handle);
    if (!record.sent) return 0;
    // A record request that was not sent has already ended the call; one that was sent but gave no
    // address falls back to the fixed place. An address of 0x10100 would give the base 0x10000.
    const uint32_t base = record.address ? *record.address - flash_record_below : flash_record_default;
    uint8_t marker[2];
    if (!peek(handle, base + marker_offset, marker, sizeof marker)) return 0;
    const uint16_t form = get_u16(marker);
    if (form == new_form) {
        uint8_t words[4];
        if (!peek(handle, base + first_ids_offset, words, sizeof words)) return 0;
        ids[0] = get_u16(words);
        ids[1] = get_u16(words + 2);
        // If this second read fails, the call returns 0 with words 0 and 1 already set, so callers
        // must go by the return value and not by the array.
        if (!peek(handle, base + second_ids_offset, words, sizeof words)) return 0;
        ids[2] = get_u16(words);
        ids[3] = get_u16(words + 2);
        return 1;
    }
    if (form == old_form) {
        uint8_t old_ids[2];
        if (!peek(handle, base + old_ids_offset, old_ids, sizeof old_ids)) return 0;
        // The old form keeps one byte for each identifier, widened here to a word: 0x89 becomes
        // 0x0089.
        ids[0] = old_ids[0];
        ids[1] = old_ids[1];
        return 1;
    }
    return 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGetFlashSerialNumber(QvxHandle handle, uint32_t *number, uint8_t *bytes) QVX_GUARD {
    return flash_serial_number(handle, number, bytes, false);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGetBlnFlashSerialNumber(QvxHandle handle, uint32_t *number, uint8_t *bytes) QVX_GUARD {
    return flash_serial_number(handle, number, bytes, true);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGetDallasSerialNumber(QvxHandle handle, uint8_t *id) QVX_GUARD {
    if (!id) return 0;
    level1::Answer answer;
    if (!level1::exchange(handle, one_wire_serial, commands::send(handle, request::one_wire_serial_number), answer))
        return 0;
    // The row admits only nine bytes, so bytes 1 to 8 are there to copy.
    std::memcpy(id, answer.bytes(1), 8);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WFreezeSecurityData(QvxHandle handle, const uint8_t *data, uint32_t *status) QVX_GUARD {
    if (!data || !status) return 0;
    *status = 1;
    // Any failure from here on leaves the 1 that was put in *status before sending.
    if (!WFreezeSecurityDataCOMMAND(handle, data)) return 0;
    // Read as the block service reads its answers, which leaves the store-error number as it
    // found it: the freeze is no block operation.
    stores::Answer answer;
    bool answered = false;
    {
        const stores::KeptStoreError kept;
        answered = stores::await_answer(handle, request::freeze_security_data.command,
                                        stores::Busy::refused, answer);
    }
    // The XOR over all four bytes, the last one included, must be zero: 10 00 00 10 passes, 10 00
    // 01 10 does not.
    if (!answered || answer.length != freeze_answer_size || xor_of(answer.data.data(), answer.length) != 0)
        return 0;
    *status = get_u16(answer.data.data() + 1);
    // The 1 says that a well-formed answer came; what the phone reported is in *status.
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WInitBurnInMode(QvxHandle handle) QVX_GUARD {
    return connection::start_from_boot_rom(handle, fid::WInitBurninMode, {8, 128, 1}) ? 1 : 0;
} QVX_GUARD_END

// The phone's hardware: baseband generation, identification, information and data by
// selector, the peripheral identifiers, the battery, hardware properties and the flash file
// system's identity.
#include "commands/level1.h"
#include "commands/message.h"
#include "qvx/qvx.h"
#include "stores/block_service.h"
#include "transport/errors.h"
#include "transport/serial_port.h"
#include "transport/boundary.h"

#include <algorithm>
#include <cstring>

namespace qvx::info {
namespace request = commands::request;
namespace {

// Baseband chip identification word -> Gold version, searched in this order.
struct GoldRow {
    uint16_t word;
    uint32_t version;
};
// The versions do not follow the numeric order of the words: 0x0301 is 2 but 0x0300 is 3, and
// 0x0413 is 11, after 0x0415. They have to be looked up, not computed.
constexpr GoldRow gold_versions[] = {
    {0x0101, 1}, {0x0301, 2}, {0x0300, 3}, {0x0200, 4},  {0x0311, 5},  {0x0312, 6},
    {0x0411, 7}, {0x0412, 8}, {0x0414, 9}, {0x0415, 10}, {0x0413, 11}, {0x0416, 12},
};
// A row added to or dropped from the table stops the build until this count is changed with it.
static_assert(std::size(gold_versions) == 12);
constexpr uint32_t chip_word_address = 0xF07C;

constexpr level1::Row hardware_ident{.request = request::hardware_ident, .length = level1::exactly(3)};
// The pairs of WGetHardwareInfo; a 0 value is checked after the row.
constexpr level1::Row hardware_info{
    .request = request::hardware_info,
    .length = level1::exactly(3),
    .errors = {fid::WGetHardwareInfo, err::level1_send_failed, err::level1_bad_response,
               err::unexpected_length, err::unexpected_response},
};
// n = 2 (76) and n = 1 or n = 32 (72) are told apart after the row.
constexpr level1::Row hardware_data{
    .request = request::hardware_data,
    .errors = {fid::WGetHardwareData, err::level1_send_failed, err::level1_bad_response, 0, 0},
};

// The peripheral identifiers: one request each, an answer of fixed length echoing the
// sub-command, no pair of their own. Camera and FM radio answer slowly and get a wait of
// their own; the Bluetooth service answers within the port's time-out.
struct PeripheralId {
    // The row's exact length must be 2 + id_bytes, since the identifier starts at byte 2: four
    // bytes for Bluetooth, six for the camera and the FM radio. A mismatch would have
    // read_peripheral_id read past the answer or ignore part of it.
    level1::Row row;
    // Used twice: sent as the request's parameter, then handed to the exchange as the echo
    // expected in the answer.
    uint8_t sub_command;
    uint8_t id_bytes; // little-endian from data byte 2
};
constexpr PeripheralId bluetooth_id{{.request = request::bluetooth, .length = level1::exactly(4)}, 0x04, 2};
constexpr PeripheralId camera_id{
    {.request = request::camera, .length = level1::exactly(6), .timeout_ms = 3000}, 0x02, 4};
constexpr PeripheralId fm_radio_id{
    {.request = request::fm_radio, .length = level1::exactly(6), .timeout_ms = 1000}, 0x02, 4};

// Shared by the three exported identifier readers, which differ only in their table entry. Any
// id_bytes other than 2 is read as four bytes. For Bluetooth, answer bytes 2 and 3 of 0x34 and
// 0x12 give 0x1234. On failure *id is not touched.
int32_t read_peripheral_id(QvxHandle handle, const PeripheralId &p, uint32_t *id) {
    if (!id) return 0;
    level1::Answer answer;
    if (!level1::exchange(handle, p.row, commands::send(handle, p.row.request, p.sub_command), answer,
                          {p.sub_command}))
        return 0;
    *id = p.id_bytes == 2 ? answer.word(2) : answer.dword(2);
    return 1;
}

// Both battery queries go out under the same request, so the echoed sub-command is what ties an
// answer to its question.
constexpr uint8_t battery_id_request = 0x02;
constexpr uint8_t battery_pin_request = 0x03;
// Two leading bytes and the eight identifier bytes that WReadBatteryID copies.
constexpr level1::Row battery_id_row{.request = request::battery, .length = level1::exactly(10)};
constexpr level1::Row battery_pin_row{.request = request::battery, .length = level1::exactly(4)};

// WGet_HW_Properties and WGet_FFS_Info leave this time-out set for later calls.
constexpr uint32_t properties_timeout_ms = 100;
// The minimum of two bytes keeps the later `answer.length - 2u` from wrapping around; the same
// holds for ffs_info below.
constexpr level1::Row hw_properties{.request = request::hardware_properties, .length = level1::at_least(2)};
constexpr level1::Row ffs_info{.request = request::ffs_info, .length = level1::at_least(2)};
constexpr size_t properties_value_size = 5;
constexpr uint16_t ffs_identity_block = 219;
constexpr size_t ffs_identity_size = 8;
constexpr uint16_t customer_info_block = 5415;

} // namespace
} // namespace qvx::info

using namespace qvx;
using namespace qvx::info;

extern "C" QVX_API int32_t QVX_CALL WGetGoldVersion(QvxHandle handle, uint32_t *version) QVX_GUARD {
    if (!version) return 0;
    uint16_t word = 0;
    // The word is first read straight from memory; only if that fails is the phone asked for
    // hardware data with selector 1. A word that was read but is not in the table does not lead to
    // the second way.
    if (!WPeekWord(handle, chip_word_address, &word)) {
        uint32_t length = 0;
        // WGetHardwareData has no capacity parameter, so the buffer is sized for a whole frame's
        // data.
        uint8_t data[QVX_FRAME_DATA_SIZE] = {};
        // The word must have arrived whole.
        if (!WGetHardwareData(handle, 1, &length, data) || length < 2) return 0;
        // Low byte first: data 0x16, 0x04 gives 0x0416, which the table turns into version 12.
        word = static_cast<uint16_t>(data[0] | (data[1] << 8));
    }
    for (const GoldRow &row : gold_versions) {
        if (row.word == word) {
            *version = row.version;
            return 1;
        }
    }
    // An unknown word fails the call and leaves *version as it was.
    return 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGetHardwareIdentification(QvxHandle handle, uint32_t *id) QVX_GUARD {
    if (!id) return 0;
    level1::Answer answer;
    if (!level1::exchange(handle, hardware_ident, WGetHardwareIdent(handle), answer)) return 0;
    *id = answer.word(1);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGetHardwareInfo(QvxHandle handle, uint8_t selector, uint32_t *value) QVX_GUARD {
    if (!value) return 0;
    *value = 0;
    level1::Answer answer;
    if (!level1::exchange(handle, hardware_info, WGetHardwareInf(handle, selector), answer, {selector}))
        return 0;
    // A zero in the value byte means that the phone does not support this selector. It is reported
    // as an error of its own, and *value stays 0.
    if (answer.byte(2) == 0) return fail(fid::WGetHardwareInfo, err::unsupported_hw_info);
    *value = answer.byte(2);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGetHardwareData(QvxHandle handle, uint8_t selector, uint32_t *length,
                                                    uint8_t *data) QVX_GUARD {
    if (!length || !data) return 0;
    *length = 0;
    level1::Answer answer;
    if (!level1::exchange(handle, hardware_data, WGetHardwareDat(handle, selector), answer)) return 0;
    // Two bytes are an answer without data, which means an unsupported selector. This must be
    // tested before the general length check, which lets a length of 2 through and would make it a
    // success with no data.
    if (answer.length == 2) return fail(fid::WGetHardwareData, err::unsupported_hw_info);
    if (answer.length < 2 || answer.length >= QVX_FRAME_DATA_SIZE)
        return fail(fid::WGetHardwareData, err::unexpected_length);
    *length = answer.length - 2u;
    // At least one byte is left here and at most QVX_FRAME_DATA_SIZE - 3, which the caller's
    // buffer must be able to hold. An answer of four bytes gives a *length of 2 and copies bytes 2
    // and 3.
    std::memcpy(data, answer.bytes(2), *length);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadBlueToothID(QvxHandle handle, uint32_t *id) QVX_GUARD {
    return read_peripheral_id(handle, bluetooth_id, id);
} QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WReadCameraID(QvxHandle handle, uint32_t *id) QVX_GUARD {
    return read_peripheral_id(handle, camera_id, id);
} QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WReadFMRadioID(QvxHandle handle, uint32_t *id) QVX_GUARD {
    return read_peripheral_id(handle, fm_radio_id, id);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadBatteryID(QvxHandle handle, uint8_t *id) QVX_GUARD {
    if (!id) return 0;
    level1::Answer answer;
    if (!level1::exchange(handle, battery_id_row, commands::send(handle, request::battery, battery_id_request),
                          answer, {battery_id_request}))
        return 0;
    std::memcpy(id, answer.bytes(2), 8);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGetBatteryPinStatus(QvxHandle handle, uint32_t *status) QVX_GUARD {
    if (!status) return 0;
    level1::Answer answer;
    if (!level1::exchange(handle, battery_pin_row, commands::send(handle, request::battery, battery_pin_request),
                          answer, {battery_pin_request}))
        return 0;
    *status = answer.word(2);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGet_HW_Properties(QvxHandle handle, uint8_t *selector, uint8_t *out) QVX_GUARD {
    if (!selector || !out) return 0;
    // Sent ahead of the exchange so that the time-out is changed only once the request is out; a
    // failed send leaves the time-out alone. The exchange then gets this result and does not send
    // again.
    const int32_t sent = commands::send(handle, request::hardware_properties, *selector);
    if (!sent) return 0;
    // Left in force on purpose: later calls run under it as well.
    WComSetTimeOut(handle, properties_timeout_ms);
    level1::Answer answer;
    if (!level1::exchange(handle, hw_properties, sent, answer)) return 0;
    // Everything behind the first two bytes is copied and its length is not passed on. The
    // caller's buffer must have room for the longest answer; an answer of just two bytes succeeds
    // and copies nothing.
    std::memcpy(out, answer.bytes(2), answer.length - 2u);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WSet_HW_Properties(QvxHandle handle, uint8_t *selector, const uint8_t *value) QVX_GUARD {
    if (!selector || !value) return 0;
    // Five bytes are taken from `value` whatever the selector, so the caller must supply that
    // many. The result is that of the send alone; no answer is read here.
    return commands::send(handle, request::set_hardware_properties, *selector,
                          commands::Raw{value, properties_value_size});
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGet_FFS_Info(QvxHandle handle, uint32_t *same, uint8_t *stored,
                                                 uint8_t *current) QVX_GUARD {
    if (!same || !stored || !current) return 0;
    // Same order as in WGet_HW_Properties: send, change the time-out, then wait for the answer.
    const int32_t sent = commands::send(handle, request::ffs_info);
    if (!sent) return 0;
    // Left in force on purpose, as with the hardware properties.
    WComSetTimeOut(handle, properties_timeout_ms);
    level1::Answer answer;
    if (!level1::exchange(handle, ffs_info, sent, answer)) return 0;

    uint8_t block[ffs_identity_size] = {};
    uint16_t size = 0;
    // The stored identity is read after the phone has answered. If the block cannot be read, the
    // call fails with all three outputs untouched, but the new time-out stays.
    if (!stores::read_block(handle, stores::Store::eelite, ffs_identity_block, block, sizeof block, &size,
                            nullptr))
        return 0;
    // Only bytes that are there are compared: the whole stored identity against answer
    // bytes 2 to 9.
    *same = size == ffs_identity_size && answer.length >= 2 + ffs_identity_size &&
            std::memcmp(block, answer.bytes(2), ffs_identity_size) == 0;
    std::memcpy(stored, block, size);
    // This copies the whole rest of the answer, which may be more than the eight bytes compared,
    // so `current` needs room for it.
    std::memcpy(current, answer.bytes(2), answer.length - 2u);
    // Success means that both identities were read, not that they match: a stored block shorter
    // than eight bytes gives *same 0 and still returns 1.
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadCInfoFromEEFULL(QvxHandle handle, uint8_t *buffer) QVX_GUARD {
    if (!buffer) return 0;
    // Size and version are needed only for the call and are dropped afterwards, so the caller does
    // not learn how many bytes of the buffer were filled.
    uint16_t size = 0;
    uint8_t version = 0;
    return WReadEefullBlock(handle, customer_info_block, &size, &version, buffer);
} QVX_GUARD_END

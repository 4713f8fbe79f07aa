// The phone's sensor readings, the simulated ambient temperature, sensor adjustment data in
// EELITE block 67, and the analog measurement service (AMC).
#include "commands/level1.h"
#include "commands/protocol.h"
#include "commands/message.h"
#include "core/bytes.h"
#include "qvx/qvx.h"
#include "transport/boundary.h"
#include "transport/errors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qvx::dsp_sensors {
namespace {

constexpr uint16_t adjustment_block = 67;
constexpr uint16_t adjustment_size = 20;
constexpr uint8_t adjustment_version = 2;
constexpr uint16_t light_sensor_offset = 16;

using commands::request::amc;

// The locator answer: echo, raw-block address (bytes 1-4), converted-block address (5-8).
// An answer too short to carry the address asked for is no address at all, and none of these
// answers stores a pair of its own.
constexpr level1::Row raw_locator{.request = commands::request::read_sensors,
                                  .length = level1::at_least(5)};
constexpr level1::Row converted_locator{.request = commands::request::read_sensors,
                                        .length = level1::at_least(9)};
constexpr level1::Row env_temp_row{.request = commands::request::environment_temperature};
// AMC answers: echo and one word, or two words for the functions whose result spans both.
constexpr level1::Row amc_row{.request = amc, .length = level1::at_least(3)};
constexpr level1::Row amc_wide_row{.request = amc, .length = level1::at_least(5)};
constexpr size_t raw_words = 7;
constexpr size_t converted_words = 6;

constexpr uint8_t amc_wide_functions[] = {3, 7};
constexpr uint8_t amc_extended_function = 6;
constexpr uint8_t amc_address_function = 3;
constexpr uint8_t amc_store_function = 8;
constexpr uint8_t amc_store_channel = 14;
constexpr size_t amc_values = 4;

// Ambient temperature limits in °C and the conversion to tenths of a kelvin.
constexpr int32_t min_celsius = -40;
constexpr int32_t max_celsius = 100;

bool amc_wide(uint8_t function) {
    return std::find(std::begin(amc_wide_functions), std::end(amc_wide_functions), function) !=
           std::end(amc_wide_functions);
}

// Sends WReadSensors and returns the address the answer gives for the wanted block, with
// the answer checked to carry it; the transport's error word is the only report.
bool sensor_block_address(QvxHandle handle, bool converted, uint32_t &address) {
    level1::Answer answer;
    if (!level1::exchange(handle, converted ? converted_locator : raw_locator, WReadSensors(handle),
                          answer))
        return false;
    address = answer.dword(converted ? 5 : 1);
    return true;
}

} // namespace
} // namespace qvx::dsp_sensors

using namespace qvx;
using namespace qvx::dsp_sensors;

extern "C" QVX_API int32_t QVX_CALL WGetSensorData(QvxHandle handle, double *record) QVX_GUARD {
    if (!record) return fail(fid::WComWrite, err::null_pointer);
    std::fill(record, record + converted_words, 0.0);
    uint32_t address = 0;
    if (!sensor_block_address(handle, true, address)) return 0;
    uint8_t block[2 * converted_words];
    if (!WPeekMemory(handle, address, address + sizeof block, block)) return 0;
    for (size_t i = 0; i < 3; ++i) record[i] = get_u16(block + 2 * i) * 0.001;
    for (size_t i = 3; i < converted_words; ++i) record[i] = get_u16(block + 2 * i) * 0.1 - 273;
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGetRawSensorData(QvxHandle handle, uint16_t *raw) QVX_GUARD {
    if (!raw) return fail(fid::WComWrite, err::null_pointer);
    std::fill(raw, raw + raw_words, uint16_t{0});
    uint32_t address = 0;
    if (!sensor_block_address(handle, false, address)) return 0;
    uint8_t block[2 * raw_words];
    if (!WPeekMemory(handle, address, address + sizeof block, block)) return 0;
    for (size_t i = 0; i < raw_words; ++i) raw[i] = get_u16(block + 2 * i);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WSimulateEnvTemp(QvxHandle handle, int32_t celsius) QVX_GUARD {
    const int32_t t = std::clamp(celsius, min_celsius, max_celsius);
    const auto value = static_cast<uint16_t>((5 * t + 1365) * 2);
    return level1::exchange(handle, env_temp_row, WSetEnvTemp(handle, value)) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WWriteG74SensorAdjDataToFlash(QvxHandle handle,
                                                                   const uint8_t *data) QVX_GUARD {
    return WWriteEeliteBlock(handle, adjustment_block, adjustment_size, adjustment_version, data);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WWriteN83SensorAdjDataToFlash(QvxHandle handle,
                                                                   const uint8_t *data) QVX_GUARD {
    if (!WWriteEeliteBlock(handle, adjustment_block, adjustment_size, adjustment_version, data))
        return 0;
    // The phone takes the new data over on this request; its answer does not matter.
    uint32_t ignored = 0;
    WAmcAdvancedFunctions(handle, amc_store_function, amc_store_channel, amc_store_channel, 0, 0,
                          &ignored);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WWriteZ9LightSensorDataToEELite(QvxHandle handle, uint16_t a,
                                                                     uint16_t b) QVX_GUARD {
    uint8_t bytes[4];
    put_u16(bytes, a);
    put_u16(bytes + 2, b);
    return static_cast<int32_t>(
        static_cast<uint16_t>(WWriteEelite(handle, adjustment_block, light_sensor_offset, 4, bytes)));
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WAmcAdvancedFunctions(QvxHandle handle, uint8_t function,
                                                          uint8_t p1, uint8_t p2, uint8_t p3,
                                                          uint32_t count, uint32_t *result) QVX_GUARD {
    (void)count; // how many bytes the firmware takes after p3; the library sends none of them
    if (!result) return fail(fid::WComWrite, err::null_pointer);
    commands::Message request;
    request.put(amc.command).put(function).put(p1).put(p2);
    // Function 6 carries p3 and three more bytes, which nothing fills: they go as zeros.
    if (function == amc_extended_function) request.put(p3).put(uint8_t{0}).put(uint8_t{0}).put(uint8_t{0});
    // A result from bytes that never arrived would pass for a measurement.
    const bool wide = amc_wide(function);
    level1::Answer answer;
    if (!level1::exchange(handle, wide ? amc_wide_row : amc_row,
                          commands::send(handle, amc.type, request), answer))
        return 0;
    *result = wide ? answer.word(3) * 16384u + answer.word(1) : answer.word(1);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WAmcGetAnalogDataValue(QvxHandle handle, uint8_t p1,
                                                           uint8_t p2, uint32_t *result) QVX_GUARD {
    return WAmcAdvancedFunctions(handle, 1, p1, p2, 0, 0, result);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WAmcGetRawSampleValue(QvxHandle handle, uint8_t p1,
                                                          uint8_t p2, uint32_t *result) QVX_GUARD {
    return WAmcAdvancedFunctions(handle, 2, p1, p2, 0, 0, result);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WAmcGetAnalogDataValueEx(QvxHandle handle, uint8_t p1,
                                                             uint8_t p2, uint32_t *values) QVX_GUARD {
    if (!values) return fail(fid::WComWrite, err::null_pointer);
    uint32_t address = 0;
    if (!WAmcAdvancedFunctions(handle, amc_address_function, p1, p2, 0, 0, &address)) return 0;
    uint8_t bytes[16];
    if (!WPeekMemory(handle, address, address + sizeof bytes, bytes)) return 0;
    for (size_t i = 0; i < amc_values; ++i) values[i] = get_u16(bytes + 2 * i);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WTestTemp25(QvxHandle handle) QVX_GUARD {
    double record[converted_words];
    if (!WGetSensorData(handle, record)) {
        std::fputs("can not get any sensor data from WM\n", stdout);
        return 0;
    }
    // Rounded to hundredths first: 24.70 °C comes out of the conversion as 24.6999...
    const auto hundredths = static_cast<int64_t>(std::llround(record[3] * 100)) + 30;
    return hundredths / 100 == 25 ? 1 : 0;
} QVX_GUARD_END

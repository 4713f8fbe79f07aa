// The last-error word: (function identifier << 16) | error number, written only on failure.
// Every layer speaks these names, so they live in qvx itself rather than in qvx::transport.
#pragma once

#include <cstdint>

namespace qvx {

// Function identifiers (indices into the function-name table).
namespace fid {
enum : uint16_t {
    WComPrintLastError = 0, WComOpen = 1, WComWrite = 2, WComRead = 3, WComConfigure = 4,
    WMobileComConfigure = 5, WPeekMemory = 6, WPokeMemory = 7, WReadEEPROM = 8,
    WWriteEEPROM = 9, WComParity = 10, WComPut = 11, WComGet = 12, WComGetWithTimeOut = 13,
    WInitServiceMode = 14, WBootDSP = 15, WComSetTimeOut = 16, WEesInit = 17, WEesDeact = 18,
    WEesReadBlock = 19, WEesWriteBlock = 20, WEesDeleteBlock = 21,
    WEesDeleteBlockWithPhysicalNr = 22, WEesGiveMaxLogBlock = 23, WEesGiveMaxSpaceValues = 24,
    WEesDoesBlockExist = 25, WReadRampFromFlash = 26, WWriteRampToFlash = 27,
    WSetStandardAGC = 28, WSetSynth2306 = 29, WSetSynth2305 = 30, WSetSynth2346 = 31,
    WDeleteExitCode = 32, WSetDualBandAGC = 33, WSetAFC = 34, WGetColorBufferAddress = 35,
    WGetDisplayBufferAddress = 36, WGetComConfiguration = 37, WSetSynthLMX2336 = 38,
    WSetBrightAGC = 39, WSetE14ContTX = 40, WSetE14ContRX = 41, WMobileOn = 42,
    WInitBurninMode = 43, WSetRampBid = 44, WSetR62PCNRamp = 45, WSetR62GSMRamp = 46,
    WComGetTimeOut = 47, WComClose = 48, WInitIrDA = 49, WTestIrDA = 50,
    WSetTimingScenario = 51, WReadOperateAndTalkTime = 52, WWriteDisplayPattern = 53,
    WGiveParameterDescription = 54, WSetChannel = 55, WGetIQMeanValues = 56,
    WGetIQDriftValues = 57, WReadPowerAsicProject = 58, WReadDSPFirmwareVersion = 59,
    WTestVibraCall = 60, WSetPowerManagement = 61, WControlLight = 62, WTestLumberg = 63,
    WGetHardwareInfo = 64, WReadAFC = 65, WInitTdmaServiceMode = 66,
    WConfigPowerSaverInQVXMode = 67, WSetBandWithChannel = 68, WSETCELINEIP2 = 69,
    WSETCELINECAPA = 70, WSETCELINEIP2ONOFF = 71, WGetHardwareData = 72,
    WReadGainDevPgcValue = 73, WReadGainDevPgcIndex = 74, WTestSliderKeyState = 75,
    WSetSliderKeyInterruptState = 76, WFMRadioWriteReg = 77, WFMRadioReadReg = 78,
    WWriteN83CompensationValuesToEELite = 79, WTestIrDA_Z9 = 80,
    named_count = 81, // identifiers below this one have a text in the name table
    WGetHT09Keypad = 81, // stored by the HT09 keypad reader; it has no entry in the name table
    library = 82,        // the C boundary's guard: an exported call that could not finish
};
} // namespace fid

// Error numbers (indices into the message table).
namespace err {
enum : uint16_t {
    none = 0, open_failed = 1, read_config_failed = 2, read_timeouts_failed = 3,
    configure_failed = 4, set_timeouts_failed = 5, write_failed = 6, write_timeout = 7,
    no_header = 8, length_zero = 9, incomplete = 10, wrong_checksum = 11,
    old_configuration_active = 12, connection_lost = 13, nothing_to_do = 14, rts_failed = 15,
    alloc_in_mobile_failed = 16, read_failed = 17, start_communication_failed = 18,
    boot_string_failed = 19, boot_dsp_failed = 20, ees_not_initialised = 21, ping_failed = 22,
    no_directory_space = 23, no_data_space = 24, no_write_ack = 25, unknown_flash = 26,
    unknown_ees_version = 27, block_valid_twice = 28, invalid_block_state = 29,
    format_failed = 30, block_missing = 31, block_read_failed = 32, info_read_failed = 33,
    invalid_power_ramp = 34, invalid_block_size = 35, even_values_10_70 = 36, channel_zero = 37,
    invalid_channel = 38, reset_exit_code_failed = 39, reset_exit_string_failed = 40,
    gold_version_unknown = 41, color_buffer_unknown = 42, display_buffer_unknown = 43,
    read_configuration_failed = 44, even_values_40_58 = 45, flash_has_eefull = 46,
    already_continuous = 47, unknown_high_gold = 48, length_overflow = 49,
    power_ramp_setup_failed = 50, dsp_command_failed = 51, free_failed = 52,
    invalid_top_value = 53, device_in_use = 54, invalid_handle = 55, close_failed = 56,
    qvx_input_overflow = 57, irda_input_overflow = 58, memory_allocation_failed = 59,
    automation_error = 60, no_close_loop = 61, no_start_loop_1 = 62, no_start_loop_2 = 63,
    timing_scenario_failed = 64, operating_time_failed = 65, wrong_display_pattern = 66,
    wrong_mobile_identifier = 67, null_pointer = 68, parameter_table_empty = 69,
    parameter_invalid = 70, invalid_description_id = 71, unexpected_length = 72,
    level1_send_failed = 73, level1_bad_response = 74, unexpected_response = 75,
    unsupported_hw_info = 76, invalid_band = 77, invalid_gain = 78, invalid_lna = 79,
    value_not_accepted = 80, index_out_of_bounds = 81,
    count // the number of texts in the message table
};
} // namespace err

// Stores (identifier, number) in the last-error word. Only failure paths call this.
void set_error(uint16_t function_id, uint16_t error_number);

// A failure path in one line: stores (function_id, error_number) and returns the function's
// failure value, 0 unless given (`return fail(fid::WBootDSP, err::boot_dsp_failed);`).
inline int32_t fail(uint16_t function_id, uint16_t error_number) {
    set_error(function_id, error_number);
    return 0;
}
template <class Result> Result fail(uint16_t function_id, uint16_t error_number, Result failure) {
    set_error(function_id, error_number);
    return failure;
}

// The word the exported readings give: the process's last failure by default, this thread's
// with error words per thread.
uint32_t last_error();

// Whether the exported readings of the last-error word and the store-error number are this
// thread's ("ErrorWordPerThread"=dword:1 under [QVX_Library]) rather than the process's.
// Decided once, at the process's first exported call; process-wide until then.
bool error_words_per_thread();
// The guard of every export calls it: the first call of the process reads the setting.
void note_exported_call();

const char *error_text(uint16_t error_number);
const char *function_text(uint16_t function_id);

} // namespace qvx

// The last-error word, its two text tables and the library's identity.
#include "transport/errors.h"

#include "core/bytes.h"
#include "core/reset.h"
#include "platform/platform.h"
#include "qvx/qvx.h"
#include "transport/boundary.h"
#include "transport/version.h"

#include <atomic>
#include <iterator>
#include <mutex>

namespace qvx {
namespace {

// Process-wide, as callers expect of it; atomic, so that threads on other ports may store it.
std::atomic<uint32_t> g_last_error{0};
// This thread's word, which the readings give instead with error words per thread.
thread_local uint32_t t_last_error = 0;

// The state starts as undecided, moves once to one of the other two values, and goes back only
// through the reset hook below. While it is undecided, error_words_per_thread() is false, so an
// error stored that early lands in the process's word.
enum ErrorWords : int { undecided, process_wide, per_thread };
std::atomic<int> g_error_words{undecided};
// Held only while the setting is being read. Storing and reading the error word go without it and
// rely on the atomics.
std::mutex g_error_words_decision;

// A freshly loaded library has not read the setting yet: the next call reads it again.
const ResetHook reset_error_word([] {
    g_last_error = 0;
    // A thread_local variable names the current thread's copy, so this clears the word of the
    // thread that runs the hook.
    t_last_error = 0;
    g_error_words = undecided;
});

// Publishes the choice in a single store at the end. If reading the setting throws, the state
// stays undecided, the lock is released on the way out and the next exported call tries again.
void decide_error_words() {
    const std::lock_guard lock(g_error_words_decision);
    // Threads making their first calls together can all see undecided before they take the lock.
    // The first one in decides; the others find the answer here and leave the settings store
    // alone.
    if (g_error_words.load() != undecided) return;
    const auto value = platform::settings::read("QVX_Library", "ErrorWordPerThread");
    // Only a dword equal to 1 turns on the words per thread. A missing value, another kind or a
    // number such as 2 selects process_wide. The test of the value itself must stay first, since
    // it guards both dereferences.
    const bool on = value && value->kind == platform::settings::Kind::dword && value->number == 1;
    g_error_words = on ? per_thread : process_wide;
}

// Indexed directly by error number, so the rows must keep the order of the err enumeration:
// write_timeout is 7 and finds "Write timeout" at index 7. The assertion after the table compares
// only the counts, so two swapped rows would still build and give wrong texts.
constexpr const char *messages[] = {
    "No error description available",
    "Could not open serial device",
    "Could not read serial device configuration",
    "Could not read timeout parameters",
    "Could not configure serial device",
    "Could not set timeout parameters",
    "Could not write to serial device",
    "Write timeout",
    "No QVX header received",
    "QVX message length = 0",
    "Incomplete QVX message",
    "Wrong checksum in QVX message",
    "Old serial configuration active",
    "Serial connection to Mobile lost",
    "Nothing to do",
    "Could not set RTS",
    "Could not allocate memory in Mobile",
    "Could not read from serial device",
    "Could not start communication with Mobile",
    "Could not send boot string",
    "Could not boot DSP",
    "EES not initialised",
    "Could not ping Mobile",
    "No space in directory",
    "No space in data area",
    "No acknowledge on write",
    "Unknown flash",
    "Unknown EES version",
    "Logical block is valid twice",
    "Invalid state of block",
    "Could not format flash",
    "Block does not exist",
    "Error reading block",
    "Error reading information",
    "Invalid power ramp given",
    "Block has invalid size",
    "Only even values from -10 dB to +70 dB allowed",
    "Channel 0 not supported",
    "Invalid channel",
    "Error reseting EXIT code",
    "Error reseting EXIT string",
    "Could not determine Gold version",
    "Could not determine color buffer address",
    "Could not determine display buffer address",
    "Could not read configuration of serial device",
    "Only even values from -40 dB to +58 dB allowed",
    "Flash already contains EEFULL",
    "Already in continuous mode",
    "Unknown HighGold Version",
    "QVX Message length overflow",
    "Could not setup powerramp",
    "Could not send dsp command",
    "Could not free memory",
    "Invalid top value given",
    "Device already in use",
    "Invalid Handle for COMPort",
    "Could not close serial device",
    "QVX-Comm.: Input buffer overflow",
    "IrDA-Comm.: Input buffer overflow",
    "Memory allocation failed",
    "Internal automation error",
    "QVX-Comm.: No response for \"close loop\"",
    "QVX-Comm.: No response for \"start loop 1\"",
    "QVX-Comm.: No response for \"start loop 2\"",
    "Could not set timing scenario",
    "Could not read operating time",
    "Wrong display pattern",
    "Wrong mobile identifier",
    "Invalid nullpointer",
    "Parameter description table is empty",
    "Selected parameter invalid",
    "Invalid description identifier",
    "QVX unexpected message len",
    "Could not send level1 cmd",
    "Erroneous response for level1 cmd",
    "Unexpected response",
    "Unsupported HW info",
    "Invalid Band",
    "Invalid gain",
    "Invalid LNA",
    "Value not accepted by mobile",
    "Index out ouf bounds",
};
// One text for every error number, so a missing row fails the build.
static_assert(std::size(messages) == err::count);

// Indexed by function identifier in the order of the fid enumeration, counting names and not
// source lines: WBootDSP is 15 and stands at index 15, the last name on the third line. A new name
// must go exactly at its identifier's position, because the assertion below checks the count
// alone.
constexpr const char *function_names[] = {
    "WComPrintLastError", "WComOpen", "WComWrite", "WComRead", "WComConfigure",
    "WMobileComConfigure", "WPeekMemory", "WPokeMemory", "WReadEEPROM", "WWriteEEPROM",
    "WComParity", "WComPut", "WComGet", "WComGetWithTimeOut", "WInitServiceMode", "WBootDSP",
    "WComSetTimeOut", "WEesInit", "WEesDeact", "WEesReadBlock", "WEesWriteBlock",
    "WEesDeleteBlock", "WEesDeleteBlockWithPhysicalNr", "WEesGiveMaxLogBlock",
    "WEesGiveMaxSpaceValues", "WEesDoesBlockExist", "WReadRampFromFlash", "WWriteRampToFlash",
    "WSetStandardAGC", "WSetSynth2306", "WSetSynth2305", "WSetSynth2346", "WDeleteExitCode",
    "WSetDualBandAGC", "WSetAFC", "WGetColorBufferAddress", "WGetDisplayBufferAddress",
    "WGetComConfiguration", "WSetSynthLMX2336", "WSetBrightAGC", "WSetE14ContTX",
    "WSetE14ContRX", "WMobileOn", "WInitBurninMode", "WSetRampBid", "WSetR62PCNRamp",
    "WSetR62GSMRamp", "WComGetTimeOut", "WComClose", "WInitIrDA", "WTestIrDA",
    "WSetTimingScenario", "WReadOperateAndTalkTime", "WWriteDisplayPattern",
    "WGiveParameterDescription", "WSetChannel", "WGetIQMeanValues", "WGetIQDriftValues",
    "WReadPowerAsicProject", "WReadDSPFirmwareVersion", "WTestVibraCall",
    "WSetPowerManagement", "WControlLight", "WTestLumberg", "WGetHardwareInfo", "WReadAFC",
    "WInitTdmaServiceMode", "WConfigPowerSaverInQVXMode", "WSetBandWithChannel",
    "WSETCELINEIP2", "WSETCELINECAPA", "WSETCELINEIP2ONOFF", "WGetHardwareData",
    "WReadGainDevPgcValue", "WReadGainDevPgcIndex", "WTestSliderKeyState",
    "WSetSliderKeyInterruptState", "WFMRadioWriteReg", "WFMRadioReadReg",
    "WWriteN83CompensationValuesToEELite", "WTestIrDA_Z9",
};
// One text for every identifier below named_count.
static_assert(std::size(function_names) == fid::named_count);

// Identifier 81 belongs to the HT09 keypad reader, which the name table never listed.
constexpr const char *ht09_keypad_text = "WGetHT09Keypad";
// The library's own identifier, for what fails at the C boundary rather than in a function.
constexpr const char *library_text = "QVX_Library";
// The two fallbacks let the lookups below return a readable string for numbers outside the tables
// instead of a null pointer.
constexpr const char *unknown_error_text = "Unknown error number";
constexpr const char *unknown_function_text = "Unknown function identifier";

constexpr const char *version_text = QVX_VERSION_TEXT;
constexpr const char *copyright_text = QVX_COPYRIGHT_TEXT;

// Product names for the hardware identifiers the library knows; the chip parts are the
// phones' own.
constexpr QvxSupportedMobile supported_mobiles[] = {
    {0x1B, "E19 - EGold, Hitachi"},
    {0x1C, "E19i/T19 - EGold, Hitachi"},
    {0x1A, "F19 - EGold, Hitachi"},
    {0x1F, "R62 - EGold+, Smarti"},
    {0x1E, "D27X - EGold+, Smarti"},
    {0x42, "V28 - EGold+, ?"},
    {0x43, "G74 - EGold+, Bright IV"},
    {0x44, "N83 - EGold+, Smarti+"},
    {0x45, "N84 - EGold+, ?"},
    {0x46, "J68 - EGold+, Bright IV"},
    {0x47, "Z9 - EGold+, Smarti+"},
    {0x22, "D27 - EGold+, ?"},
    {0x21, "T61 - EGold+, Smarti"},
    {0x24, "XJ27 - EGold+V3, SmartiDC"},
    {0x25, "XJ28 - EGold+V3, SmartiDC"},
    {0x84, "XJ37 - EGold+V3, Bright Ve"},
    {0x26, "YJ17 - EGold+V3, Bright Ve"},
    {0x27, "XJ17 - EGold+V3, Bright Ve"},
    {0x28, "ZJ27 - EGold+V3, Bright Ve"},
    {0xE2, "HW52 - EGold+V3, SmartiDC"},
    {0x29, "HT09 - EGold+V3, Bright Ve"},
    {0x2A, "N83Ru - EGold+V3, Bright Ve"},
    {0xE4, "G74Hinge - EGold+V3, Bright Ve"},
    {0xE5, "XJ27Sa - EGold+V3, Bright Ve"},
    {0xE6, "E14 - EGold+V3, Bright Ve"},
    {0, ""},
};

} // namespace

// Both numbers go into one word, so a single store replaces the pair and a reader cannot combine
// the function of one failure with the error of another. WComRead (3) with wrong_checksum (11)
// gives 0x0003000B. A later failure overwrites an earlier one.
void set_error(uint16_t function_id, uint16_t error_number) {
    const uint32_t word = (static_cast<uint32_t>(function_id) << 16) | error_number;
    // This choice must match the one in last_error(), or a failure would be stored in one word and
    // looked up in the other.
    if (error_words_per_thread())
        t_last_error = word;
    else
        g_last_error = word;
}

// Reading does not clear the word, so it can be fetched repeatedly and still shows an old failure
// after later calls have succeeded.
uint32_t last_error() { return error_words_per_thread() ? t_last_error : g_last_error.load(); }

bool error_words_per_thread() { return g_error_words.load(std::memory_order_acquire) == per_thread; }

// The guard runs this ahead of the function's body, so even the first call's own errors go to the
// chosen word. Once the choice is made, the cost is one atomic load and the mutex is not touched.
void note_exported_call() {
    if (g_error_words.load(std::memory_order_acquire) == undecided) decide_error_words();
}

// Accepts any 16-bit number: 81 is the last row, and 82 upwards gets the fallback. The result
// points to a string literal, which callers must neither change nor free.
const char *error_text(uint16_t error_number) {
    return error_number < std::size(messages) ? messages[error_number] : unknown_error_text;
}

const char *function_text(uint16_t function_id) {
    if (function_id < std::size(function_names)) return function_names[function_id];
    // Identifier 81 equals named_count, so it has just missed the table, which ends at 80. It and
    // 82 are matched by hand, and everything above falls through to the fallback.
    if (function_id == fid::WGetHT09Keypad) return ht09_keypad_text;
    if (function_id == fid::library) return library_text;
    return unknown_function_text;
}

} // namespace qvx

using namespace qvx;

// The initial word is 0, identifier 0 with error 0, and 0 is also what the guard returns when the
// call itself throws.
extern "C" QVX_API uint32_t QVX_CALL WComGetLastError(void) QVX_GUARD { return last_error(); } QVX_GUARD_END

extern "C" QVX_API char *QVX_CALL WComGetErrorString(uint32_t error_word, char *buffer) QVX_GUARD {
    // The low half holds the error number: 0x0003000B gives 11, "Wrong checksum in QVX message".
    // The caller may pass any saved word, not just the latest.
    return copy_text(buffer, error_text(static_cast<uint16_t>(error_word & 0xFFFFu)));
} QVX_GUARD_END

extern "C" QVX_API char *QVX_CALL WComGetErrorFunction(uint32_t error_word, char *buffer) QVX_GUARD {
    // The high half holds the identifier: 0x0003000B gives 3, "WComRead".
    return copy_text(buffer, function_text(static_cast<uint16_t>(error_word >> 16)));
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WComPrintLastError(void *owner_window) QVX_GUARD {
    // Fetched once, so that the function and the error shown belong to the same failure even if
    // another thread stores a new one meanwhile.
    const uint32_t word = last_error();
    return platform::notice(owner_window, function_text(static_cast<uint16_t>(word >> 16)),
                            error_text(static_cast<uint16_t>(word & 0xFFFFu)));
} QVX_GUARD_END

extern "C" QVX_API char *QVX_CALL WLibraryVersion(char *buffer) QVX_GUARD {
    return copy_text(buffer, version_text);
} QVX_GUARD_END
extern "C" QVX_API char *QVX_CALL WLibraryCopyright(char *buffer) QVX_GUARD {
    return copy_text(buffer, copyright_text);
} QVX_GUARD_END
// The compiler's __DATE__ ("Mar  1 2004") and __TIME__ ("14:27:21") are the exact formats.
extern "C" QVX_API char *QVX_CALL WLibraryCompileDate(char *buffer) QVX_GUARD {
    // The macro is expanded when this source file is compiled, so a build that recompiles only
    // other files keeps the earlier date.
    return copy_text(buffer, __DATE__);
} QVX_GUARD_END
extern "C" QVX_API char *QVX_CALL WLibraryCompileTime(char *buffer) QVX_GUARD {
    return copy_text(buffer, __TIME__);
} QVX_GUARD_END

extern "C" QVX_API const QvxSupportedMobile *QVX_CALL WGetSupportedMobiles(void) QVX_GUARD {
    // The table is static and stays owned by the library. No count is returned; the caller walks
    // the rows until the one with identifier 0 and an empty name.
    return supported_mobiles;
} QVX_GUARD_END

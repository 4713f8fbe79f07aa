// The send-only command messages: one frame each, WComWrite's result, no answer awaited.
// Each line is the message as the phone's service expects it, field by field.
#include "commands/message.h"
#include "qvx/qvx.h"
#include "transport/errors.h"

#include <cstring>

namespace qvx::commands {
namespace {

// The frame type goes to commands::send() apart from the command byte, and a command byte has a
// meaning only together with it: 0x10 is WSetContrast under service_commands but WGetPciInf under
// information, and 0x14 is WDispType under service_commands but WPing under memory_and_system.
constexpr uint8_t link_control = 0x01;
constexpr uint8_t memory_and_system = 0x02;
// service() fixes this type, so rows in the first section below do not name it.
constexpr uint8_t service_commands = 0x05;
constexpr uint8_t at_text = 0x06;
constexpr uint8_t information = 0x0E;

// Several service commands end in this constant byte.
constexpr uint8_t tail = 0x01;

// Fields go out in argument order after the command byte, and the C++ type of each sets its width:
// a uint8_t is one byte, U16 two and U32 four. A row therefore has to wrap wider values itself,
// and swapping two arguments changes the message.
template <class... Fields> int32_t service(QvxHandle handle, uint8_t command, Fields... fields) {
    return commands::send(handle, service_commands, command, fields...);
}

// For messages of a type other than service_commands; the caller names the type. As in service(),
// the result of commands::send() is returned unchanged.
template <class... Fields>
int32_t send_on(QvxHandle handle, uint8_t type, uint8_t command, Fields... fields) {
    return commands::send(handle, type, command, fields...);
}

// An integer literal is an int, so a constant field passes through here to become one byte; just
// the low eight bits are kept. WClickBrennerKey needs it too, because ((a & 3) << 5) | b is
// computed as int: a = 3 and b = 0x05 give 0x60 | 0x05 = 0x65, while a = 4 adds no bits at all.
constexpr uint8_t byte(int value) { return static_cast<uint8_t>(value); }

} // namespace
} // namespace qvx::commands

using namespace qvx;
using namespace qvx::commands;

// Each row becomes an exported C function that returns the result of one send. The commas inside
// params and body do not split the macro arguments because parentheses enclose them, so a body has
// to stay a single parenthesised call or expression. Traced example:
// WSetRxTxBandWithChannelCommand with band 1, channel 0x0102, a = 3 and b = 4 sends the bytes 73
// 01 02 01 04 03 01, that is command, band, channel low byte first, b, a and tail. The functions
// after the #undef check or compute something first and are written out in full.
#define QVX_COMMAND(name, params, body)                                                            \
    extern "C" QVX_API int32_t QVX_CALL name params { return body; }

// ---- Service (level-1) commands, frame type 0x05 -----------------------------------------------
QVX_COMMAND(WSetAfcNewCommand, (QvxHandle h, uint16_t value), service(h, 0x77, byte(0x00), U16{value}))
QVX_COMMAND(WReadAfcNewCommand, (QvxHandle h), service(h, 0x77, byte(0x02)))
QVX_COMMAND(WReadPowerAsicProjectCommand, (QvxHandle h), service(h, 0x4F))
QVX_COMMAND(WGetBaromStatus, (QvxHandle h), service(h, 0x4E, byte(0x00)))
QVX_COMMAND(WStartShortCycleMeasure, (QvxHandle h), service(h, 0x4E, byte(0x01)))
QVX_COMMAND(WEndShortCycleMeasure, (QvxHandle h), service(h, 0x4E, byte(0x02)))
QVX_COMMAND(WGetBaromData, (QvxHandle h), service(h, 0x4E, byte(0x03)))
QVX_COMMAND(WGetBaromRawData, (QvxHandle h), service(h, 0x4E, byte(0x04)))
QVX_COMMAND(WGetBaromCalData, (QvxHandle h), service(h, 0x4E, byte(0x05)))
QVX_COMMAND(WControlBarom, (QvxHandle h), service(h, 0x4E, byte(0x06)))
QVX_COMMAND(WSetPowerManagementCommand, (QvxHandle h, uint8_t mode, uint16_t value),
            service(h, 0x51, mode, U16{value}))
QVX_COMMAND(WRedirectDisp, (QvxHandle h), service(h, 0x0D))
QVX_COMMAND(WRestoreDisp, (QvxHandle h), service(h, 0x0E))
QVX_COMMAND(WGetDispBuffAdr, (QvxHandle h), service(h, 0x07))
QVX_COMMAND(WGetDispColorAdr, (QvxHandle h), service(h, 0x1C))
QVX_COMMAND(WDispUpdate, (QvxHandle h, uint16_t x, uint16_t y, uint16_t width, uint16_t height),
            service(h, 0x08, U16{x}, U16{y}, U16{width}, U16{height}))
QVX_COMMAND(WSetContrast, (QvxHandle h, uint8_t value), service(h, 0x10, value))
QVX_COMMAND(WDispType, (QvxHandle h), service(h, 0x14))
QVX_COMMAND(WSwitchOffDisp, (QvxHandle h), service(h, 0x40))
QVX_COMMAND(WGenerateDispPattern, (QvxHandle h, uint8_t pattern), service(h, 0x78, pattern))
QVX_COMMAND(WSetActiveDisp, (QvxHandle h, uint8_t display), service(h, 0xA2, display))
QVX_COMMAND(WResetGprsBLERCounterCommand, (QvxHandle h), service(h, 0x70))
QVX_COMMAND(WGetGprsBLERCounterCommand, (QvxHandle h), service(h, 0x71))
QVX_COMMAND(WControlLightCommand, (QvxHandle h, uint8_t a, uint8_t b), service(h, 0x46, a, b))
QVX_COMMAND(WSetRampBidCommand, (QvxHandle h, uint32_t value), service(h, 0x33, U32{value}, tail))
QVX_COMMAND(WSetV28RampBidCommand1,
            (QvxHandle h, uint8_t a, uint8_t b, uint8_t c, uint16_t d, uint32_t e),
            service(h, 0x33, a, b, c, U16{d}, U32{e}, tail))
QVX_COMMAND(WSetV28RampBidCommand2, (QvxHandle h, uint8_t a, uint8_t b, uint16_t c),
            service(h, 0x33, a, b, U16{c}, tail))
QVX_COMMAND(WSetPowerModeCommand, (QvxHandle h, uint8_t mode), service(h, 0x34, mode, tail))
QVX_COMMAND(WGetPowerValuesCommand, (QvxHandle h, uint8_t selector), service(h, 0x35, selector, tail))
QVX_COMMAND(WSetTXPWMCommand, (QvxHandle h, uint8_t value), service(h, 0x36, value))
QVX_COMMAND(WSetVelaTXPWMCommand, (QvxHandle h, uint16_t value, uint8_t extra),
            service(h, 0x36, U16{value}, extra))
QVX_COMMAND(WSetPaCompCommand, (QvxHandle h, uint8_t value), service(h, 0x37, value))
QVX_COMMAND(WGetNormalModeRXLevelCommand, (QvxHandle h), service(h, 0x3C))
QVX_COMMAND(WSetKeyValueRampCommand, (QvxHandle h, uint16_t value), service(h, 0x43, U16{value}, tail))
QVX_COMMAND(WSetTxProgrammingWordCommand, (QvxHandle h, uint16_t word), service(h, 0x44, U16{word}, tail))
QVX_COMMAND(WGetIQMeanValuesCommand, (QvxHandle h, uint8_t selector), service(h, 0x4A, byte(0x00), selector))
QVX_COMMAND(WGetIQDriftValuesCommand, (QvxHandle h), service(h, 0x4A, byte(0x01)))
QVX_COMMAND(WGetSMIQValuesCommand, (QvxHandle h, uint8_t selector), service(h, 0x94, selector, tail))
QVX_COMMAND(WSetRxTxChannelCommand, (QvxHandle h, uint16_t channel, uint8_t value),
            service(h, 0x31, U16{channel}, value, tail))
QVX_COMMAND(WSetMonChannelCommand, (QvxHandle h, uint16_t channel, uint8_t value),
            service(h, 0x32, U16{channel}, value, tail))
QVX_COMMAND(WSetTimingScenarioCommand, (QvxHandle h, uint32_t scenario), service(h, 0x42, U32{scenario}))
// The phone takes the fourth argument before the third.
QVX_COMMAND(WSetRxTxBandWithChannelCommand, (QvxHandle h, uint8_t band, uint16_t channel, uint8_t a, uint8_t b),
            service(h, 0x73, band, U16{channel}, b, a, tail))
QVX_COMMAND(WSetMonBandWithChannelCommand, (QvxHandle h, uint8_t band, uint16_t channel, uint8_t a, uint8_t b),
            service(h, 0x74, band, U16{channel}, b, a, tail))
QVX_COMMAND(WGetL1Trace, (QvxHandle h), service(h, 0x09))
QVX_COMMAND(WSendKillMobile, (QvxHandle h), service(h, 0x15))
QVX_COMMAND(WReadSensors, (QvxHandle h), service(h, 0x16))
QVX_COMMAND(WSetEnvTemp, (QvxHandle h, uint16_t temperature), service(h, 0x17, U16{temperature}))
QVX_COMMAND(WGetPseudoRegAddress, (QvxHandle h), service(h, 0x20))
QVX_COMMAND(WGetHardwareIdent, (QvxHandle h), service(h, 0x21))
QVX_COMMAND(WGetHardwareInf, (QvxHandle h, uint8_t selector), service(h, 0x24, selector))
QVX_COMMAND(WGetHardwareDat, (QvxHandle h, uint8_t selector), service(h, 0x25, selector))
QVX_COMMAND(WGetMobileMode, (QvxHandle h), service(h, 0x3F))
QVX_COMMAND(WSendTestVibra, (QvxHandle h, uint8_t value), service(h, 0x4B, value))
// Only the two low bits of a count; they sit above b's bits.
QVX_COMMAND(WClickBrennerKey, (QvxHandle h, uint8_t a, uint8_t b, uint8_t c),
            service(h, 0x52, byte(((a & 3) << 5) | b), c))
QVX_COMMAND(WSendCpuSpeedCommand, (QvxHandle h, uint8_t speed), service(h, 0x62, speed))
QVX_COMMAND(WEnablePciSapi, (QvxHandle h), service(h, 0x63))
QVX_COMMAND(WDisablePciSapi, (QvxHandle h), service(h, 0x64))

// ---- Other frame types ------------------------------------------------------------------------
QVX_COMMAND(WConfigurePowerSaving, (QvxHandle h, uint8_t value), send_on(h, link_control, 0x11, value))
QVX_COMMAND(WPing, (QvxHandle h), send_on(h, memory_and_system, 0x14))
QVX_COMMAND(WGetIEListCommand, (QvxHandle h, uint16_t identifier),
            send_on(h, information, 0x0B, byte(0x0F), U16{identifier}))
QVX_COMMAND(WGetSingleIECommand, (QvxHandle h, uint16_t identifier),
            send_on(h, information, 0x0B, byte(0x00), U16{identifier}))
QVX_COMMAND(WSwitchMobileOff, (QvxHandle h), send_on(h, information, 0x04))
QVX_COMMAND(WGetPciInf, (QvxHandle h, uint8_t selector), send_on(h, information, 0x10, selector))

#undef QVX_COMMAND

extern "C" QVX_API int32_t QVX_CALL WRemoteControl(QvxHandle h, const char *text) {
    constexpr size_t max_text = QVX_FRAME_DATA_SIZE - 1; // behind the 0xF0 byte
    // This test has to come before strnlen(), which must not be given a null pointer.
    if (!text) {
        // The error is stored under WComWrite's function id rather than one of this function's
        // own, and 0 is the failure result. Nothing has been sent at this point.
        set_error(fid::WComWrite, err::null_pointer);
        return 0;
    }
    // Measured without reading past what a frame could carry.
    const size_t length = strnlen(text, max_text + 1);
    // strnlen() stops at max_text + 1, so that value stands for every longer text. A text of
    // exactly max_text bytes passes and fills the frame together with the command byte.
    if (length > max_text) {
        set_error(fid::WComWrite, err::length_overflow);
        return 0;
    }
    // Raw takes a pointer and a length, so the terminating zero is not sent: "AT" goes out as F0
    // 41 54. A text of length 0 leaves the command byte alone.
    return send_on(h, at_text, 0xF0, Raw{reinterpret_cast<const uint8_t *>(text), length});
}

// Sends one of two forms of command 0x0C, told apart by the byte after it: 0x00 and nothing more
// when pin is null, or 0x11 with the pin bytes and their check byte. Null is thus a valid request
// here, unlike in WRemoteControl. A non-null pin must point to at least 16 readable bytes, since
// it is read by count and not up to a terminator.
extern "C" QVX_API int32_t QVX_CALL WRequestBootPINSettingCommand(QvxHandle h, const uint8_t *pin) {
    constexpr size_t pin_length = 16;
    if (!pin) return send_on(h, information, 0x0C, byte(0x00));
    // Zero leaves the first XOR unchanged. A pin of 0x31, 0x32 and fourteen zero bytes gives 0x31
    // ^ 0x32 = 0x03.
    uint8_t check = 0;
    // The XOR is computed as int, hence the cast back to one byte.
    for (size_t i = 0; i < pin_length; ++i) check = static_cast<uint8_t>(check ^ pin[i]);
    // The check byte goes last and covers the pin bytes, not the 0x0C or 0x11 before them. The
    // frame data is 1 + 1 + 16 + 1 = 19 bytes.
    return send_on(h, information, 0x0C, byte(0x11), Raw{pin, pin_length}, check);
}

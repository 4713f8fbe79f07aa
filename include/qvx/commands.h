/* qvx: Send-only command messages and the level-1 request helpers. Include qvx.h rather
 * than this file.
 *
 * Send-only command messages: each writes one frame and returns WComWrite's result
 * (non-zero when written; 0 with WComWrite's error word otherwise). None of them waits for
 * the answer; read it with WComReceive. Byte arguments take the low 8 bits of the caller's
 * value; 16- and 32-bit fields go out little-endian. */
#ifndef QVX_COMMANDS_H
#define QVX_COMMANDS_H

#include "qvx_defs.h"

QVX_EXTERN_C_BEGIN

/* ---- Service (level-1) commands, frame type 0x05 --------------------------------------- */
/* Sends 0x77 0x00, value (16 bits): sets the frequency correction value.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WSetAfcNewCommand(QvxHandle handle, uint16_t value);
/* Sends 0x77 0x02: asks for the frequency correction value.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WReadAfcNewCommand(QvxHandle handle);
/* Sends 0x4F: asks for the power ASIC's project number.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WReadPowerAsicProjectCommand(QvxHandle handle);
/* Sends 0x4E 0x00: asks for the barometer's status (the answer is not decoded).
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WGetBaromStatus(QvxHandle handle);
/* Sends 0x4E 0x01: starts the barometer's short measuring cycle.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WStartShortCycleMeasure(QvxHandle handle);
/* Sends 0x4E 0x02: ends the barometer's short measuring cycle.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WEndShortCycleMeasure(QvxHandle handle);
/* Sends 0x4E 0x03: asks for the barometer's data.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WGetBaromData(QvxHandle handle);
/* Sends 0x4E 0x04: asks for the barometer's raw data.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WGetBaromRawData(QvxHandle handle);
/* Sends 0x4E 0x05: asks for the barometer's calibration data.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WGetBaromCalData(QvxHandle handle);
/* Sends 0x4E 0x06: the barometer's control command.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WControlBarom(QvxHandle handle);
/* Sends 0x51, mode, value (16 bits); WSetPowerManagement waits for its answer.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WSetPowerManagementCommand(QvxHandle handle, uint8_t mode, uint16_t value);
/* Sends 0x0D: redirects the display output to the PC.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WRedirectDisp(QvxHandle handle);
/* Sends 0x0E: gives the display back to the phone.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WRestoreDisp(QvxHandle handle);
/* Sends 0x07: asks for the display buffer's address.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WGetDispBuffAdr(QvxHandle handle);
/* Sends 0x1C: asks for the colour buffer's address (the answer is not decoded).
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WGetDispColorAdr(QvxHandle handle);
/* Sends 0x08, x, y, width, height (16 bits each): redraws that rectangle.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WDispUpdate(QvxHandle handle, uint16_t x, uint16_t y, uint16_t width,
                                     uint16_t height);
/* Sends 0x10, value: sets the display contrast.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WSetContrast(QvxHandle handle, uint8_t value);
/* Sends 0x14: asks for the display type.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WDispType(QvxHandle handle);
/* Sends 0x40: switches the display off.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WSwitchOffDisp(QvxHandle handle);
/* Sends 0x78, pattern: has the phone draw a test pattern.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WGenerateDispPattern(QvxHandle handle, uint8_t pattern);
/* Sends 0xA2, display: selects the display the next commands address.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WSetActiveDisp(QvxHandle handle, uint8_t display);
/* Sends 0x70: resets the GPRS block-error counter.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WResetGprsBLERCounterCommand(QvxHandle handle);
/* Sends 0x71: asks for the GPRS block-error counter.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WGetGprsBLERCounterCommand(QvxHandle handle);
/* Sends 0x46, a, b: switches a light.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WControlLightCommand(QvxHandle handle, uint8_t a, uint8_t b);
/* Sends 0x33, value (32 bits), 0x01: sets the power ramp's bid.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WSetRampBidCommand(QvxHandle handle, uint32_t value);
/* Sends 0x33, a, b, c, d (16 bits), e (32 bits), 0x01: the first V28 ramp-bid message.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WSetV28RampBidCommand1(QvxHandle handle, uint8_t a, uint8_t b, uint8_t c,
                                                uint16_t d, uint32_t e);
/* Sends 0x33, a, b, c (16 bits), 0x01: the second V28 ramp-bid message.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WSetV28RampBidCommand2(QvxHandle handle, uint8_t a, uint8_t b, uint16_t c);
/* Sends 0x34, mode, 0x01: sets a power mode.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WSetPowerModeCommand(QvxHandle handle, uint8_t mode);
/* Sends 0x35, selector, 0x01: asks for the measured power values.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WGetPowerValuesCommand(QvxHandle handle, uint8_t selector);
/* Sends 0x36, value: sets the transmitter's power control (PWM).
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WSetTXPWMCommand(QvxHandle handle, uint8_t value);
/* Sends 0x36, value (16 bits), extra: the wide form of WSetTXPWMCommand.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WSetVelaTXPWMCommand(QvxHandle handle, uint16_t value, uint8_t extra);
/* Sends 0x37, value: sets the power amplifier's compensation.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WSetPaCompCommand(QvxHandle handle, uint8_t value);
/* Sends 0x3C: asks for the receive level in normal mode.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WGetNormalModeRXLevelCommand(QvxHandle handle);
/* Sends 0x43, value (16 bits), 0x01: sets the ramp's key value.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WSetKeyValueRampCommand(QvxHandle handle, uint16_t value);
/* Sends 0x44, word (16 bits), 0x01: sets the transmitter's programming word.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WSetTxProgrammingWordCommand(QvxHandle handle, uint16_t word);
/* Sends 0x4A 0x00, selector: asks for the IQ mean values.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WGetIQMeanValuesCommand(QvxHandle handle, uint8_t selector);
/* Sends 0x4A 0x01: asks for the IQ drift values.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WGetIQDriftValuesCommand(QvxHandle handle);
/* Sends 0x94, selector, 0x01: asks for the SMIQ values.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WGetSMIQValuesCommand(QvxHandle handle, uint8_t selector);
/* Sends 0x31, channel (16 bits), value, 0x01: sets the receive and transmit channel.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WSetRxTxChannelCommand(QvxHandle handle, uint16_t channel, uint8_t value);
/* Sends 0x32, channel (16 bits), value, 0x01: sets the monitor channel.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WSetMonChannelCommand(QvxHandle handle, uint16_t channel, uint8_t value);
/* Sends 0x42, scenario (32 bits): selects a timing scenario.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WSetTimingScenarioCommand(QvxHandle handle, uint32_t scenario);
/* Sends 0x73, band, channel (16 bits), b, a, 0x01 (b goes out before a): sets
 * the receive and transmit band and channel.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WSetRxTxBandWithChannelCommand(QvxHandle handle, uint8_t band,
                                                        uint16_t channel, uint8_t a, uint8_t b);
/* Sends 0x74, band, channel (16 bits), b, a, 0x01 (b goes out before a): sets
 * the monitor band and channel.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WSetMonBandWithChannelCommand(QvxHandle handle, uint8_t band,
                                                       uint16_t channel, uint8_t a, uint8_t b);
/* Sends 0x09: asks for the layer-1 trace (the answer is not decoded).
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WGetL1Trace(QvxHandle handle);
/* Sends 0x15: stops the phone's software.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WSendKillMobile(QvxHandle handle);
/* Sends 0x16: asks for the sensor readings.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WReadSensors(QvxHandle handle);
/* Sends 0x17, temperature (16 bits): simulates an environment temperature.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WSetEnvTemp(QvxHandle handle, uint16_t temperature);
/* Sends 0x20: asks for the pseudo-register address (the answer is not decoded).
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WGetPseudoRegAddress(QvxHandle handle);
/* Sends 0x21: asks for the hardware identifier.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WGetHardwareIdent(QvxHandle handle);
/* Sends 0x24, selector: asks for one item of hardware information.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WGetHardwareInf(QvxHandle handle, uint8_t selector);
/* Sends 0x25, selector: asks for one item of hardware data.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WGetHardwareDat(QvxHandle handle, uint8_t selector);
/* Sends 0x3F: asks for the phone's mode word.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WGetMobileMode(QvxHandle handle);
/* Sends 0x4B, value: switches the vibra for its test.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WSendTestVibra(QvxHandle handle, uint8_t value);
/* Sends 0x52, ((a AND 3) << 5) OR b, c: clicks a key (only a's two low bits count).
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WClickBrennerKey(QvxHandle handle, uint8_t a, uint8_t b, uint8_t c);
/* Sends 0x62, speed: sets the phone's processor speed.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WSendCpuSpeedCommand(QvxHandle handle, uint8_t speed);
/* Sends 0x63: enables the PCI SAPI.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WEnablePciSapi(QvxHandle handle);
/* Sends 0x64: disables the PCI SAPI.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WDisablePciSapi(QvxHandle handle);

/* ---- Other frame types ----------------------------------------------------------------- */
/* Sends type 0x01: 0x11, value: configures the phone's power saving.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WConfigurePowerSaving(QvxHandle handle, uint8_t value);
/* Sends type 0x02: 0x14 (02 01 03 14 on the wire), the ping; the 0xAA answer is not
 * awaited, so it returns 1 on any open port that takes the write (WPingMobile waits).
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WPing(QvxHandle handle);
/* Sends type 0x06: 0xF0 and the text without its zero, an AT command for the phone.
 * Returns 1 when written; 0 when not, with nothing sent for the refusals.
 * Errors: (WComWrite, 68) text NULL, (WComWrite, 49) text longer than 31 characters,
 * (WComWrite, 6) the write failed. */
QVX_API int32_t QVX_CALL WRemoteControl(QvxHandle handle, const char *text);
/* Sends type 0x0E: 0x0B 0x0F, identifier (16 bits): asks for a list of information
 * elements.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WGetIEListCommand(QvxHandle handle, uint16_t identifier);
/* Sends type 0x0E: 0x0B 0x00, identifier (16 bits): asks for one information element.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WGetSingleIECommand(QvxHandle handle, uint16_t identifier);
/* Sends type 0x0E: pin NULL sends 0x0C 0x00; else 0x0C 0x11, the 16 pin bytes and their XOR.
 * A trace shows the pin bytes and the check byte as "**".
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WRequestBootPINSettingCommand(QvxHandle handle, const uint8_t *pin);
/* Sends type 0x0E: 0x04: switches the phone off.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WSwitchMobileOff(QvxHandle handle);
/* Sends type 0x0E: 0x10, selector: asks for the PCI interface's information.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WGetPciInf(QvxHandle handle, uint8_t selector);

/* ---- I2C pass-through, frame type 0x05 -------------------------------------------------- */
/* The record WSendI2CCommand carries to the phone and WReadI2CAnswer fills from its answer. */
typedef struct QvxI2CRequest {
    /* The I2C operation; its low byte goes out. 1 reads (no data is sent), 0 is refused. */
    uint32_t operation;
    /* The device address on the phone's I2C bus. */
    uint8_t device;
    /* First parameter, passed through to the phone. */
    uint8_t param1;
    /* Second parameter, passed through to the phone. */
    uint8_t param2;
    /* First status byte: filled by the answer. */
    uint8_t status1;
    /* Second status byte: filled by the answer. */
    uint8_t status2;
    /* The number of data bytes to write or read (at most 26). */
    uint8_t count;
    /* The bytes to write, or those the answer carried. */
    uint8_t data[26];
} QvxI2CRequest;

/* Sends 0x56, operation (low byte), device, param1, param2, count and count data bytes
 * (zeros for a read, operation 1), then waits for the 0x56 answer within the port's time-out.
 * Returns 0 when the answer's byte 1 is non-zero, 2 when it is zero or missing, 1 when no
 * answer came or the frame was not written, 3 when refused before sending (request NULL,
 * operation 0, operation 3 or 4 with a count other than 1, count above 26).
 * Errors: none of its own: WComWrite's or WComRead's pair stays. */
QVX_API int32_t QVX_CALL WSendI2CCommand(QvxHandle handle, const QvxI2CRequest *request);
/* Waits within the port's time-out for the 0x57 answer and fills the record from its bytes
 * 1-5 (operation, device, status1, status2, count) and data (at most 26 bytes, no more than
 * the answer carried); param1 and param2 are left alone.
 * Returns 1 when it came; 0 when not or for a NULL record (the record is then untouched).
 * Errors: none of its own: WComRead's pair stays. */
QVX_API int32_t QVX_CALL WReadI2CAnswer(QvxHandle handle, QvxI2CRequest *record);

QVX_EXTERN_C_END

#endif

/* qvx: Send-only command messages and the level-1 request helpers. Include qvx.h rather than this file. */
#ifndef QVX_COMMANDS_H
#define QVX_COMMANDS_H

#include "qvx_defs.h"

QVX_EXTERN_C_BEGIN

/* Send-only command messages: each writes one frame and returns WComWrite's result
 * (non-zero when written; 0 with WComWrite's error word otherwise). None of them waits for
 * the answer; read it with WComReceive. Byte arguments take the low 8 bits of the caller's
 * value; 16- and 32-bit fields go out little-endian. */

/* ---- Service (level-1) commands, frame type 0x05 --------------------------------------- */
QVX_API int32_t QVX_CALL WSetAfcNewCommand(QvxHandle handle, uint16_t value);
QVX_API int32_t QVX_CALL WReadAfcNewCommand(QvxHandle handle);
QVX_API int32_t QVX_CALL WReadPowerAsicProjectCommand(QvxHandle handle);
QVX_API int32_t QVX_CALL WGetBaromStatus(QvxHandle handle);
QVX_API int32_t QVX_CALL WStartShortCycleMeasure(QvxHandle handle);
QVX_API int32_t QVX_CALL WEndShortCycleMeasure(QvxHandle handle);
QVX_API int32_t QVX_CALL WGetBaromData(QvxHandle handle);
QVX_API int32_t QVX_CALL WGetBaromRawData(QvxHandle handle);
QVX_API int32_t QVX_CALL WGetBaromCalData(QvxHandle handle);
QVX_API int32_t QVX_CALL WControlBarom(QvxHandle handle);
QVX_API int32_t QVX_CALL WSetPowerManagementCommand(QvxHandle handle, uint8_t mode, uint16_t value);
QVX_API int32_t QVX_CALL WRedirectDisp(QvxHandle handle);
QVX_API int32_t QVX_CALL WRestoreDisp(QvxHandle handle);
QVX_API int32_t QVX_CALL WGetDispBuffAdr(QvxHandle handle);
QVX_API int32_t QVX_CALL WGetDispColorAdr(QvxHandle handle);
QVX_API int32_t QVX_CALL WDispUpdate(QvxHandle handle, uint16_t x, uint16_t y, uint16_t width,
                                     uint16_t height);
QVX_API int32_t QVX_CALL WSetContrast(QvxHandle handle, uint8_t value);
QVX_API int32_t QVX_CALL WDispType(QvxHandle handle);
QVX_API int32_t QVX_CALL WSwitchOffDisp(QvxHandle handle);
QVX_API int32_t QVX_CALL WGenerateDispPattern(QvxHandle handle, uint8_t pattern);
QVX_API int32_t QVX_CALL WSetActiveDisp(QvxHandle handle, uint8_t display);
QVX_API int32_t QVX_CALL WResetGprsBLERCounterCommand(QvxHandle handle);
QVX_API int32_t QVX_CALL WGetGprsBLERCounterCommand(QvxHandle handle);
QVX_API int32_t QVX_CALL WControlLightCommand(QvxHandle handle, uint8_t a, uint8_t b);
QVX_API int32_t QVX_CALL WSetRampBidCommand(QvxHandle handle, uint32_t value);
QVX_API int32_t QVX_CALL WSetV28RampBidCommand1(QvxHandle handle, uint8_t a, uint8_t b, uint8_t c,
                                                uint16_t d, uint32_t e);
QVX_API int32_t QVX_CALL WSetV28RampBidCommand2(QvxHandle handle, uint8_t a, uint8_t b, uint16_t c);
QVX_API int32_t QVX_CALL WSetPowerModeCommand(QvxHandle handle, uint8_t mode);
QVX_API int32_t QVX_CALL WGetPowerValuesCommand(QvxHandle handle, uint8_t selector);
QVX_API int32_t QVX_CALL WSetTXPWMCommand(QvxHandle handle, uint8_t value);
QVX_API int32_t QVX_CALL WSetVelaTXPWMCommand(QvxHandle handle, uint16_t value, uint8_t extra);
QVX_API int32_t QVX_CALL WSetPaCompCommand(QvxHandle handle, uint8_t value);
QVX_API int32_t QVX_CALL WGetNormalModeRXLevelCommand(QvxHandle handle);
QVX_API int32_t QVX_CALL WSetKeyValueRampCommand(QvxHandle handle, uint16_t value);
QVX_API int32_t QVX_CALL WSetTxProgrammingWordCommand(QvxHandle handle, uint16_t word);
QVX_API int32_t QVX_CALL WGetIQMeanValuesCommand(QvxHandle handle, uint8_t selector);
QVX_API int32_t QVX_CALL WGetIQDriftValuesCommand(QvxHandle handle);
QVX_API int32_t QVX_CALL WGetSMIQValuesCommand(QvxHandle handle, uint8_t selector);
QVX_API int32_t QVX_CALL WSetRxTxChannelCommand(QvxHandle handle, uint16_t channel, uint8_t value);
QVX_API int32_t QVX_CALL WSetMonChannelCommand(QvxHandle handle, uint16_t channel, uint8_t value);
QVX_API int32_t QVX_CALL WSetTimingScenarioCommand(QvxHandle handle, uint32_t scenario);
/* Note the order on the wire: b goes out before a. */
QVX_API int32_t QVX_CALL WSetRxTxBandWithChannelCommand(QvxHandle handle, uint8_t band,
                                                        uint16_t channel, uint8_t a, uint8_t b);
QVX_API int32_t QVX_CALL WSetMonBandWithChannelCommand(QvxHandle handle, uint8_t band,
                                                       uint16_t channel, uint8_t a, uint8_t b);
QVX_API int32_t QVX_CALL WGetL1Trace(QvxHandle handle);
QVX_API int32_t QVX_CALL WSendKillMobile(QvxHandle handle);
QVX_API int32_t QVX_CALL WReadSensors(QvxHandle handle);
QVX_API int32_t QVX_CALL WSetEnvTemp(QvxHandle handle, uint16_t temperature);
QVX_API int32_t QVX_CALL WGetPseudoRegAddress(QvxHandle handle);
QVX_API int32_t QVX_CALL WGetHardwareIdent(QvxHandle handle);
QVX_API int32_t QVX_CALL WGetHardwareInf(QvxHandle handle, uint8_t selector);
QVX_API int32_t QVX_CALL WGetHardwareDat(QvxHandle handle, uint8_t selector);
QVX_API int32_t QVX_CALL WGetMobileMode(QvxHandle handle);
QVX_API int32_t QVX_CALL WSendTestVibra(QvxHandle handle, uint8_t value);
/* Sends 0x52, ((a AND 3) << 5) OR b, c. */
QVX_API int32_t QVX_CALL WClickBrennerKey(QvxHandle handle, uint8_t a, uint8_t b, uint8_t c);
QVX_API int32_t QVX_CALL WSendCpuSpeedCommand(QvxHandle handle, uint8_t speed);
QVX_API int32_t QVX_CALL WEnablePciSapi(QvxHandle handle);
QVX_API int32_t QVX_CALL WDisablePciSapi(QvxHandle handle);

/* ---- Other frame types ----------------------------------------------------------------- */
QVX_API int32_t QVX_CALL WConfigurePowerSaving(QvxHandle handle, uint8_t value); /* type 0x01 */
QVX_API int32_t QVX_CALL WPing(QvxHandle handle);                                /* type 0x02 */
/* Type 0x06: 0xF0 and the text without its zero. A text of more than 31 characters is
 * refused with (WComWrite, 49) and nothing is sent; a null text with (WComWrite, 68). */
QVX_API int32_t QVX_CALL WRemoteControl(QvxHandle handle, const char *text);
QVX_API int32_t QVX_CALL WGetIEListCommand(QvxHandle handle, uint16_t identifier);   /* 0x0E */
QVX_API int32_t QVX_CALL WGetSingleIECommand(QvxHandle handle, uint16_t identifier); /* 0x0E */
/* Type 0x0E: pin null sends 0x0C 0x00; else 0x0C 0x11, the 16 pin bytes and their XOR. */
QVX_API int32_t QVX_CALL WRequestBootPINSettingCommand(QvxHandle handle, const uint8_t *pin);
QVX_API int32_t QVX_CALL WSwitchMobileOff(QvxHandle handle);                  /* type 0x0E */
QVX_API int32_t QVX_CALL WGetPciInf(QvxHandle handle, uint8_t selector);      /* type 0x0E */

/* ---- I2C pass-through, frame type 0x05 -------------------------------------------------- */
typedef struct QvxI2CRequest {
    uint32_t operation;
    uint8_t device;
    uint8_t param1;
    uint8_t param2;
    uint8_t status1; /* filled by the answer */
    uint8_t status2; /* filled by the answer */
    uint8_t count;
    uint8_t data[26];
} QvxI2CRequest;

/* Sends command 0x56 and waits for its answer. Returns 0 when the answer's byte 1 is
 * non-zero, 2 when it is zero, 1 when no answer came (or the frame could not be written),
 * 3 when the request is refused before sending (null, operation 0, operation 3 or 4 with
 * a count other than 1, or more data than a frame holds). */
QVX_API int32_t QVX_CALL WSendI2CCommand(QvxHandle handle, const QvxI2CRequest *request);
/* Waits for the 0x57 answer and fills the record (data: at most 26 bytes). 1 when it came,
 * 0 when not or for a null record. */
QVX_API int32_t QVX_CALL WReadI2CAnswer(QvxHandle handle, QvxI2CRequest *record);

QVX_EXTERN_C_END

#endif

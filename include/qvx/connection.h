/* qvx: Service mode, boot ROM, pings, power, the AT channel, boot core. Include qvx.h rather than this file. */
#ifndef QVX_CONNECTION_H
#define QVX_CONNECTION_H

#include "qvx_defs.h"

QVX_EXTERN_C_BEGIN

/* ---- Boot ROM dialogue and pings ------------------------------------------------------
 * The line must be at 19200 baud, even parity, for the boot ROM (the service-mode entries set
 * and restore that). None of these store an error word of their own. */
/* Raises DTR and sends 0x55 until the boot ROM answers 0xA0 (two passes of eight); DTR is low
 * again on return. */
QVX_API int32_t QVX_CALL WSendTriggerAndWaitForAck(QvxHandle handle);
/* Patches A at offsets 50 and 70, B at 78 and C at 86 of the process-wide 104-byte boot block
 * (the bytes keep the values of the latest call) and sends it with WSendBootBlock. */
QVX_API int32_t QVX_CALL WBoot(QvxHandle handle, uint8_t a, uint8_t b, uint8_t c);
/* Sends the length byte, the block and the XOR of its bytes; 1 when the ROM answers 0xA5. */
QVX_API int32_t QVX_CALL WSendBootBlock(QvxHandle handle, uint8_t length, const uint8_t *block);
/* Ping (02 01 03 14, answered 14 AA): up to three attempts, or one. */
QVX_API int32_t QVX_CALL WPingMobile(QvxHandle handle);
QVX_API int32_t QVX_CALL WPingMobileFast(QvxHandle handle);
/* Application ping (0x80 0x01, answered 80 01 AA). */
QVX_API int32_t QVX_CALL WPingApp(QvxHandle handle);

/* ---- AT-command channel ---------------------------------------------------------------
 * The direct channel talks to the phone's running software in plain text on the port itself
 * (its bytes are not traced). Its failures store identifier 2 with error 6 (write) or 17
 * (read); an ERROR answer or no answer is a 0 result without an error word. */
/* Sends text with its terminating zero (length counts it) replaced by a carriage return,
 * consumes the echo and, when an answer is wanted, waits for OK (1) or ERROR (0). The port
 * time-out is 50 ms meanwhile and restored on return. */
QVX_API int32_t QVX_CALL WExecATCommand(QvxHandle handle, const char *text, uint32_t length,
                                        int32_t answer_wanted);
/* Up to ten attempts with a pause of at least 100 ms after each failure: the index of the
 * attempt that succeeded (0-9), or -1. */
QVX_API int32_t QVX_CALL W_ATCommand(QvxHandle handle, const char *text, uint32_t pause_ms);
/* Sends 'a' and a carriage return for the phone's speed detection. */
QVX_API int32_t QVX_CALL WInitAutoBauding(QvxHandle handle);
/* Synchronisation-line tests of two wireless modules (poke scripts). */
QVX_API int32_t QVX_CALL WTestYJ17_Sync(QvxHandle handle, int32_t level);
QVX_API int32_t QVX_CALL WTestXJ17_Sync(QvxHandle handle, int32_t level);
/* EEFULL block 5066 := 0x01 (maximum terminal speed 115200). */
QVX_API int32_t QVX_CALL WSetTerminalMaxBaud115K(QvxHandle handle);
/* EEFULL block 5011: operating and talk time counters. */
QVX_API int32_t QVX_CALL WReadOperateAndTalkTime(QvxHandle handle, uint32_t *operating,
                                                 uint32_t *talk);

/* ---- Service-mode entry and mode switching --------------------------------------------
 * AT route (running software): WSetQVXMode searches 19200, 115200, 57600 and 38400 baud and
 * leaves the port at the speed it had. Boot route (phone off): 19200 baud, even parity, DTR
 * pulse, boot block, then the line restored (DTR low, parity none, the entry speed), pings
 * and the DSP program. flush non-zero drains the line and skips the pings. */
QVX_API int32_t QVX_CALL WSetQVXMode(QvxHandle handle);
QVX_API int32_t QVX_CALL WSetQVXModeFast(QvxHandle handle);
QVX_API int32_t QVX_CALL WSetComQVXMode(QvxHandle handle);
QVX_API int32_t QVX_CALL WInitServiceMode(QvxHandle handle, int32_t flush, uint16_t delay_ms);
QVX_API int32_t QVX_CALL WInitServiceModeFast(QvxHandle handle, int32_t flush, uint16_t delay_ms);
QVX_API int32_t QVX_CALL WInitTdmaServiceMode(QvxHandle handle, int32_t flush, uint16_t delay_ms);
QVX_API int32_t QVX_CALL WInitCoProcessorMode(QvxHandle handle, int32_t flush, uint16_t delay_ms);
QVX_API int32_t QVX_CALL WRestartSMI(QvxHandle handle, int32_t flush, uint16_t delay_ms);
/* *in_service = 1 unless the phone's mode word is 7. */
QVX_API int32_t QVX_CALL WTestServiceMode(QvxHandle handle, int32_t *in_service);
/* *secured = 1 when the phone answers pings but refuses to read memory. */
QVX_API int32_t QVX_CALL WTestQVXSecurityMode(QvxHandle handle, int32_t *secured);
/* 1 when the phone answers AT commands at 19200 baud. */
QVX_API int32_t QVX_CALL WTestRCCPMode(QvxHandle handle);
QVX_API int32_t QVX_CALL WSetRccpMode(QvxHandle handle);
QVX_API int32_t QVX_CALL WSwitchFromSMIToNormalMode(QvxHandle handle);
QVX_API int32_t QVX_CALL WSwitchFromSMIToGsmMode(QvxHandle handle);
QVX_API int32_t QVX_CALL WSwitchFromSMIToTdmaMode(QvxHandle handle);
QVX_API int32_t QVX_CALL WSwitchSMI(QvxHandle handle);
/* Security strings (at most 31 characters) come from the caller; the library holds none. */
QVX_API int32_t QVX_CALL WSendOpenSecurityString(QvxHandle handle, const char *text);
QVX_API int32_t QVX_CALL WSendCloseSecurityString(QvxHandle handle, const char *text);
/* -1 on failure, 1 when no delay value follows, else the delay value (0-255). */
QVX_API int32_t QVX_CALL WSendOpenSecurityStringwithDelayValue(QvxHandle handle,
                                                               const char *text);
/* SUC request block (EEFULL 5163, 64 bytes): WSUCSetReq sets byte 1 to 0xA7 and byte 63 to
 * the XOR of bytes 0-62 in the caller's block and writes it with version = byte 0. */
QVX_API int32_t QVX_CALL WSUCSetReq(QvxHandle handle, uint8_t *block);
QVX_API int32_t QVX_CALL WSUCCheckAbort(QvxHandle handle, uint8_t *buffer);

/* ---- Boot-core check ------------------------------------------------------------------ */
/* Wakes the boot ROM, runs the boot-core dialogue and checks the boot core against the
 * signature file. status receives four words: the boot core's first answer (1 = 0xA5,
 * 2 = accepted, 3 = refused), the failure code (0 = none), 1 once the line speed was
 * confirmed, 1 when the boot core's signature was found in the file. */
QVX_API void QVX_CALL CheckBootcoreStatus(QvxHandle handle, const char *file_name,
                                          uint32_t *status);

/* ---- Phone power and power saving -----------------------------------------------------
 * The switch-on functions wake the boot ROM as the service-mode entries do (19200 baud, even
 * parity, DTR pulse, boot block) and leave the line at its entry speed, parity none, DTR low,
 * without pinging afterwards. Their errors carry the identifier of WMobileOn. */
QVX_API int32_t QVX_CALL WMobileOn(QvxHandle handle);
QVX_API int32_t QVX_CALL WMobileOnTDMA(QvxHandle handle);
QVX_API int32_t QVX_CALL WMobOn(QvxHandle handle);
/* Switches on as by the power key, then mode 0 puts the phone in RCCP mode and mode 1 in QVX
 * mode with power saving configured; any other mode returns 0 once the phone is on. */
QVX_API int32_t QVX_CALL WKeypressMobOn(QvxHandle handle, int32_t mode);
QVX_API int32_t QVX_CALL WMobileOff(QvxHandle handle);
/* Stops the phone's software; 1 once the request is sent, whether or not the phone answers. */
QVX_API int32_t QVX_CALL WKillMobile(QvxHandle handle);
QVX_API int32_t QVX_CALL WMobileEnablePciSapi(QvxHandle handle);
QVX_API int32_t QVX_CALL WMobileDisablePciSapi(QvxHandle handle);
/* switch_number 1 or 6 (any other returns 0 without sending); on non-zero switches it on. */
QVX_API int32_t QVX_CALL WPowerSwitch(QvxHandle handle, int32_t switch_number, int32_t on);
QVX_API int32_t QVX_CALL WSetPowerManagement(QvxHandle handle, uint8_t mode, uint16_t value);
/* Returns the phone's result byte (0-255), or 0 when the request or its answer failed. */
QVX_API int32_t QVX_CALL SetCpuSpeed(QvxHandle handle, uint8_t speed);
/* 1 when the phone confirms the value; an old serial configuration fails with error 12. */
QVX_API int32_t QVX_CALL WConfigPowerSaverInQVXMode(QvxHandle handle, uint8_t value);

QVX_EXTERN_C_END

#endif

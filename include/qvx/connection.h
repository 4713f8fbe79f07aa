/* qvx: Service mode, boot ROM, pings, power, the AT channel, boot core. Include qvx.h
 * rather than this file. */
#ifndef QVX_CONNECTION_H
#define QVX_CONNECTION_H

#include "qvx_defs.h"

QVX_EXTERN_C_BEGIN

/* ---- Boot ROM dialogue and pings ------------------------------------------------------
 * The line must be at 19200 baud, even parity, for the boot ROM (the service-mode entries set
 * and restore that). None of these store an error word of their own. */

/* Raises DTR and sends 0x55 until the boot ROM answers 0xA0 (two passes of eight); DTR is low
 * again on return. Each pass: DTR up, 55 ms, then up to eight times 0x55 and 45 ms for the
 * answer (another byte earns a further 45 ms); DTR down and 550 ms between the passes.
 * Returns 1 when 0xA0 came and DTR went low, else 0.
 * Errors: none of its own: WComPut's or WComGetWithTimeOut's pair stays. */
QVX_API int32_t QVX_CALL WSendTriggerAndWaitForAck(QvxHandle handle);
/* Patches A at offsets 50 and 70, B at 78 and C at 86 of the process-wide 104-byte boot block
 * (the bytes keep the values of the latest call) and sends it with WSendBootBlock.
 * Returns WSendBootBlock's result. Errors: those of WSendBootBlock. */
QVX_API int32_t QVX_CALL WBoot(QvxHandle handle, uint8_t a, uint8_t b, uint8_t c);
/* Sends the length byte, the block and the XOR of its bytes; 1 when the ROM answers 0xA5.
 * Sends from a copy of the block; waits three times 20 ms for the answer. Returns 0 when
 * not answered, for a NULL block with a length, or when the copy cannot be made (the user
 * is shown "GlobalAlloc failed!"). Errors: none of its own: WComPut's or WComGet's pair. */
QVX_API int32_t QVX_CALL WSendBootBlock(QvxHandle handle, uint8_t length, const uint8_t *block);
/* Ping (02 01 03 14, answered 14 AA): up to three attempts, or one. Each attempt sends WPing
 * and waits within the port's time-out for an answer of exactly 0x14 0xAA. Returns 1 when one
 * was answered, else 0. Errors: none of its own: WComWrite's or WComRead's pair stays. */
QVX_API int32_t QVX_CALL WPingMobile(QvxHandle handle);
/* Same as WPingMobile with a single attempt. */
QVX_API int32_t QVX_CALL WPingMobileFast(QvxHandle handle);
/* Application ping (0x80 0x01, answered 80 01 AA): type 0x02, one attempt, the answer
 * awaited within the port's time-out. Returns 1 when it came, else 0.
 * Errors: none of its own: WComWrite's or WComRead's pair stays. */
QVX_API int32_t QVX_CALL WPingApp(QvxHandle handle);

/* ---- AT-command channel ---------------------------------------------------------------
 * The direct channel talks to the phone's running software in plain text on the port itself
 * (its bytes are not traced). Its failures store identifier 2 with error 6 (write) or 17
 * (read); an ERROR answer or no answer is a 0 result without an error word. */

/* Sends text with its terminating zero (length counts it) replaced by a carriage return,
 * consumes the echo and, when an answer is wanted, waits for OK (1) or ERROR (0). The port
 * time-out is 50 ms meanwhile and restored on return. The answer is looked for in 20 reads of
 * a byte, then the rest of its line is read (at most 16 reads). Returns 1 for OK or when no
 * answer is wanted; 0 otherwise, also for a NULL text or a length of 0 (nothing sent).
 * Errors: (WComWrite, 6) the write failed, (WComWrite, 17) a read failed. */
QVX_API int32_t QVX_CALL WExecATCommand(QvxHandle handle, const char *text, uint32_t length,
                                        int32_t answer_wanted);
/* Up to ten attempts with a pause of at least 100 ms after each failure: the index of the
 * attempt that succeeded (0-9), or -1. Each attempt is WExecATCommand(text, its length + 1,
 * answer wanted); a NULL text returns -1 at once. Errors: those of WExecATCommand. */
QVX_API int32_t QVX_CALL W_ATCommand(QvxHandle handle, const char *text, uint32_t pause_ms);
/* Sends 'a' and a carriage return for the phone's speed detection, then reads one byte
 * within 50 ms (it need not come). Returns 1, or 0.
 * Errors: (WComWrite, 6) the write failed, (WComWrite, 17) the read failed. */
QVX_API int32_t QVX_CALL WInitAutoBauding(QvxHandle handle);
/* Synchronisation-line tests of two wireless modules (poke scripts). Runs the YJ17 script 75 D1
 * 80 AE 96 AF E7 (AF for a non-zero level, else AE) E6 DB 00 and waits for the 0x75 answer.
 * Returns 1 when it came, else 0. Errors: none of its own: WComWrite's or WComRead's pair
 * stays. */
QVX_API int32_t QVX_CALL WTestYJ17_Sync(QvxHandle handle, int32_t level);
/* Same as WTestYJ17_Sync with the XJ17 bytes 7E and 7F in place of AE and AF. */
QVX_API int32_t QVX_CALL WTestXJ17_Sync(QvxHandle handle, int32_t level);
/* EEFULL block 5066 := 0x01 (maximum terminal speed 115200), version 0, written with
 * WWriteEefullBlock. Returns its result; the reason of a failure is in the store-error
 * number. Stores no pair of its own. */
QVX_API int32_t QVX_CALL WSetTerminalMaxBaud115K(QvxHandle handle);
/* EEFULL block 5011: operating and talk time counters, its first eight bytes read with
 * WReadEefull as two 32-bit values. Returns 1 with both set (each may be NULL); 0 leaves them
 * alone. Errors: (WReadOperateAndTalkTime, 65) the read failed. */
QVX_API int32_t QVX_CALL WReadOperateAndTalkTime(QvxHandle handle, uint32_t *operating,
                                                 uint32_t *talk);

/* ---- Service-mode entry and mode switching --------------------------------------------
 * AT route (running software): WSetQVXMode searches 19200, 115200, 57600 and 38400 baud and
 * leaves the port at the speed it had. Boot route (phone off): 19200 baud, even parity, DTR
 * pulse, boot block, then the line restored (DTR low, parity none, the entry speed), pings
 * and the DSP program. flush non-zero drains the line and skips the pings. */

/* At each speed: purges the line, sends "at^sqwe=1\r", waits 500 ms and reads the reply (up to
 * 19 bytes) for "OK\r"; at last, at 19200, "at^sqv" and "x=1\r" with 500 ms after each.
 * Returns 1 when a reply said OK, else 0; the port's speed is put back either way.
 * Errors: none of its own: the transport's stay, (WComGet, 17) even on success. */
QVX_API int32_t QVX_CALL WSetQVXMode(QvxHandle handle);
/* Same as WSetQVXMode at the port's current speed only: up to four tries with a 100 ms wait
 * each, no two-piece command, the speed untouched. */
QVX_API int32_t QVX_CALL WSetQVXModeFast(QvxHandle handle);
/* WExecATCommand(handle, "AT^SQWE=1", 10, 1): the switch on the direct AT channel.
 * Returns 1 for OK, else 0. Errors: those of WExecATCommand. */
QVX_API int32_t QVX_CALL WSetComQVXMode(QvxHandle handle);
/* Boot route with boot-block bytes 7, 128, 1. Without flush: waits delay_ms, pings up to ten
 * times (WPingMobile) and boots the VP0 DSP image (WBootDSP, two tries); with flush: reads
 * and drops up to 16 bytes. Returns 1, or 0. Errors: (WInitServiceMode, 18) the ROM did not
 * wake, 19 boot block not taken, 20 DSP not booted; the line's own pairs (WGetComConfiguration,
 * WComConfigure, WComParity) or the ping's stay otherwise. */
QVX_API int32_t QVX_CALL WInitServiceMode(QvxHandle handle, int32_t flush, uint16_t delay_ms);
/* Same as WInitServiceMode at the port's current speed: only the parity goes to even and back,
 * then after 100 ms up to ten ping rounds before the usual pings and DSP boot. Errors under
 * WInitServiceMode: 18, 19, 4 parity not restored, 22 no ping, 20. */
QVX_API int32_t QVX_CALL WInitServiceModeFast(QvxHandle handle, int32_t flush, uint16_t delay_ms);
/* Same as WInitServiceMode with boot-block bytes 7, 129, 1, one DSP try, and with flush a wait
 * of up to 2 s for the first byte and up to 32 drained; errors under WInitTdmaServiceMode. */
QVX_API int32_t QVX_CALL WInitTdmaServiceMode(QvxHandle handle, int32_t flush, uint16_t delay_ms);
/* Same as WInitTdmaServiceMode with boot-block bytes 11, 128, 1 (identifier
 * WInitTdmaServiceMode). */
QVX_API int32_t QVX_CALL WInitCoProcessorMode(QvxHandle handle, int32_t flush, uint16_t delay_ms);
/* Sends type 0x05: 0x68 and waits for its echo, then finishes as WInitServiceMode does (one
 * DSP try). Returns 1, or 0. Errors: (WInitServiceMode, 20) DSP not booted; otherwise the
 * transport's pairs stay. */
QVX_API int32_t QVX_CALL WRestartSMI(QvxHandle handle, int32_t flush, uint16_t delay_ms);
/* *in_service = 1 unless the phone's mode word is 7. Sends WGetMobileMode and waits for an
 * answer of exactly 3 bytes. Returns 1 with *in_service set (may be NULL); 0 leaves it.
 * Errors: none of its own: WComWrite's or WComRead's pair stays. */
QVX_API int32_t QVX_CALL WTestServiceMode(QvxHandle handle, int32_t *in_service);
/* *secured = 1 when the phone answers pings but refuses to read memory. Pings (WPingMobile),
 * then peeks 10 bytes at address 0. Returns 1 with *secured set (may be NULL); 0 when no ping
 * was answered (*secured left alone). Errors: none of its own; the transport's pairs stay. */
QVX_API int32_t QVX_CALL WTestQVXSecurityMode(QvxHandle handle, int32_t *secured);
/* 1 when the phone answers AT commands at 19200 baud. Sends "at&f\r", reads the reply after
 * 500 ms, then "at\r" and looks for "OK\r" in the reply; the port's speed is put back.
 * Returns 1 or 0. Errors: none of its own; the transport's pairs stay. */
QVX_API int32_t QVX_CALL WTestRCCPMode(QvxHandle handle);
/* Sends "AT^SQWE=2\r" in a type-0x06 frame (WRemoteControl) and waits for a type-0x06 answer
 * whose text (from data byte 1) holds "OK". Returns 1 then, else 0. Errors: none of its own:
 * WComWrite's or WComRead's pair stays. */
QVX_API int32_t QVX_CALL WSetRccpMode(QvxHandle handle);
/* Sends type 0x05: 0x3D and waits for its echo within the port's time-out. Returns 1 when it
 * came, else 0. Errors: none of its own: WComWrite's or WComRead's pair stays. */
QVX_API int32_t QVX_CALL WSwitchFromSMIToNormalMode(QvxHandle handle);
/* Same as WSwitchFromSMIToNormalMode with command 0x65. */
QVX_API int32_t QVX_CALL WSwitchFromSMIToGsmMode(QvxHandle handle);
/* Same as WSwitchFromSMIToNormalMode with command 0x66. */
QVX_API int32_t QVX_CALL WSwitchFromSMIToTdmaMode(QvxHandle handle);
/* Same as WSwitchFromSMIToNormalMode with command 0x67. */
QVX_API int32_t QVX_CALL WSwitchSMI(QvxHandle handle);
/* Security strings (at most 31 characters) come from the caller; the library holds none. Sends
 * the text without its zero as a type-0x0B frame and waits for any 0x0B answer, whose arrival
 * does not count (a trace shows the bytes as "**"). Returns 1 when sent; 0 for a NULL or longer
 * text (nothing sent) or a failed write. Errors: none of its own: WComWrite's or WComRead's
 * pair stays. */
QVX_API int32_t QVX_CALL WSendOpenSecurityString(QvxHandle handle, const char *text);
/* Same as WSendOpenSecurityString, but returns 1 only when the 0x0B answer came. */
QVX_API int32_t QVX_CALL WSendCloseSecurityString(QvxHandle handle, const char *text);
/* Returns -1 on failure, 1 when no delay value follows, else the delay value (0-255). Sends as
 * WSendOpenSecurityString, then waits for a second 0x0B answer: 'W' and the value. -1 also
 * when that answer is something else. Errors: those of WSendOpenSecurityString. */
QVX_API int32_t QVX_CALL WSendOpenSecurityStringwithDelayValue(QvxHandle handle,
                                                               const char *text);
/* SUC request block (EEFULL 5163, 64 bytes): WSUCSetReq sets byte 1 to 0xA7 and byte 63 to
 * the XOR of bytes 0-62 in the caller's block and writes it with version = byte 0. Returns
 * WWriteEefullBlock's result; 0 for a NULL block. Stores no pair of its own (store-error). */
QVX_API int32_t QVX_CALL WSUCSetReq(QvxHandle handle, uint8_t *block);
/* Reads EEFULL block 5163 into buffer (64 bytes); a larger block is refused unread.
 * Returns 1 when it is 64 bytes, byte 1 is 0xA7 and the XOR of all 64 is 0; 0 otherwise,
 * with buffer perhaps written. Stores no pair of its own (store-error number). */
QVX_API int32_t QVX_CALL WSUCCheckAbort(QvxHandle handle, uint8_t *buffer);

/* ---- Boot-core check ------------------------------------------------------------------ */

/* Wakes the boot ROM, runs the boot-core dialogue and checks the boot core against the
 * signature file. status receives four words: the boot core's first answer (1 = 0xA5,
 * 2 = accepted, 3 = refused), the failure code (0 = none), 1 once the line speed was
 * confirmed, 1 when the boot core's signature was found in the file. Failure codes: 1 no
 * wake-up, 2-7 the dialogue up to the speed, 9 file not opened, 10-11 and 13 file contents,
 * 12 and 14-15 the parameter, hash and identifier exchanges, 16 signature not listed.
 * status may be NULL. Errors: none of its own; the transport's pairs stay. */
QVX_API void QVX_CALL CheckBootcoreStatus(QvxHandle handle, const char *file_name,
                                          uint32_t *status);

/* ---- Phone power and power saving -----------------------------------------------------
 * The switch-on functions wake the boot ROM as the service-mode entries do (19200 baud, even
 * parity, DTR pulse, boot block) and leave the line at its entry speed, parity none, DTR low,
 * without pinging afterwards. Their errors carry the identifier of WMobileOn. */

/* Switches on with boot-block bytes 2, 128, 1. Returns 1, or 0.
 * Errors: (WMobileOn, 18) the ROM did not wake, (WMobileOn, 19) boot block not taken; the
 * line's own pairs (WGetComConfiguration, WComConfigure, WComParity) otherwise. */
QVX_API int32_t QVX_CALL WMobileOn(QvxHandle handle);
/* Same as WMobileOn with boot-block bytes 2, 129, 1. */
QVX_API int32_t QVX_CALL WMobileOnTDMA(QvxHandle handle);
/* Same as WMobileOn with boot-block bytes 2, 128, 0. */
QVX_API int32_t QVX_CALL WMobOn(QvxHandle handle);
/* Switches on as by the power key, then mode 0 puts the phone in RCCP mode and mode 1 in QVX
 * mode with power saving configured; any other mode returns 0 once the phone is on. Boot
 * bytes 12, 128, 0 as WMobileOn; mode 0 returns 1 whatever WSetRccpMode gives; mode 1 runs
 * WSetQVXMode, waits 4 s and returns WConfigPowerSaverInQVXMode(1). Errors: WMobileOn's, then
 * those of the calls named. */
QVX_API int32_t QVX_CALL WKeypressMobOn(QvxHandle handle, int32_t mode);
/* Sends WSwitchMobileOff (type 0x0E: 0x04) and waits for its echo. Returns 1 when it came, else
 * 0. Errors: none of its own: WComWrite's or WComRead's pair stays. */
QVX_API int32_t QVX_CALL WMobileOff(QvxHandle handle);
/* Stops the phone's software; 1 once the request is sent, whether or not the phone answers.
 * Sends WSendKillMobile (0x15) and waits for the echo within the port's time-out.
 * Errors: (WComWrite, 6) the write failed; a missing answer leaves WComRead's pair. */
QVX_API int32_t QVX_CALL WKillMobile(QvxHandle handle);
/* Sends WEnablePciSapi (0x63) and waits for an answer that is the echo alone (1 byte). Returns
 * 1 when it came, else 0. Errors: none of its own: WComWrite's or WComRead's pair stays. */
QVX_API int32_t QVX_CALL WMobileEnablePciSapi(QvxHandle handle);
/* Same as WMobileEnablePciSapi with WDisablePciSapi (0x64). */
QVX_API int32_t QVX_CALL WMobileDisablePciSapi(QvxHandle handle);
/* switch_number 1 or 6 (any other returns 0 without sending); on non-zero switches it on. Sends
 * WSetPowerModeCommand with mode 9 or 1 (switch 1) or 8 or 6 (switch 6), on or off, and waits
 * for the 0x34 echo. Returns 1 when it came, else 0. Errors: none of its own: WComWrite's or
 * WComRead's pair stays. */
QVX_API int32_t QVX_CALL WPowerSwitch(QvxHandle handle, int32_t switch_number, int32_t on);
/* Sends WSetPowerManagementCommand (0x51, mode, value) and waits for the 0x51 echo.
 * Returns 1 when it came, else 0. Errors: (WSetPowerManagement, 73) not sent,
 * (WSetPowerManagement, 74) no answer. */
QVX_API int32_t QVX_CALL WSetPowerManagement(QvxHandle handle, uint8_t mode, uint16_t value);
/* Returns the phone's result byte (0-255), or 0 when the request or its answer failed.
 * Sends WSendCpuSpeedCommand (0x62, speed) and waits for an answer of at least 2 bytes.
 * Errors: none of its own: WComWrite's or WComRead's pair stays. */
QVX_API int32_t QVX_CALL SetCpuSpeed(QvxHandle handle, uint8_t speed);
/* 1 when the phone confirms the value; an old serial configuration fails with error 12.
 * Sends WConfigurePowerSaving (type 0x01: 0x11, value) and waits for any type-0x01 answer:
 * 0x12 and the value confirm. Errors: (WConfigPowerSaverInQVXMode, 73) not sent, 74 no
 * answer or another answer, 12 the answer is 0x13. */
QVX_API int32_t QVX_CALL WConfigPowerSaverInQVXMode(QvxHandle handle, uint8_t value);

QVX_EXTERN_C_END

#endif

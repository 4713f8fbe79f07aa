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

/* ---- AT-command channel --------------------------------------------------------------- */

/* ---- Service-mode entry and mode switching -------------------------------------------- */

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
QVX_API int32_t QVX_CALL WMobileOff(QvxHandle handle);
/* Stops the phone's software; 1 once the request is sent, whether or not the phone answers. */
QVX_API int32_t QVX_CALL WKillMobile(QvxHandle handle);
QVX_API int32_t QVX_CALL WMobileEnablePciSapi(QvxHandle handle);
QVX_API int32_t QVX_CALL WMobileDisablePciSapi(QvxHandle handle);
/* switch_number 1 or 6 (any other returns 0 without sending); on non-zero switches it on. */
QVX_API int32_t QVX_CALL WPowerSwitch(QvxHandle handle, uint8_t switch_number, int32_t on);
QVX_API int32_t QVX_CALL WSetPowerManagement(QvxHandle handle, uint8_t mode, uint16_t value);
/* Returns the phone's result byte (0-255), or 0 when the request or its answer failed. */
QVX_API int32_t QVX_CALL SetCpuSpeed(QvxHandle handle, uint8_t speed);
/* 1 when the phone confirms the value; an old serial configuration fails with error 12. */
QVX_API int32_t QVX_CALL WConfigPowerSaverInQVXMode(QvxHandle handle, uint8_t value);

QVX_EXTERN_C_END

#endif

/* qvx: DSP, sensors and analog measurement. Include qvx.h rather than this file. */
#ifndef QVX_DSP_SENSORS_H
#define QVX_DSP_SENSORS_H

#include "qvx_defs.h"

QVX_EXTERN_C_BEGIN

/* ---- DSP boot and commands ------------------------------------------------------------
 * Two DSP program images ship with the library. Boot one with
 * WBootDSP(handle, DSP_VP0_Len, DSP_VP0_Prog); the service-mode entries boot the VP0 image
 * themselves. A DSP command is at most 14 16-bit words, the first being the command code. */
QVX_API extern const uint8_t *const DSP_Funktest_Prog; /* the function-test program */
QVX_API extern const uint32_t DSP_Funktest_Len;        /* 1904 */
QVX_API extern const uint8_t *const DSP_VP0_Prog;      /* the program the service mode runs */
QVX_API extern const uint32_t DSP_VP0_Len;             /* 2524 */

/* Send-only: each writes one type-0x05 frame and returns WComWrite's result. */
QVX_API int32_t QVX_CALL WBootCommandDSP(QvxHandle handle, uint32_t address);
/* Refuses (returns 0, sends nothing) more than 14 words, or no word array for a non-zero count. */
QVX_API int32_t QVX_CALL WSendCommandDSP(QvxHandle handle, uint16_t count, const uint16_t *words);
QVX_API int32_t QVX_CALL WDSPPrepareToBoot(QvxHandle handle);
QVX_API int32_t QVX_CALL WActivateTimingCommand(QvxHandle handle);
QVX_API int32_t QVX_CALL WReadDSPFirmwareVersionCommand(QvxHandle handle);

/* Sends a DSP command and waits for the phone's acknowledgement. */
QVX_API int32_t QVX_CALL WCommandDSP(QvxHandle handle, uint16_t count, const uint16_t *words);
/* The parameters pass through to the DSP program, which defines them. */
QVX_API int32_t QVX_CALL WInitDSP(QvxHandle handle, uint16_t p1, uint16_t p2, uint16_t p3,
                                  uint8_t p4, uint8_t p5, uint8_t p6, uint16_t p7, uint16_t p8);
/* mode 0 or 1; any other mode returns 0 without sending. */
QVX_API int32_t QVX_CALL WSetDSPFactoryMode(QvxHandle handle, uint16_t mode);
/* Places the image in phone memory, has the phone boot it, frees the memory and starts the
 * program. The phone memory is freed on every path after it was allocated. */
QVX_API int32_t QVX_CALL WBootDSP(QvxHandle handle, uint32_t length, const uint8_t *image);
QVX_API int32_t QVX_CALL WActivateTiming(QvxHandle handle);
/* Asks for the DSP firmware's version (05 01 04 53) and waits, within the port's time-out,
 * for 53 and the version, low byte first: 1 with the version in *version (which may be NULL).
 * On failure *version is left alone and identifier 59 is stored with error 73 (not sent), 74
 * (no answer) or 10 (fewer than two version bytes). */
QVX_API int32_t QVX_CALL WReadDSPFirmwareVersion(QvxHandle handle, uint16_t *version);
QVX_API int32_t QVX_CALL WRebootDSPAudioTest(QvxHandle handle);

QVX_EXTERN_C_END

#endif

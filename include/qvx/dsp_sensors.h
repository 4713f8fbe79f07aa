/* qvx: DSP, sensors and analog measurement. Include qvx.h rather than this file. */
#ifndef QVX_DSP_SENSORS_H
#define QVX_DSP_SENSORS_H

#include "qvx_defs.h"

QVX_EXTERN_C_BEGIN

/* ---- DSP boot and commands ------------------------------------------------------------
 * Two DSP program images ship with the library. Boot one with
 * WBootDSP(handle, DSP_VP0_Len, DSP_VP0_Prog); the service-mode entries boot the VP0 image
 * themselves. A DSP command is at most 14 16-bit words, the first being the command code. */
/* The function-test DSP program image (the library's own, read-only). */
QVX_API extern const uint8_t *const DSP_Funktest_Prog;
/* The length of DSP_Funktest_Prog in bytes: 1904. */
QVX_API extern const uint32_t DSP_Funktest_Len;
/* The DSP program image the service mode runs (the library's own, read-only). */
QVX_API extern const uint8_t *const DSP_VP0_Prog;
/* The length of DSP_VP0_Prog in bytes: 2524. */
QVX_API extern const uint32_t DSP_VP0_Len;

/* ---- Send-only DSP requests ------------------------------------------------------------
 * Each writes one type-0x05 frame and returns WComWrite's result. */

/* Sends 0x13, address (32 bits): has the phone's loader take the program staged there.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WBootCommandDSP(QvxHandle handle, uint32_t address);
/* Sends 0x30, count (16 bits) and the count words (16 bits each): one DSP command. Refuses
 * (returns 0, sends nothing) more than 14 words, or no word array for a non-zero count. Returns
 * 1 when written, else 0. Errors: (WComWrite, 6) the write failed; none for a refusal. */
QVX_API int32_t QVX_CALL WSendCommandDSP(QvxHandle handle, uint16_t count, const uint16_t *words);
/* Sends 0x22: prepares the DSP for a boot.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WDSPPrepareToBoot(QvxHandle handle);
/* Sends 0x45: activates the DSP's timing.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WActivateTimingCommand(QvxHandle handle);
/* Sends 0x53: asks for the DSP firmware's version (05 01 04 53 on the wire).
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WReadDSPFirmwareVersionCommand(QvxHandle handle);

/* ---- DSP operations --------------------------------------------------------------------- */

/* Sends a DSP command and waits for the phone's acknowledgement. WSendCommandDSP, then the
 * 0x30 echo within the port's time-out. Returns 1 when it came, else 0 (also for a refused
 * command). Errors: none of its own: WComWrite's or WComRead's pair stays. */
QVX_API int32_t QVX_CALL WCommandDSP(QvxHandle handle, uint16_t count, const uint16_t *words);
/* The parameters pass through to the DSP program, which defines them. Sends the ten words
 * 0x0000, 0x0002, p1 ... p8 with WCommandDSP. Returns its result.
 * Errors: none of its own: WComWrite's or WComRead's pair stays. */
QVX_API int32_t QVX_CALL WInitDSP(QvxHandle handle, uint16_t p1, uint16_t p2, uint16_t p3,
                                  uint8_t p4, uint8_t p5, uint8_t p6, uint16_t p7, uint16_t p8);
/* mode 0 or 1; any other mode returns 0 without sending. Sends the words 0x002C, mode with
 * WCommandDSP. Returns its result. Errors: none of its own: WComWrite's or WComRead's pair
 * stays. */
QVX_API int32_t QVX_CALL WSetDSPFactoryMode(QvxHandle handle, uint16_t mode);
/* Places the image in phone memory, has the phone boot it, frees the memory and starts the
 * program. The phone memory is freed on every path after it was allocated. WGbsAllocMem,
 * WPokeMemory, WBootCommandDSP and its 0x13 echo, WGbsFreeMem, then WCommandDSP(0x000B,
 * 0x0001). Returns 1, or 0. Errors: (WBootDSP, 16) length above 65535 or no allocation,
 * (WBootDSP, 20) image NULL or not booted, (WBootDSP, 52) not freed, (WBootDSP, 51) not
 * started. */
QVX_API int32_t QVX_CALL WBootDSP(QvxHandle handle, uint32_t length, const uint8_t *image);
/* Sends WActivateTimingCommand and waits for the 0x45 echo within the port's time-out. Returns
 * 1 when it came, else 0. Errors: none of its own: WComWrite's or WComRead's pair stays. */
QVX_API int32_t QVX_CALL WActivateTiming(QvxHandle handle);
/* Asks for the DSP firmware's version (05 01 04 53) and waits, within the port's time-out,
 * for 53 and the version, low byte first: 1 with the version in *version (which may be NULL).
 * On failure *version is left alone and identifier 59 is stored with error 73 (not sent), 74
 * (no answer) or 10 (fewer than two version bytes). */
QVX_API int32_t QVX_CALL WReadDSPFirmwareVersion(QvxHandle handle, uint16_t *version);
/* Sends type 0x05: 0x97 and waits for its echo: reboots the DSP for the audio test. Returns 1
 * when it came, else 0. Errors: none of its own: WComWrite's or WComRead's pair stays. */
QVX_API int32_t QVX_CALL WRebootDSPAudioTest(QvxHandle handle);

QVX_EXTERN_C_END

#endif

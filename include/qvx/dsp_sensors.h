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

/* ---- Sensors, sensor adjustment data and analog measurement (AMC) ----------------------
 * The sensor functions ask the phone anew each time where its two sensor blocks lie
 * (type 0x05: 0x16, answered by 0x16, the raw-block address and the converted-block
 * address, 32 bits each) and read the block there with WPeekMemory. They store no error
 * pair of their own: a failure leaves the frame or memory layer's. A null out-pointer is
 * refused before anything is sent, with (WComWrite, 68). */

/* record (6 doubles): value1-3 = converted words 0-2 x 0.001, temperature1-3 = words 3-5
 * x 0.1 - 273 (degrees C). The record is cleared first, so every failure leaves it all 0.
 * 1 on success; 0 when the locator is not answered, its answer is shorter than 9 data
 * bytes, or the 12-byte read fails. */
QVX_API int32_t QVX_CALL WGetSensorData(QvxHandle handle, double *record);
/* raw (7 words): the raw block as the phone holds it, cleared first; 0 when the locator is
 * not answered, its answer is shorter than 5 data bytes, or the 14-byte read fails. */
QVX_API int32_t QVX_CALL WGetRawSensorData(QvxHandle handle, uint16_t *raw);
/* Has the phone take celsius (clamped to -40 ... 100) as its ambient temperature: sends
 * WSetEnvTemp((celsius + 273) x 10), 05 03 06 17 A4 0B for 25, and waits for the 0x17
 * answer within the port's time-out. 1 when it came; 0 when the write failed (nothing
 * awaited) or no answer came. */
QVX_API int32_t QVX_CALL WSimulateEnvTemp(QvxHandle handle, int32_t celsius);
/* Writes EELITE block 67 whole: 20 bytes of data, version 2 (WWriteEeliteBlock), and returns
 * that call's result (a failure's reason in the store-error number). */
QVX_API int32_t QVX_CALL WWriteG74SensorAdjDataToFlash(QvxHandle handle, const uint8_t *data);
/* Same as WWriteG74SensorAdjDataToFlash, then AMC function 8 with p1 = p2 = 14 so that the
 * phone takes the data over; 1 whatever that answer, 0 only when the block write failed. */
QVX_API int32_t QVX_CALL WWriteN83SensorAdjDataToFlash(QvxHandle handle, const uint8_t *data);
/* Writes a and b (little-endian) to bytes 16-19 of block 67 with WWriteEelite, keeping the
 * rest of the block: 4 on success, 0 on failure. */
QVX_API int32_t QVX_CALL WWriteZ9LightSensorDataToEELite(QvxHandle handle, uint16_t a,
                                                         uint16_t b);
/* One AMC request: type 0x05, 0x81, function, p1, p2 (function 6: 0x81, 6, p1, p2, p3 and
 * three zero bytes; count, the number of bytes meant to follow p3, is not sent). Waits for
 * the 0x81 answer within the port's time-out. result = answer word at bytes 1-2, or for
 * functions 3 and 7 (word at bytes 3-4) x 16384 + (word at bytes 1-2). 1 on success; 0
 * when the write failed, no answer came, or the answer is shorter than 3 data bytes (5 for
 * functions 3 and 7), with result unchanged. */
QVX_API int32_t QVX_CALL WAmcAdvancedFunctions(QvxHandle handle, uint8_t function, uint8_t p1,
                                               uint8_t p2, uint8_t p3, uint32_t count,
                                               uint32_t *result);
/* Same as WAmcAdvancedFunctions with function 1 (an analog value). */
QVX_API int32_t QVX_CALL WAmcGetAnalogDataValue(QvxHandle handle, uint8_t p1, uint8_t p2,
                                                uint32_t *result);
/* Same as WAmcAdvancedFunctions with function 2 (a raw sample). */
QVX_API int32_t QVX_CALL WAmcGetRawSampleValue(QvxHandle handle, uint8_t p1, uint8_t p2,
                                               uint32_t *result);
/* AMC function 3 with p1, p2 gives a phone address; reads 16 bytes there and stores their
 * first four little-endian words in values[0..3]. 0 on any failure, values unchanged. */
QVX_API int32_t QVX_CALL WAmcGetAnalogDataValueEx(QvxHandle handle, uint8_t p1, uint8_t p2,
                                                  uint32_t *values);
/* Room-temperature check: WGetSensorData, then temperature1 x 100 rounded to an integer,
 * plus 30, divided by 100 (truncated) must be 25: words 2977 to 2986 (24.7 to 25.6 C) pass.
 * 1 when it passes, 0 when it does not; on a failed reading it prints "can not get any
 * sensor data from WM\n" on standard output and returns 0. */
QVX_API int32_t QVX_CALL WTestTemp25(QvxHandle handle);

QVX_EXTERN_C_END

#endif

/* qvx: RF calibration. Include qvx.h rather than this file. */
#ifndef QVX_RF_H
#define QVX_RF_H

#include "qvx_defs.h"

QVX_EXTERN_C_BEGIN

/* Band codes of the functions below, with the channels (ARFCNs) each accepts:
 * 0 GSM 900 primary 1-124; 1 GSM 900 extended 0-124, 975-1024; 2 GSM 900 railway 0-124,
 * 955-1024; 3 DCS 1800 512-885; 4 PCS 1900 512-810; 5 GSM 450 259-293; 6 GSM 480 306-340;
 * 7 GSM 850 128-251.
 * Unless a comment says otherwise, a function that sends a type-0x05 request waits for the
 * answer echoing its command byte under the port's time-out, returns 1 when it came and 0
 * otherwise, and leaves the error word to the frame layer (WComWrite, WComReceive). */

/* ---- Channel, band and timing ------------------------------------------------------- */

/* Tune by channel on one receiver chip. Sends 0x31 (path 0, receive/transmit) or 0x32
 * (path 1, monitor) with channel, gain byte (gain + 40, bit 7 set for lna 1), 0x01 and waits
 * for its echo. Refused with 0, nothing sent, no error word: a gain outside the chip's range
 * (Hitachi -22..58, Smarti -20..60, HitachiIV -26..58, HitachiIVPlus -28..62, SmartiPlus
 * -20..60), a channel in 125-511 or 886-974 or above 1024, lna above 1, path above 1. */
QVX_API int32_t QVX_CALL WSetChannelHitachi(QvxHandle handle, uint32_t path, uint32_t lna,
                                            uint16_t channel, int32_t gain);
/* Same as WSetChannelHitachi for the Smarti chip: gains -20..60. */
QVX_API int32_t QVX_CALL WSetChannelSmarti(QvxHandle handle, uint32_t path, uint32_t lna,
                                           uint16_t channel, int32_t gain);
/* Same as WSetChannelHitachi for the Hitachi IV chip: gains -26..58. */
QVX_API int32_t QVX_CALL WSetChannelHitachiIV(QvxHandle handle, uint32_t path, uint32_t lna,
                                              uint16_t channel, int32_t gain);
/* Same as WSetChannelHitachi for the Hitachi IV Plus chip: gains -28..62. */
QVX_API int32_t QVX_CALL WSetChannelHitachiIVPlus(QvxHandle handle, uint32_t path, uint32_t lna,
                                                  uint16_t channel, int32_t gain);
/* Same as WSetChannelHitachi for the Smarti Plus chip: gains -20..60. */
QVX_API int32_t QVX_CALL WSetChannelSmartiPlus(QvxHandle handle, uint32_t path, uint32_t lna,
                                               uint16_t channel, int32_t gain);
/* Tune by band and channel. Sends 0x73 (path 0) or 0x74 (path 1) with band, channel,
 * gain + 40, lna, 0x01 and takes the phone's verdict from the 2-byte answer. 1 when tuned.
 * Error pairs (WSetBandWithChannel, ...): 74 for a band code outside 0-7, a channel the band
 * does not accept, lna or path other than 0 or 1, a gain outside -40..215 (nothing sent in
 * those cases), a failed send or no answer; 72 for an answer of another length; 79, 78, 77
 * when the phone answers 0xFD (LNA), 0xFE (gain), 0xFF (band). */
QVX_API int32_t QVX_CALL WSetBandWithChannel(QvxHandle handle, int32_t band, uint16_t channel,
                                             int32_t path, int32_t lna, int32_t gain);
/* Tells the phone its broadcast channel: sends 0x98, channel, band and returns WComWrite's
 * result; no answer is waited for. A band code above 7, a channel the band does not accept or
 * channel 0 is refused with (WSetBandWithChannel, 77), nothing sent. */
QVX_API int32_t QVX_CALL WSetBCCHInfo(QvxHandle handle, uint32_t band, uint16_t channel);
/* Downloads `length` bytes of timing scenario through phone memory: allocate, poke, 0x42 with
 * the address, wait for its echo, free. Error pairs (WSetTimingScenario, ...): 16 no memory in
 * the phone; 64 poke, request or answer failed, and also length 0 or a null scenario (nothing
 * sent); 52 only the free failed. Memory obtained is freed on every path. */
QVX_API int32_t QVX_CALL WSetTimingScenario(QvxHandle handle, uint16_t length,
                                            const uint8_t *scenario);
/* Sends 0x44, word, 0x01 and waits for its echo. */
QVX_API int32_t QVX_CALL WSetTxProgrammingWord(QvxHandle handle, uint16_t word);
/* The XJ27 module's linear frequency index of an ARFCN, no phone access: 0 -> 125; 1-124 ->
 * ARFCN; 975-1023 -> ARFCN - 849; 128-251 with band set 3 -> ARFCN + 720; band 3, 512-885 with
 * band set 0, 1 or 3 -> ARFCN - 337; band 4, 512-810 with band set 0 or 3 -> ARFCN + 37, with
 * band set 2 -> ARFCN - 337; anything else (DCS and PCS channels below 512 included) -> -1.
 * Band sets: 0 900/1800/1900, 1 900/1800, 2 900/1900, 3 850/900/1800/1900. */
QVX_API int32_t QVX_CALL WCalc_XJ27_ARFCN2LinFreqIdx(uint32_t arfcn, int32_t band, uint32_t band_set);

/* ---- Power ramps ----------------------------------------------------------------------
 * A ramp is 32 DAC points (0-15 rising edge, 16-31 falling edge), at most 1023 each; it goes
 * to the phone little-endian. */

/* Downloads a ramp through phone memory: allocate 64 bytes, poke, 0x33 with the address and
 * 0x01, wait for its echo, free. Error pairs (WSetRampBid, ...): 16 no memory in the phone;
 * 50 poke, request or answer failed; 68 a null ramp (nothing sent). Memory obtained is freed
 * on every path. */
QVX_API int32_t QVX_CALL WSetRampBid(QvxHandle handle, const uint16_t *ramp);
/* The same with a 32-byte index ramp, passed as it is. Three names, one function. */
QVX_API int32_t QVX_CALL WSetG74IndexRampBid(QvxHandle handle, const uint8_t *index_ramp);
/* Same as WSetG74IndexRampBid, under the D27X name. */
QVX_API int32_t QVX_CALL WSetD27XIndexRampBid(QvxHandle handle, const uint8_t *index_ramp);
/* Same as WSetG74IndexRampBid, under the N83 name. */
QVX_API int32_t QVX_CALL WSetN83IndexRampBid(QvxHandle handle, const uint8_t *index_ramp);
/* The V28 phone's ramp setting. Mode 2 sends 0x33, 2, first, level, 0x01 and nothing else.
 * Modes 0 and 1 stage 2 * count + 32 bytes (the count values, then the 16-point shape) and
 * send 0x33, mode, first, count, level, address, 0x01. Error pairs (WSetRampBid, ...): 34 for
 * first, count or first + count above 15, level above 1023, another mode, or (modes 0, 1) a
 * null shape or null values with count > 0, nothing sent; 16 and 50 as WSetRampBid. */
QVX_API int32_t QVX_CALL WSetV28RampBid(QvxHandle handle, int32_t mode, uint8_t first, uint8_t count,
                                        uint16_t level, const uint16_t *values, const uint16_t *shape);
/* Sends 0x37, value and waits for its echo. */
QVX_API int32_t QVX_CALL WSetPaComp(QvxHandle handle, uint8_t value);
/* Sends 0x34, the low byte of mode, 0x01 and waits for its echo. A mode whose low byte is 0,
 * 2, 4, 5 or 7 returns 0 at once, nothing sent, no error word. */
QVX_API int32_t QVX_CALL WSetRXTXTiming(QvxHandle handle, int32_t mode);
/* Sends 0x43, value, 0x01 and waits for its echo. */
QVX_API int32_t QVX_CALL WSetKeyValueRamp(QvxHandle handle, uint16_t value);
/* Sends 0x36, value, 0x00 and waits for its echo. */
QVX_API int32_t QVX_CALL WSetXJ27PreChargeRampValue(QvxHandle handle, uint8_t value);
/* Sets all three outputs to 0, reads bytes 0-1 of EELITE block 142 and on success writes byte
 * 0 to all three. 0 with the outputs 0 when the read fails (store-error number set), or
 * untouched when an output is null. */
QVX_API int32_t QVX_CALL WReadXJ27PreChargeRampValue(QvxHandle handle, uint8_t *out1, uint8_t *out2,
                                                     uint8_t *out3);
/* out[i] = trunc(in[i] * 1023.0 / top + 0.5) for the 32 points; top 0 gives zeros. No phone
 * access; the same bits on every build. Null pointers: nothing happens. */
QVX_API void QVX_CALL WCalculateNormalizedRamp(uint16_t top, const uint16_t *in, uint16_t *out);
/* out[i] = trunc(in[i] * top * (1.0 / 1023.0) + 0.5): a normalized ramp scaled to top. */
QVX_API void QVX_CALL WCalculateBlockRamp(uint16_t top, const uint16_t *in, uint16_t *out);
/* The R62's built-in shape for (pcl, c1, c2) scaled to top, into out (32 points); 1, or 0
 * with out untouched for a PCL outside GSM 5-19 / PCN 0-15, a condition index outside 0-2, or
 * a null out. No phone access, no error word. */
QVX_API int32_t QVX_CALL WReadR62GSMRamp(uint16_t top, int32_t pcl, int32_t c1, int32_t c2,
                                         uint16_t *out);
/* Same as WReadR62GSMRamp with the PCN shapes (PCL 0-15). */
QVX_API int32_t QVX_CALL WReadR62PCNRamp(uint16_t top, int32_t pcl, int32_t c1, int32_t c2,
                                         uint16_t *out);
/* Sets the phone's ramp for one PCL from the R62 shapes: the PA compensation of the PCL
 * (WSetPaComp; its failure returns 0 with no pair of this function), then the scaled shape
 * through WSetRampBid (its pairs). Error pairs (WSetR62GSMRamp or WSetR62PCNRamp, ...): 34 for
 * the arguments WReadR62GSMRamp refuses, nothing sent; 53 when a scaled point exceeds 1023
 * (the compensation stays sent). */
QVX_API int32_t QVX_CALL WSetR62GSMRamp(QvxHandle handle, int32_t pcl, int32_t c1, int32_t c2,
                                        uint16_t top);
/* Same as WSetR62GSMRamp with the PCN shapes; its pairs carry WSetR62PCNRamp. */
QVX_API int32_t QVX_CALL WSetR62PCNRamp(QvxHandle handle, int32_t pcl, int32_t c1, int32_t c2,
                                        uint16_t top);
/* Asks the phone which EELITE block holds the ramp for these conditions: 0x9A, band, pcl,
 * c1, c2, c3, 0x01 under a time-out of 250 ms; number = answer bytes 1-2. The port's time-out
 * is restored on every path and the result is 1 only if that worked. 0 with number untouched
 * when the time-out cannot be saved or set, nothing comes, or the answer has fewer than 3
 * bytes; no error word of its own. */
QVX_API int32_t QVX_CALL WGetRampNumber(QvxHandle handle, uint8_t band, uint8_t pcl, uint8_t c1,
                                        uint8_t c2, uint8_t c3, uint16_t *number);
/* The same with 0x9B, a, b: condition = answer byte 1, or 'P' for an answer of the echo
 * alone. */
QVX_API int32_t QVX_CALL WGetRampConditions(QvxHandle handle, uint8_t a, uint8_t b, uint8_t *condition);

/* ---- Transmitter power control and EELITE block 142 ----------------------------------
 * The block functions report store failures through the store-error number alone, except
 * the two precharge readers' (WReadRampFromFlash, 35) for a block of the wrong size. The
 * partial writers return WWriteEelite's result in 16 bits (the length written) or 0.
 * TX PWM set of (a, b): a+12, a+7, a, a-5, a-8, b+10, b+5, b, b-5, b-8, saturating at 0 and
 * 255. Reference 1 is stored plus 2730 (16 bits), reference 2 as it is. */

/* Sends 0x36, value and waits for its echo. */
QVX_API int32_t QVX_CALL WSetTXPWM(QvxHandle handle, uint8_t value);
/* Sends 0x36, value (2 bytes), extra and waits for its echo. */
QVX_API int32_t QVX_CALL WSetVelaTXPWM(QvxHandle handle, uint16_t value, uint8_t extra);
/* Writes block 142 whole: the 38 bytes of data, version 1. */
QVX_API int32_t QVX_CALL WWritePrechargeBlockToEELite(QvxHandle handle, const uint8_t *data);
/* Reads block 142 into buffer (38 bytes), which is written only for a stored size of 38.
 * Any other size, larger ones included: (WReadRampFromFlash, 35). */
QVX_API int32_t QVX_CALL WReadPrechargeBlockFromEELite(QvxHandle handle, uint8_t *buffer);
/* Repairs a precharge block of the earlier 37-byte form: appends a 0 and writes it as 38
 * bytes, version 1 (the write's result). 1 with nothing written for a 38-byte block; another
 * size: (WReadRampFromFlash, 35). */
QVX_API int32_t QVX_CALL WCorrectV28PrechargeBlock(QvxHandle handle);
/* Writes block 142 whole: the TX PWM set of (a, b), then ten 0xFF, 20 bytes, version 0. */
QVX_API int32_t QVX_CALL WWriteTXPWMToEELite(QvxHandle handle, uint8_t a, uint8_t b);
/* Reads block 142 whole (any size): a = byte 2, b = byte 7. 0 with a and b untouched for a
 * block shorter than 8 bytes. */
QVX_API int32_t QVX_CALL WReadTXPWMFromEELite(QvxHandle handle, uint8_t *a, uint8_t *b);
/* G74 layout: the TX PWM set at bytes 0-9; a = byte 2, b = byte 7 read from bytes 2-7. */
QVX_API int32_t QVX_CALL WWriteG74TXPWMToEELite(QvxHandle handle, uint8_t a, uint8_t b);
/* Reads a and b of the G74 layout back: a = byte 2, b = byte 7 (bytes 2-7 read with
 * WReadEelite). 1 with both set; 0 with them untouched, also for a null output. */
QVX_API int32_t QVX_CALL WReadG74TXPWMFromEELite(QvxHandle handle, uint8_t *a, uint8_t *b);
/* References at bytes 10-13 (G74) or 0-3 (N83). */
QVX_API int32_t QVX_CALL WWriteG74TXPWMRefsToEELite(QvxHandle handle, uint16_t ref1, uint16_t ref2);
/* Reads the G74 references back from bytes 10-13, reference 1 less 2730. 1 with both set;
 * 0 with them untouched, also for a null output. */
QVX_API int32_t QVX_CALL WReadG74TXPWMRefsFromEELite(QvxHandle handle, uint16_t *ref1, uint16_t *ref2);
/* Prepares the 30-byte version-2 block and returns a status: 0 created (the phone had no
 * block 142), 1 already there, 2 creation failed, 3 another store failure, 4 version 2 of
 * another size, 5 + version for a block of another version. */
QVX_API int32_t QVX_CALL WWriteG74TXPWMBlockV2Cond(QvxHandle handle);
/* Writes the constant set of variant 1 or 2 to bytes 14-29; another variant returns 0 and
 * writes nothing. */
QVX_API int32_t QVX_CALL WWriteG74HingeTXPWMConstToEELite(QvxHandle handle, uint8_t variant);
/* Same as WWriteG74HingeTXPWMConstToEELite with the J68 constant sets. */
QVX_API int32_t QVX_CALL WWriteJ68TXPWMConstToEELite(QvxHandle handle, uint8_t variant);
/* N83 layout: three PWM bytes at bytes 4-6. */
QVX_API int32_t QVX_CALL WWriteN83TXPWMToEELite(QvxHandle handle, uint8_t p1, uint8_t p2, uint8_t p3);
/* Reads the three N83 PWM bytes back from bytes 4-6 (WReadEelite). 1 with all set; 0 with
 * them untouched, also for a null output. */
QVX_API int32_t QVX_CALL WReadN83TXPWMFromEELite(QvxHandle handle, uint8_t *p1, uint8_t *p2, uint8_t *p3);
/* Same as WWriteG74TXPWMRefsToEELite at the N83 place, bytes 0-3. */
QVX_API int32_t QVX_CALL WWriteN83TXPWMRefsToEELite(QvxHandle handle, uint16_t ref1, uint16_t ref2);
/* Same as WReadG74TXPWMRefsFromEELite from the N83 place, bytes 0-3. */
QVX_API int32_t QVX_CALL WReadN83TXPWMRefsFromEELite(QvxHandle handle, uint16_t *ref1, uint16_t *ref2);
/* Vela layout: bytes 0-7 hold the values of band codes 1, 3, 4, 7 (two bytes each). The reader
 * stores the band's value and returns 1; the writer reads the 8 bytes, replaces the band's
 * value and writes them back. Another band code returns 0 before anything is read. */
QVX_API int32_t QVX_CALL WReadVelaTXPWMFromEELite(QvxHandle handle, int32_t band, uint16_t *value);
/* The writer of the Vela layout above: reads bytes 0-7, replaces the band's value, writes
 * them back; the length written or 0. */
QVX_API int32_t QVX_CALL WWriteVelaTXPWMToEELite(QvxHandle handle, int32_t band, uint16_t value);

/* ---- Radio measurements --------------------------------------------------------------- */

/* Measures received power over `count` bursts: 0x35, count, 0x01 under a time-out of
 * (count + 50) * 5 ms, answer words w1 (bytes 1-2) and w2 (bytes 3-4). raw and level (dB):
 * WGetPowerValues w1, (w1 - 928) / 16; WGetD27XPowerValues w1, (w1 - 781) / 16;
 * WGetJ68PowerValues w1, (w1 - w2) / 16 (signed); WGetG74PowerValues and WGetN83PowerValues
 * (w1 + w2) in 16 bits, w1 as a signed 16-bit number / 16. The port's time-out is restored
 * on every path and the result is 1 only if that worked. 0 with the outputs untouched when
 * the time-out cannot be saved or set, nothing comes, or the answer has fewer than 5 bytes;
 * no error word of its own. */
QVX_API int32_t QVX_CALL WGetPowerValues(QvxHandle handle, uint8_t count, uint16_t *raw, double *level);
/* Same as WGetPowerValues with the D27X conversion above. */
QVX_API int32_t QVX_CALL WGetD27XPowerValues(QvxHandle handle, uint8_t count, uint16_t *raw, double *level);
/* Same as WGetPowerValues with the J68 conversion above. */
QVX_API int32_t QVX_CALL WGetJ68PowerValues(QvxHandle handle, uint8_t count, uint16_t *raw, double *level);
/* Same as WGetPowerValues with the G74 conversion above. */
QVX_API int32_t QVX_CALL WGetG74PowerValues(QvxHandle handle, uint8_t count, uint16_t *raw, double *level);
/* Same as WGetPowerValues with the N83 conversion above. */
QVX_API int32_t QVX_CALL WGetN83PowerValues(QvxHandle handle, uint8_t count, uint16_t *raw, double *level);
/* Sends 0x3C; level = answer bytes 1-2. 0 with level untouched when the phone has no
 * measurement (0xFFFF) or the answer has fewer than 3 bytes; no error word of its own. */
QVX_API int32_t QVX_CALL WGetNormalModeRXLevel(QvxHandle handle, uint16_t *level);
/* Sends 0x4A, 0x00, selector; i = answer bytes 1-2, q = bytes 3-4. An answer of another
 * length than 5: (WGetIQMeanValues, 72), outputs untouched. */
QVX_API int32_t QVX_CALL WGetIQMeanValues(QvxHandle handle, uint8_t selector, uint16_t *i, uint16_t *q);
/* Sends 0x4A, 0x01; values = the 8 words of answer bytes 1-16. An answer of another length
 * than 17: (WGetIQDriftValues, 72), values untouched. */
QVX_API int32_t QVX_CALL WGetIQDriftValues(QvxHandle handle, uint16_t *values);
/* As WGetPowerValues with 0x94: a = answer bytes 1-2, b = bytes 3-4. Count 0 returns 0 at
 * once, nothing sent. */
QVX_API int32_t QVX_CALL WGetZJ27SMIQValues(QvxHandle handle, uint8_t count, uint16_t *a, uint16_t *b);
/* Sends 0x99 and waits for its echo: the phone forgets its broadcast channel. */
QVX_API int32_t QVX_CALL WResetBCCHInfo(QvxHandle handle);

/* ---- AGC and gain tables ---------------------------------------------------------------- */

/* AGC writers: each cuts an image (its blocks' contents one after another) into EELITE blocks
 * with WWriteEeliteBlock, in this order, as block: size at offset, version; the image is as
 * long as the last block's offset plus its size. The first write that fails ends the call
 * with 0 (blocks before it stay written; its store-error number, no pair); else 1.
 *   WWriteDualBandAGCDataToFlash (1563 bytes): 55: 14 at 0, 56: 549 at 14, 57: 549 at 563,
 *     58: 451 at 1112, all version 0
 *   WWriteG74DualBandAGCDataToFlash, WWriteD27XDualBandAGCDataToFlash (158): 55: 14 at 0,
 *     56: 48 at 14, 57: 48 at 62, 144: 48 at 110, all version 0
 *   WWriteG74GainDevPgcDataToFlash, WWriteD27XGainDevPgcDataToFlash (451): 58: 451 at 0, v0
 *   WWriteN84DualBandAGCDataToFlash (234): 55: 18 at 0 v0, 56: 72 at 18, 57: 72 at 90,
 *     144: 72 at 162, v10
 *   WWriteN84DualBandStaticAGCDataToFlash (18): 55: 18 at 0, v0
 *   WWriteN83TripleBandAGCDataToFlash (230): 55: 14 at 0 v0, 56: 72 at 14, 57: 72 at 86,
 *     144: 72 at 158, v10
 *   WWriteN83GainDevPgcDataToFlash (451): 58: 451 at 0, v10
 *   WWriteN83RuTriBandAGCDataToFlash, WWriteN83PeHitTriBandAGCDataToFlash,
 *     WWriteXJ27SaTriBandAGCDataToFlash (14): 55: 14 at 0, v0
 *   WWriteQuadroBandAGCDataToFlash (384): 55: 24 at 0, 56: 120 at 24, 57: 120 at 144,
 *     144: 120 at 264, all v12
 *   WWriteQuadroBandAGCBlock55ToFlash (24): 55: 24 at 0, v12
 *   WWriteZJ27DualBandAGCDataToFlash, WWriteXJ27TripleBandAGCDataToFlash (206): 55: 14 at 0
 *     v0, 56: 64 at 14 v3, 57: 64 at 78 v3, 144: 64 at 142 v2
 *   WWriteXJ28QuadBandAGCDataToFlash (284): 55: 32 at 0, 56: 84 at 32, 57: 84 at 116,
 *     144: 84 at 200, all v12
 *   WWriteXJ28Block55onlyAGCDataToFlash (32): 55: 32 at 0, v12
 *   WWriteXJ37QuadBandAGCDataToFlash (278): 55: 26 at 0, 56: 84 at 26, 57: 84 at 110,
 *     144: 84 at 194, all v12 */
QVX_API int32_t QVX_CALL WWriteDualBandAGCDataToFlash(QvxHandle handle, const uint8_t *image);
/* G74 dual band: blocks 55, 56, 57, 144 from a 158-byte image (table above). */
QVX_API int32_t QVX_CALL WWriteG74DualBandAGCDataToFlash(QvxHandle handle, const uint8_t *image);
/* Same as WWriteG74DualBandAGCDataToFlash (the D27X name). */
QVX_API int32_t QVX_CALL WWriteD27XDualBandAGCDataToFlash(QvxHandle handle, const uint8_t *image);
/* G74 GainDevPgc: block 58, 451 bytes, version 0. */
QVX_API int32_t QVX_CALL WWriteG74GainDevPgcDataToFlash(QvxHandle handle, const uint8_t *image);
/* Same as WWriteG74GainDevPgcDataToFlash (the D27X name). */
QVX_API int32_t QVX_CALL WWriteD27XGainDevPgcDataToFlash(QvxHandle handle, const uint8_t *image);
/* N84 dual band: blocks 55, 56, 57, 144 from a 234-byte image (table above). */
QVX_API int32_t QVX_CALL WWriteN84DualBandAGCDataToFlash(QvxHandle handle, const uint8_t *image);
/* N84 static AGC: block 55, 18 bytes, version 0. */
QVX_API int32_t QVX_CALL WWriteN84DualBandStaticAGCDataToFlash(QvxHandle handle, const uint8_t *image);
/* N83 triple band: blocks 55, 56, 57, 144 from a 230-byte image (table above). */
QVX_API int32_t QVX_CALL WWriteN83TripleBandAGCDataToFlash(QvxHandle handle, const uint8_t *image);
/* N83 GainDevPgc: block 58, 451 bytes, version 10. */
QVX_API int32_t QVX_CALL WWriteN83GainDevPgcDataToFlash(QvxHandle handle, const uint8_t *image);
/* N83Ru triple band: block 55, 14 bytes, version 0. */
QVX_API int32_t QVX_CALL WWriteN83RuTriBandAGCDataToFlash(QvxHandle handle, const uint8_t *image);
/* Same as WWriteN83RuTriBandAGCDataToFlash (the N83Pe name). */
QVX_API int32_t QVX_CALL WWriteN83PeHitTriBandAGCDataToFlash(QvxHandle handle, const uint8_t *image);
/* Same as WWriteN83RuTriBandAGCDataToFlash (the XJ27Sa name). */
QVX_API int32_t QVX_CALL WWriteXJ27SaTriBandAGCDataToFlash(QvxHandle handle, const uint8_t *image);
/* Quad band: blocks 55, 56, 57, 144 from a 384-byte image, version 12. */
QVX_API int32_t QVX_CALL WWriteQuadroBandAGCDataToFlash(QvxHandle handle, const uint8_t *image);
/* Quad band static AGC: block 55, 24 bytes, version 12. */
QVX_API int32_t QVX_CALL WWriteQuadroBandAGCBlock55ToFlash(QvxHandle handle, const uint8_t *image);
/* ZJ27 dual band: blocks 55, 56, 57, 144 from a 206-byte image (table above). */
QVX_API int32_t QVX_CALL WWriteZJ27DualBandAGCDataToFlash(QvxHandle handle, const uint8_t *image);
/* Same as WWriteZJ27DualBandAGCDataToFlash (the XJ27 name). */
QVX_API int32_t QVX_CALL WWriteXJ27TripleBandAGCDataToFlash(QvxHandle handle, const uint8_t *image);
/* XJ28 quad band: blocks 55, 56, 57, 144 from a 284-byte image, version 12. */
QVX_API int32_t QVX_CALL WWriteXJ28QuadBandAGCDataToFlash(QvxHandle handle, const uint8_t *image);
/* XJ28 static AGC: block 55, 32 bytes, version 12. */
QVX_API int32_t QVX_CALL WWriteXJ28Block55onlyAGCDataToFlash(QvxHandle handle, const uint8_t *image);
/* XJ37 quad band: blocks 55, 56, 57, 144 from a 278-byte image, version 12. */
QVX_API int32_t QVX_CALL WWriteXJ37QuadBandAGCDataToFlash(QvxHandle handle, const uint8_t *image);

/* The built-in GainDevPgc tables, 11 rows x 41 columns of gain deviations in dB. They are
 * this library's own default values, built around the cells the front ends' designs fix
 * (row 5 columns 0-3, the four corners, each table's range); they are not the measurements of
 * any phone. No phone access, no error word.
 * Row readers (...GainDevPgcIndex): out (41 doubles) = row 0-10 and 1; another row gives 0
 * with out untouched. Value readers (...GainDevPgcValue): *out = the cell and 1; a row outside
 * 0-10 or a column outside 0-40 gives 0. R62 Smarti holds the R62 default's values. */
QVX_API int32_t QVX_CALL WReadR62GainDevPgcIndex(double *out, int32_t row);
/* Row reader of the R62 Bright table (-2.673 to 7.800 dB). */
QVX_API int32_t QVX_CALL WReadR62BrightGainDevPgcIndex(double *out, int32_t row);
/* Row reader of the R62 Smarti table (the R62 default's values). */
QVX_API int32_t QVX_CALL WReadR62SmartiGainDevPgcIndex(double *out, int32_t row);
/* Row reader of the G74 Bright table (-2.652 to 3.936 dB). */
QVX_API int32_t QVX_CALL WReadG74BrightGainDevPgcIndex(double *out, int32_t row);
/* Value reader of the G74 Bright table. */
QVX_API int32_t QVX_CALL WReadG74BrightGainDevPgcValue(double *out, int32_t row, int32_t column);
/* Row reader of the G74 Smarti table (-4.646 to 4.525 dB). */
QVX_API int32_t QVX_CALL WReadG74SmartiGainDevPgcIndex(double *out, int32_t row);
/* Value reader of the G74 Smarti table. */
QVX_API int32_t QVX_CALL WReadG74SmartiGainDevPgcValue(double *out, int32_t row, int32_t column);
/* Row reader of the D27X table (-1.93 to 3.48 dB). */
QVX_API int32_t QVX_CALL WReadD27XGainDevPgcIndex(double *out, int32_t row);
/* Value reader of the D27X table. */
QVX_API int32_t QVX_CALL WReadD27XGainDevPgcValue(double *out, int32_t row, int32_t column);
/* Row reader of the N83Ru table (-2.361 to 2.781 dB). */
QVX_API int32_t QVX_CALL WReadN83RuGainDevPgcIndex(double *out, int32_t row);
/* Value reader of the N83Ru table. */
QVX_API int32_t QVX_CALL WReadN83RuGainDevPgcValue(double *out, int32_t row, int32_t column);
/* Row reader of the XJ27 table (-2.592 to 1.583 dB). */
QVX_API int32_t QVX_CALL WReadXJ27GainDevPgcIndex(double *out, int32_t row);
/* Value reader of the XJ27 table. */
QVX_API int32_t QVX_CALL WReadXJ27GainDevPgcValue(double *out, int32_t row, int32_t column);
/* The stored form of the R62 default (Old), Bright or Smarti table relative to the cell
 * (ref_row, ref_column): for every cell, d = (T - T[ref]) x 8.0, 0.5 added away from zero,
 * truncated, its low 8 bits at image[1112 + 41 row + column] (the GainDevPgc part of a
 * dual-band image). 1; a reference outside 0-10 / 0-40 gives 0 and writes nothing. */
QVX_API int32_t QVX_CALL WCalculateR62OldGainDevPgc(uint8_t *image, int32_t ref_row, int32_t ref_column);
/* Same as WCalculateR62OldGainDevPgc with the R62 Bright table. */
QVX_API int32_t QVX_CALL WCalculateR62BrghtGainDevPgc(uint8_t *image, int32_t ref_row, int32_t ref_column);
/* Same as WCalculateR62OldGainDevPgc with the R62 Smarti table. */
QVX_API int32_t QVX_CALL WCalculateR62SmrtiGainDevPgc(uint8_t *image, int32_t ref_row, int32_t ref_column);
/* The stored table read back from EELITE block 58 (WReadEelite), each byte a signed number
 * of 1/8 dB. The mobile identifier names where its table starts: 82, 83, 84, 228 at byte 0;
 * 128 at byte 451; 130 asks WGetHardwareInfo(1) first (its failure gives 0, its pair) and
 * starts at 0 for a low byte of 2, 3 or 5, else at 451. Any other identifier:
 * (WReadGainDevPgcValue, 67) in both readers, nothing sent. Then the row (and column) is
 * checked: (WReadGainDevPgcIndex, 81) or (WReadGainDevPgcValue, 81), nothing read. Index
 * reads the row's 41 bytes into out (41 doubles), Value one byte into *out; outputs untouched
 * on failure, and a block-store failure leaves its store-error number. */
QVX_API int32_t QVX_CALL WReadGainDevPgcIndex(QvxHandle handle, int32_t mobile, double *out, int32_t row);
/* Same as WReadGainDevPgcIndex for the one cell (row, column): *out in dB. */
QVX_API int32_t QVX_CALL WReadGainDevPgcValue(QvxHandle handle, int32_t mobile, double *out, int32_t row,
                                              int32_t column);
/* Sends 0x4F (WReadPowerAsicProjectCommand); *out = byte 1 of the answer. Error pairs
 * (WReadPowerAsicProject, ...): 73 not sent, 74 no answer, 10 an answer shorter than 2 bytes;
 * out untouched on failure. */
QVX_API int32_t QVX_CALL WReadPowerAsicProject(QvxHandle handle, uint8_t *out);

/* ---- Ramp storage in EELITE ----------------------------------------------------------
 * Calibrated ramps, one EELITE block each, numbered from (band, pcl, c1, c2) by the family's
 * slot rule; beside them one key-value block per band and the N83 compensation blocks.
 * Writers send WWriteEeliteBlock(block, size, version, data) and return its result; readers
 * read the block whole (the requests of WReadEeliteBlock) and return 1 when its stored size
 * and version are a form the family takes. Block-store failures leave their store-error
 * number (GiveLastEeError) and no pair of their own.
 * Band arguments: a flag (D27X, G74, G74 Hing, R62: 0 the low band with PCL 5-19, any other
 * value the high band with PCL 0-15) or a band code (N83Ru, N83Ko, N83Pe, XJ27, GL: 1 and 7
 * with PCL 5-19, 3 and 4 with PCL 0-15). Condition indexes c1, c2 are 0-2.
 * Refusals, nothing sent: a band code without a block, a PCL outside its band's range, a
 * negative PCL or a condition index outside 0-2 give (WWriteRampToFlash, 34) in writers and
 * (WReadRampFromFlash, 34) in readers. A stored form the family does not take gives
 * (WReadRampFromFlash, 35); so does a block larger than the reader's buffer, refused before
 * any piece of it is read. A reader's buffer is written only on success, with the stored
 * size; a null buffer returns 0 before anything is sent.
 *
 * Family      band -> first block + slot rule                    written   read takes, buffer
 * D27X        0 -> 3 + D27X low; other -> 18 + D27X high          32, v1   size 32; 32 bytes
 * G74         0 -> 3 + G74 low; other -> 77 + G74 high            64, v1   64, or 32 with v1; 64
 * G74 Hing    as G74                                             32, v4   size 32; 32 bytes
 * N83Ru       1, 7 -> 3 + G74 low; 3 -> 77, 4 -> 168 + G74 high  32, v10  size 32; 32 bytes
 * N83Ko       1 -> 3, 7 -> 231 + G74 low; 3 -> 77, 4 -> 168 + G74 high
 *                                                                 32, v3   size 32; 32 bytes
 * N83Pe       1, 7 -> 3 + G74 low; 3, 4 -> 77 + G74 high          64, v1   64, or 32 with v1; 64
 * XJ27        1 -> 3, 7 -> 240 + XJ27 low; 3 -> 77, 4 -> 177 + XJ27 high
 *                                                                 64, v3   64, or 32 with v3; 64
 * GL          the block the phone names (WGetRampNumber)          64, v3   64, or 32 with v3; 64
 * R62         0 -> 77 + GSM shape slot; other -> 108 + PCN slot   64, v1   size 64
 * Slot rules (slot from PCL, c1, c2):
 *   G74 low   PCL 5-7: 9 PCL + 3 c1 + c2 - 45; 8-14: PCL + 19; 15-19: 3 PCL + c1 - 11
 *   G74 high  PCL 0-2: 9 PCL + 3 c1 + c2; 3-10: PCL + 24; 11-15: 3 PCL + c1 + 2
 *   D27X low  PCL 5: c2 0 -> 31 + c1, c2 1 -> 34, 0, 35 for c1 0, 1, 2, c2 2 -> 36 + c1;
 *             6-18: PCL - 5; 19: 39, 14, 40 for c1 0, 1, 2
 *   D27X high PCL 0: c2 0 -> 26 + c1, c2 1 -> 29, 0, 30, c2 2 -> 31 + c1; 1-14: PCL;
 *             15: 34, 15, 35 for c1 0, 1, 2
 *   XJ27 low  PCL 5, 6: 9 PCL + 3 c1 + c2 - 45; 7: 19 + 3 c1; 8-11: PCL + 19;
 *             12: 18, 31, 21 for c1 0, 1, 2; 13 and 14: 23, 33, 26; 15-19: 3 PCL + c1 - 11
 *   XJ27 high PCL 0, 1: 9 PCL + 3 c1 + c2; 2: 19 + 3 c1; 3-7: PCL + 24;
 *             8: 18, 32, 21 for c1 0, 1, 2; 9 and 10: 23, 34, 26; 11-15: 3 PCL + c1 + 2 */
/* D27X: writes 32 bytes of data, version 1 (the family table above). */
QVX_API int32_t QVX_CALL WWriteD27XIndexRampToEELite(QvxHandle handle, int32_t band, int32_t pcl,
                                                     int32_t c1, int32_t c2, const uint8_t *data);
/* D27X: reads a 32-byte block into buffer (32 bytes). */
QVX_API int32_t QVX_CALL WReadD27XIndexRampFromEELite(QvxHandle handle, int32_t band, int32_t pcl,
                                                      int32_t c1, int32_t c2, uint8_t *buffer);
/* G74: writes 64 bytes of data, version 1. */
QVX_API int32_t QVX_CALL WWriteG74IndexRampToEELite(QvxHandle handle, int32_t band, int32_t pcl,
                                                    int32_t c1, int32_t c2, const uint8_t *data);
/* G74: takes a 64-byte block, or a 32-byte one of version 1; buffer holds 64 bytes. */
QVX_API int32_t QVX_CALL WReadG74IndexRampFromEELite(QvxHandle handle, int32_t band, int32_t pcl,
                                                     int32_t c1, int32_t c2, uint8_t *buffer);
/* G74 Hing: G74's blocks, 32 bytes of data, version 4. */
QVX_API int32_t QVX_CALL WWriteG74HingIndexRampToEELite(QvxHandle handle, int32_t band, int32_t pcl,
                                                        int32_t c1, int32_t c2, const uint8_t *data);
/* G74 Hing: reads a 32-byte block into buffer (32 bytes). */
QVX_API int32_t QVX_CALL WReadG74HingIndexRampFromEELite(QvxHandle handle, int32_t band, int32_t pcl,
                                                         int32_t c1, int32_t c2, uint8_t *buffer);
/* N83Ru: writes 32 bytes of data, version 10; bands 1 and 7 share their blocks. */
QVX_API int32_t QVX_CALL WWriteN83RuIndexRampToEELite(QvxHandle handle, int32_t band, int32_t pcl,
                                                      int32_t c1, int32_t c2, const uint8_t *data);
/* N83Ru: reads a 32-byte block into buffer (32 bytes). */
QVX_API int32_t QVX_CALL WReadN83RuIndexRampFromEELite(QvxHandle handle, int32_t band, int32_t pcl,
                                                       int32_t c1, int32_t c2, uint8_t *buffer);
/* As the N83Ru pair for sar 0; any other sar is refused first, (WWriteRampToFlash, 34) or
 * (WReadRampFromFlash, 34), nothing sent. */
QVX_API int32_t QVX_CALL WWriteN83RuIndexRampToEELiteSar(QvxHandle handle, int32_t band, int32_t pcl,
                                                         int32_t c1, int32_t c2, int32_t sar,
                                                         const uint8_t *data);
/* Same as WWriteN83RuIndexRampToEELiteSar for reading into buffer (32 bytes). */
QVX_API int32_t QVX_CALL WReadN83RuIndexRampFromEELiteSar(QvxHandle handle, int32_t band, int32_t pcl,
                                                          int32_t c1, int32_t c2, int32_t sar,
                                                          uint8_t *buffer);
/* N83Ko: writes 32 bytes of data, version 3; band 7 from block 231 on. */
QVX_API int32_t QVX_CALL WWriteN83KoIndexRampToEELite(QvxHandle handle, int32_t band, int32_t pcl,
                                                      int32_t c1, int32_t c2, const uint8_t *data);
/* N83Ko: reads a 32-byte block into buffer (32 bytes). */
QVX_API int32_t QVX_CALL WReadN83KoIndexRampFromEELite(QvxHandle handle, int32_t band, int32_t pcl,
                                                       int32_t c1, int32_t c2, uint8_t *buffer);
/* N83Pe: writes 64 bytes of data, version 1; bands 1 and 7, 3 and 4 share their blocks. */
QVX_API int32_t QVX_CALL WWriteN83PeIndexRampToEELite(QvxHandle handle, int32_t band, int32_t pcl,
                                                      int32_t c1, int32_t c2, const uint8_t *data);
/* N83Pe: takes a 64-byte block, or a 32-byte one of version 1; buffer holds 64 bytes. */
QVX_API int32_t QVX_CALL WReadN83PeIndexRampFromEELite(QvxHandle handle, int32_t band, int32_t pcl,
                                                       int32_t c1, int32_t c2, uint8_t *buffer);
/* XJ27: writes 64 bytes of data, version 3; PCL 13 and 14 (9 and 10) share their blocks. */
QVX_API int32_t QVX_CALL WWriteXJ27IndexRampToEELite(QvxHandle handle, int32_t band, int32_t pcl,
                                                     int32_t c1, int32_t c2, const uint8_t *data);
/* XJ27: takes a 64-byte block, or a 32-byte one of version 3; buffer holds 64 bytes. */
QVX_API int32_t QVX_CALL WReadXJ27IndexRampFromEELite(QvxHandle handle, int32_t band, int32_t pcl,
                                                      int32_t c1, int32_t c2, uint8_t *buffer);
/* GL: after the checks (c3 must fit its byte, 0-255), WGetRampNumber(band, pcl, c1, c2, c3)
 * names the block (a 250 ms wait, the port's time-out restored). When that query fails or
 * the number is 0 the result is 0, nothing written or read, no pair of its own. */
QVX_API int32_t QVX_CALL WWriteGLIndexRampToEELite(QvxHandle handle, int32_t band, int32_t pcl,
                                                   int32_t c1, int32_t c2, int32_t c3,
                                                   const uint8_t *data);
/* Same as WWriteGLIndexRampToEELite for reading: takes a 64-byte block, or a 32-byte one
 * of version 3; buffer holds 64 bytes. */
QVX_API int32_t QVX_CALL WReadGLIndexRampFromEELite(QvxHandle handle, int32_t band, int32_t pcl,
                                                    int32_t c1, int32_t c2, int32_t c3,
                                                    uint8_t *buffer);
/* R62: the built-in shape of the slot scaled to top (WReadR62GSMRamp / WReadR62PCNRamp),
 * stored as 32 little-endian words. A scaled point above 1023 gives (WWriteRampToFlash, 53),
 * nothing written. */
QVX_API int32_t QVX_CALL WWriteR62RampToEELite(QvxHandle handle, int32_t band, int32_t pcl,
                                               int32_t c1, int32_t c2, uint16_t top);
/* The 32 points go to ramp and their largest to top; both untouched on failure. */
QVX_API int32_t QVX_CALL WReadR62RampFromEELite(QvxHandle handle, int32_t band, int32_t pcl,
                                                int32_t c1, int32_t c2, uint16_t *top,
                                                uint16_t *ramp);
/* One reader for two hardware generations, out 32 bytes. Sends 0x21 (WGetHardwareIdent) and
 * waits for its 3-byte answer (no pair of its own on failure). An identification whose low
 * byte is neither 0x80 nor 0x81 reads as WReadG74HingIndexRampFromEELite. Otherwise
 * WGetHardwareInfo(4): info 1 gives the second, info 2 the first 32 bytes of the G74 ramp
 * (WReadG74IndexRampFromEELite); any other info, or a failed query, gives 0 with no store
 * exchange. A G74 block of 32 bytes has no second half: info 1 then gives
 * (WReadRampFromFlash, 35). out is written only on success. */
QVX_API int32_t QVX_CALL WReadG74HgRuIndexRampFromEELite(QvxHandle handle, int32_t band, int32_t pcl,
                                                         int32_t c1, int32_t c2, uint8_t *out);
/* Key values: 348 bytes, version 1, one block per band; readers take size 348 only.
 * G74 (also the D27X names): band 0 -> block 1, any other -> 2. N83Ru: 1, 7 -> 1; 3 -> 2;
 * 4 -> 167. N83Ko: 1 -> 1; 3 -> 2; 4 -> 167; 7 -> 230. N83Pe: 1, 7 -> 1; 3, 4 -> 2. XJ27:
 * 1 -> 1; 3 -> 2; 4 -> 153; 7 -> 239. Other band codes: (WWriteRampToFlash, 34) or
 * (WReadRampFromFlash, 34), nothing sent. */
QVX_API int32_t QVX_CALL WWriteG74IndexKeyValuesToEELite(QvxHandle handle, int32_t band,
                                                         const uint8_t *data);
/* Reads the G74 key values of the band into buffer (348 bytes). */
QVX_API int32_t QVX_CALL WReadG74IndexKeyValuesFromEELite(QvxHandle handle, int32_t band,
                                                          uint8_t *buffer);
/* Same as WWriteG74IndexKeyValuesToEELite (the D27X name). */
QVX_API int32_t QVX_CALL WWriteD27XIndexKeyValuesToEELite(QvxHandle handle, int32_t band,
                                                          const uint8_t *data);
/* Same as WReadG74IndexKeyValuesFromEELite (the D27X name). */
QVX_API int32_t QVX_CALL WReadD27XIndexKeyValuesFromEELite(QvxHandle handle, int32_t band,
                                                           uint8_t *buffer);
/* N83Ru key values: bands 1, 7 -> block 1; 3 -> 2; 4 -> 167. */
QVX_API int32_t QVX_CALL WWriteN83RuIndexKeyValuesToEELite(QvxHandle handle, int32_t band,
                                                           const uint8_t *data);
/* Reads the N83Ru key values of the band into buffer (348 bytes). */
QVX_API int32_t QVX_CALL WReadN83RuIndexKeyValuesFromEELite(QvxHandle handle, int32_t band,
                                                            uint8_t *buffer);
/* N83Ko key values: band 1 -> block 1; 3 -> 2; 4 -> 167; 7 -> 230. */
QVX_API int32_t QVX_CALL WWriteN83KoIndexKeyValuesToEELite(QvxHandle handle, int32_t band,
                                                           const uint8_t *data);
/* Reads the N83Ko key values of the band into buffer (348 bytes). */
QVX_API int32_t QVX_CALL WReadN83KoIndexKeyValuesFromEELite(QvxHandle handle, int32_t band,
                                                            uint8_t *buffer);
/* N83Pe key values: bands 1, 7 -> block 1; 3, 4 -> 2. */
QVX_API int32_t QVX_CALL WWriteN83PeIndexKeyValuesToEELite(QvxHandle handle, int32_t band,
                                                           const uint8_t *data);
/* Reads the N83Pe key values of the band into buffer (348 bytes). */
QVX_API int32_t QVX_CALL WReadN83PeIndexKeyValuesFromEELite(QvxHandle handle, int32_t band,
                                                            uint8_t *buffer);
/* XJ27 key values: band 1 -> block 1; 3 -> 2; 4 -> 153; 7 -> 239. */
QVX_API int32_t QVX_CALL WWriteXJ27IndexKeyValuesToEELite(QvxHandle handle, int32_t band,
                                                          const uint8_t *data);
/* Reads the XJ27 key values of the band into buffer (348 bytes). */
QVX_API int32_t QVX_CALL WReadXJ27IndexKeyValuesFromEELite(QvxHandle handle, int32_t band,
                                                           uint8_t *buffer);
/* 20 bytes, version 10: band 1 -> block 221, 3 -> 222, 4 -> 223. Any other band:
 * (WWriteN83CompensationValuesToEELite, 77), nothing sent. */
QVX_API int32_t QVX_CALL WWriteN83CompensationValuesToEELite(QvxHandle handle, int32_t band,
                                                             const uint8_t *data);

/* ---- AFC, IQ offsets and IP coefficients -------------------------------------------- */

/* The AFC register: a word at dwServiceBaseAdr + 3850 (as dwServiceBaseAdr is at the call).
 * WSetAFC asks WGetGoldVersion, then writes with WPokeWord value | 0x8000 on Gold versions
 * 1-12, value & 0x3FF on any other, and returns WPokeWord's result (its pairs). No Gold
 * version: (WSetAFC, 41), nothing written. */
QVX_API int32_t QVX_CALL WSetAFC(QvxHandle handle, uint16_t value);
/* Reads the register with WPeekWord: value = word & 0x7FFF on Gold versions 1-12, word & 0x3FF
 * on any other. (WReadAFC, 41) without a Gold version, (WReadAFC, 33) when the read fails;
 * value untouched on failure. */
QVX_API int32_t QVX_CALL WReadAFC(QvxHandle handle, uint16_t *value);
/* The level-1 form: sends 0x77, 0x00, value (WSetAfcNewCommand) and takes a 2-byte answer
 * whose byte 1 is 0. Error pairs (WSetAFC, ...): 73 not sent, 74 no answer, 75 another
 * length, 80 byte 1 not 0 (the phone refused the value). */
QVX_API int32_t QVX_CALL WSetAfcNew(QvxHandle handle, uint16_t value);
/* Sends 0x77, 0x02 (WReadAfcNewCommand); value = bytes 1-2 of the 3-byte answer. Pairs as
 * WSetAfcNew (73, 74, 75); value untouched on failure. */
QVX_API int32_t QVX_CALL WReadAfcNew(QvxHandle handle, uint16_t *value);

/* IQ offsets and amplitudes in EELITE block 65, changed in place with WWriteEelite and read
 * with WReadEelite (their store-error numbers, no pair of their own). The first piece holds
 * offset1, offset2, ampl1, ampl2 as little-endian words (an amplitude's high byte 0, read
 * back from the low byte); the second the remaining offsets:
 *   generic        bytes 26-33 first piece, 44-47 offset3, offset4
 *   D27X           bytes 0-7 first piece only
 *   G74, XJ37      bytes 0-7 first piece, 10-13 offset3, offset4
 *   N83            bytes 0-7 first piece, 10-17 offset3 to offset6
 * Writers stop at the first piece that fails and return 1 when the last WWriteEelite stored
 * its bytes, else 0; the D27X writer returns WWriteEelite's result cut to 16 bits (8 when
 * stored). Readers return 1 when every piece was read; a failed first piece ends the call
 * with nothing written, a failed second one leaves the first piece's outputs set. A null
 * output pointer fails before anything is sent. */
QVX_API int32_t QVX_CALL WWriteIQOffsetAmplToEELite(QvxHandle handle, uint16_t offset1, uint16_t offset2,
                                                    uint16_t offset3, uint16_t offset4, uint8_t ampl1,
                                                    uint8_t ampl2);
/* Reads the generic layout back (bytes 26-33, then 44-47). */
QVX_API int32_t QVX_CALL WReadIQOffsetAmplFromEELite(QvxHandle handle, uint16_t *offset1, uint16_t *offset2,
                                                     uint16_t *offset3, uint16_t *offset4, uint8_t *ampl1,
                                                     uint8_t *ampl2);
/* D27X layout, bytes 0-7 only; the result is WWriteEelite's cut to 16 bits. */
QVX_API int32_t QVX_CALL WWriteD27XIQOffsetAmplToEELite(QvxHandle handle, uint16_t offset1, uint16_t offset2,
                                                        uint8_t ampl1, uint8_t ampl2);
/* Reads the D27X layout back (bytes 0-7). */
QVX_API int32_t QVX_CALL WReadD27XIQOffsetAmplFromEELite(QvxHandle handle, uint16_t *offset1,
                                                         uint16_t *offset2, uint8_t *ampl1, uint8_t *ampl2);
/* G74 layout: bytes 0-7, then offset3 and offset4 at bytes 10-13. */
QVX_API int32_t QVX_CALL WWriteG74IQOffsetAmplToEELite(QvxHandle handle, uint16_t offset1, uint16_t offset2,
                                                       uint16_t offset3, uint16_t offset4, uint8_t ampl1,
                                                       uint8_t ampl2);
/* Reads the G74 layout back (bytes 0-7, then 10-13). */
QVX_API int32_t QVX_CALL WReadG74IQOffsetAmplFromEELite(QvxHandle handle, uint16_t *offset1, uint16_t *offset2,
                                                        uint16_t *offset3, uint16_t *offset4, uint8_t *ampl1,
                                                        uint8_t *ampl2);
/* Same as WWriteG74IQOffsetAmplToEELite (the XJ37 name). */
QVX_API int32_t QVX_CALL WWriteXJ37IQOffsetAmplToEELite(QvxHandle handle, uint16_t offset1, uint16_t offset2,
                                                        uint16_t offset3, uint16_t offset4, uint8_t ampl1,
                                                        uint8_t ampl2);
/* Same as WReadG74IQOffsetAmplFromEELite (the XJ37 name). */
QVX_API int32_t QVX_CALL WReadXJ37IQOffsetAmplFromEELite(QvxHandle handle, uint16_t *offset1,
                                                         uint16_t *offset2, uint16_t *offset3,
                                                         uint16_t *offset4, uint8_t *ampl1, uint8_t *ampl2);
/* N83 layout: bytes 0-7, then offset3 to offset6 at bytes 10-17. */
QVX_API int32_t QVX_CALL WWriteN83IQOffsetAmplToEELite(QvxHandle handle, uint16_t offset1, uint16_t offset2,
                                                       uint16_t offset3, uint16_t offset4, uint16_t offset5,
                                                       uint16_t offset6, uint8_t ampl1, uint8_t ampl2);
/* Reads the N83 layout back (bytes 0-7, then 10-17). */
QVX_API int32_t QVX_CALL WReadN83IQOffsetAmplFromEELite(QvxHandle handle, uint16_t *offset1, uint16_t *offset2,
                                                        uint16_t *offset3, uint16_t *offset4, uint16_t *offset5,
                                                        uint16_t *offset6, uint8_t *ampl1, uint8_t *ampl2);

/* IP coefficients travel as ipByte(c): c from 0 to 127 as it is, a negative c (byte 128-255)
 * as 383 - byte, so -1 -> 0x80 and -128 -> 0xFF.
 * To the running phone: 0x91, 0x01 and ipByte of each coefficient, then the answer echoing
 * 0x91. (WSETCELINEIP2, 73) not sent, (WSETCELINEIP2, 74) no answer; an answer of another
 * length than the request's (6, XJ3x 10) gives 0 with no pair. The echoed coefficients are
 * not handed back. */
QVX_API int32_t QVX_CALL WSetIPCoefficientsConexant(QvxHandle handle, int8_t c1, int8_t c2, int8_t c3,
                                                    int8_t c4);
/* Same as WSetIPCoefficientsConexant with eight coefficients: a 10-byte request and answer. */
QVX_API int32_t QVX_CALL WSetIPCoefficientsXJ3x(QvxHandle handle, int8_t c1, int8_t c2, int8_t c3, int8_t c4,
                                                int8_t c5, int8_t c6, int8_t c7, int8_t c8);
/* The oscillator capacitor: 0x92, 0x01 and the value's low five bits reversed (bit 0 <-> 4,
 * 1 <-> 3; higher bits dropped). (WSETCELINECAPA, 73) not sent, (WSETCELINECAPA, 74) no
 * answer; an answer other than 3 bytes gives 0 with no pair. Two names, one function. */
QVX_API int32_t QVX_CALL WSetConexantVCXOCapA(QvxHandle handle, uint8_t value);
/* Same as WSetConexantVCXOCapA (its second name). */
QVX_API int32_t QVX_CALL WSetIPCorrectionConexant(QvxHandle handle, uint8_t value);
/* Bytes 0-3 of EELITE block 154 changed in place (WWriteEelite) to ipByte of c1 to c4;
 * 1 when they were stored. */
QVX_API int32_t QVX_CALL WWriteIPCoefficientsConexantToEELite(QvxHandle handle, int8_t c1, int8_t c2,
                                                              int8_t c3, int8_t c4);
/* Block 154 written whole (WWriteEeliteBlock): 8 bytes, version 2, ipByte of c1 to c8. */
QVX_API int32_t QVX_CALL WWriteIPCoefficientsXJ3xToEELite(QvxHandle handle, int8_t c1, int8_t c2, int8_t c3,
                                                          int8_t c4, int8_t c5, int8_t c6, int8_t c7,
                                                          int8_t c8);

QVX_EXTERN_C_END

#endif

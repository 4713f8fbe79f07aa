/* qvx: Camera, FM radio, USB and call tests. Include qvx.h rather than this file. */
#ifndef QVX_PERIPHERALS_H
#define QVX_PERIPHERALS_H

#include "qvx_defs.h"
#include "transport.h"

QVX_EXTERN_C_BEGIN

/* ---- Camera ---------------------------------------------------------------------------
 * Requests are 0x85, service, ... in type-0x05 frames; answers are awaited as 0x85 within
 * the port's time-out. No function stores an error pair of its own: a failed write or a
 * missing answer leaves the frame layer's word, a wrong answer is a plain 0, and outputs
 * stay unchanged on failure. Camera types 194 and 195 are the first generation (chunked
 * reads, no status or parameter service); every other type is the second. */

/* Service 1: the answer of exactly 6 bytes, echoing 1, gives *result = bytes 2-5. */
QVX_API int32_t QVX_CALL WCameraTest(QvxHandle handle, uint32_t *result);
/* Service 3, mode (4 bytes), under a 10000 ms time-out set once the request is out (the
 * port's own put back): the answer of exactly 6 bytes, echoing 3, gives *size, the size of
 * the picture now held by the phone. */
QVX_API int32_t QVX_CALL WCameraTakePicture(QvxHandle handle, uint32_t mode, uint32_t *size);
/* First generation: under a 1000 ms time-out (the port's own put back on every exit),
 * size / 5120 + 1 chunk requests 0x85, 0x04, 0x00, 0x14, each followed by frames of any
 * type whose data bytes are appended until 5120 more bytes or `size` bytes in all arrived.
 * 1 when exactly size bytes arrived; 0 when a request was not sent, a read failed, or a
 * frame would have gone past size bytes (nothing is stored past buffer[size - 1]). */
QVX_API int32_t QVX_CALL WCameraGetPicture(QvxHandle handle, uint32_t size, uint8_t *buffer);
/* WCameraTakePicture; returns 1 whatever it returned: a failed take leaves *size 0. */
QVX_API int32_t QVX_CALL WCameraTakePictureGeneric(QvxHandle handle, uint32_t camera_type,
                                                   uint32_t mode, uint32_t *size);
/* Types 194 and 195: WCameraGetPicture. Others: 0x85, 0x04; the answer 0x85, 0x04, count (2
 * bytes), then count 0x85 frames whose bytes after the first are appended. 1 when all count
 * frames came (count 0 reads nothing more); 0 for an answer that is not 0x04 with its
 * count, a missing frame, or a picture larger than `size`, the capacity of buffer. */
QVX_API int32_t QVX_CALL WCameraGetPictureGeneric(QvxHandle handle, uint32_t camera_type,
                                                  uint32_t size, uint8_t *buffer);
/* Types 194 and 195: *status 3, 1, nothing sent. Others: service 5; the answer of exactly 7
 * bytes gives *status = byte 2 and *value = bytes 3-4. */
QVX_API int32_t QVX_CALL WCameraGetStatusGeneric(QvxHandle handle, uint32_t camera_type,
                                                 uint32_t *status, uint16_t *value);
/* Types 194 and 195: 1, nothing sent. Others: service 6 with the low byte of each
 * parameter; 1 when any 0x85 answer came. */
QVX_API int32_t QVX_CALL WCameraSetParametersGeneric(QvxHandle handle, uint32_t camera_type,
                                                     uint32_t p1, uint32_t p2, uint32_t p3,
                                                     uint32_t p4, uint32_t p5);
/* Service 7, selector: the answer of exactly 7 bytes gives *value = bytes 3-6. The camera
 * type is not used. */
QVX_API int32_t QVX_CALL WGetCameraInfo(QvxHandle handle, uint32_t camera_type, uint8_t selector,
                                        uint32_t *value);

/* ---- Call tests ---------------------------------------------------------------------------
 * The phone's own AT interpreter dials; commands go out with WRemoteControl and each answer
 * line is one type-0x06 frame, awaited with WComReceive(handle, 0x06, any first byte) within
 * the port's time-out. A frame's text is its data from byte 0 (the 0xF0 included), cut after
 * its length and at most 31 bytes. No error word of their own but the dial text's: a number
 * of more than 26 characters is refused with (WComWrite, 49), a null number with
 * (WComWrite, 68), and nothing is sent for it. They look only at whether an answer came, not
 * at what it says. */

/* Bytes of the buffer of WStartCall_Bln_Return answer; WStartMoni_Bln_Return pinText. */
#define QVX_CALL_ANSWER_SIZE 33
/* Bytes of the buffer of WStartMoni_Bln_Return monitorText: 10 frames of 31 and a zero. */
#define QVX_MONITOR_TEXT_SIZE 311

/* Sends "ATD" + number + ";\r" and waits for one answer frame: 1 when it came. */
QVX_API int32_t QVX_CALL WStartCall(QvxHandle handle, const char *number);
/* Sends "at^sm20=0\r" and waits for one answer (neither checked), then dials as WStartCall
 * (the first command goes out whatever the number). */
QVX_API int32_t QVX_CALL WStartCall_Bln(QvxHandle handle, const char *number);
/* As WStartCall_Bln; when the dial's answer came, its n data bytes from byte 0 and a zero go
 * to answer (QVX_CALL_ANSWER_SIZE), length = n and the result is 1; otherwise length = 0. */
QVX_API int32_t QVX_CALL WStartCall_Bln_Return(QvxHandle handle, const char *number, uint8_t *length,
                                               char *answer);
/* The cell-monitor report and the SIM PIN state. monitorText, pinText empty and both lengths 0
 * first. Sends "at^moni\r", then up to 10 waits for a frame: each text is appended to
 * monitorText (QVX_MONITOR_TEXT_SIZE) and its length n added to monitorLength (which stays at
 * 255 rather than wrap); the report ends with a text holding "OK"; each wait that does not end
 * it is followed by 50 ms of sleep. Without "OK" the result is 0 and "at+cpin?\r" is not sent.
 * Then "at+cpin?\r" and up to 50 waits, 100 ms of sleep after each that brings nothing: a
 * frame replaces pinText (QVX_CALL_ANSWER_SIZE) and sets pinLength = n; a text holding "ERROR"
 * ends with result 1 (the refusal is handed out); one holding "+CPIN" must be followed by one
 * more frame holding "OK" from its data byte 1 (result 1, else 0). 50 waits without either: 0. */
QVX_API int32_t QVX_CALL WStartMoni_Bln_Return(QvxHandle handle, uint8_t *monitorLength, uint8_t *pinLength,
                                               char *monitorText, char *pinText);

/* ---- FM radio and USB tests -------------------------------------------------------------
 * FM radio requests are type-0x05 frames 0x86, service, ...; once a request is written the
 * port's time-out is set to 1000 ms for the answer (type 0x05, 0x86) and put back to what
 * it was, whatever the outcome. A null out-pointer is refused before anything is sent. */

/* Service 1, the radio's self-test: sends 86 01; the answer must be exactly 6 data bytes,
 * 86 01 and the result (4 bytes, little-endian), stored in result. 1 on success; 0 when the
 * write failed, no answer came or it has another length or service, result unchanged. No
 * error pair of its own (a null result: (WComWrite, 68)). */
QVX_API int32_t QVX_CALL WFMRadioTest(QvxHandle handle, uint32_t *result);
/* Tunes the radio to band 0 (88.0 MHz), 1 (97.8 MHz) or 2 (106.2 MHz): sends 86 04 w1-w5,
 * w1 w2 = the band's PLL word high byte first (flag 0: oscillator below, 10715, 11911,
 * 12936; any other flag: above, 10770, 11966, 12991), w3 = ((flag OR 4) x 16) mod 256,
 * w4 = 0x10, w5 = 0; (0, 0) sends 86 04 29 DB 40 10 00. 1 when the answer is exactly 6 data
 * bytes, 86 04 and a status word 0 in bytes 2-3. Pairs under 77 (WFMRadioWriteReg): band
 * out of range 70, nothing sent; not written 73; no answer, another length or service, or
 * a non-zero status 74. */
QVX_API int32_t QVX_CALL WFMRadioWriteReg(QvxHandle handle, int32_t band, uint32_t flag);
/* Reads the tuning back: sends 86 03; the answer must be exactly 7 data bytes, 86 03 r1-r5.
 * The PLL word ((r1 x 256) + r2) AND 0x3FFF names band and flag in the table above; level =
 * r4 >> 4 (0 to 15). 1 with all three stored. Pairs under 78 (WFMRadioReadReg): not
 * written 73; no answer, another length or service 74; a word not in the table 75; outputs
 * unchanged on every failure (a null output: 68, nothing sent). */
QVX_API int32_t QVX_CALL WFMRadioReadReg(QvxHandle handle, uint32_t *band, uint32_t *flag,
                                         uint8_t *level);
/* Sends 87 01 and waits for the 0x87 answer within the port's own time-out; it must carry
 * exactly 4 data bytes, result = bytes 2-3 little-endian. 1 on success; 0 otherwise with
 * result unchanged and no error pair of its own (a null result: (WComWrite, 68)). */
QVX_API int32_t QVX_CALL WUSBTest(QvxHandle handle, uint32_t *result);

QVX_EXTERN_C_END

#endif

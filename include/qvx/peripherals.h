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

QVX_EXTERN_C_END

#endif

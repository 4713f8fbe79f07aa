/* qvx: errors, library identity, serial ports, frames and raw bytes, the trace and line
 * speeds. Include qvx.h rather than this file. */
#ifndef QVX_TRANSPORT_H
#define QVX_TRANSPORT_H

#include "qvx_defs.h"

QVX_EXTERN_C_BEGIN

/* A port handle as WComOpen returns it; QVX_INVALID_HANDLE (-1) means the open failed. */
typedef uint32_t QvxHandle;
#define QVX_INVALID_HANDLE ((QvxHandle)0xFFFFFFFFu)

/* One row of the supported-mobiles table; the table ends with identifier 0 and text "". */
typedef struct QvxSupportedMobile {
    uint32_t identifier;
    const char *text;
} QvxSupportedMobile;

/* ---- Errors and library identity ------------------------------------------------------
 * The last-error word is (function identifier << 16) | error number. It is written only
 * when a call fails and is never cleared. The text functions copy into a caller's buffer
 * of QVX_TEXT_SIZE (80) bytes, zero-filled after the text, and return the buffer. */
QVX_API uint32_t QVX_CALL WComGetLastError(void);
QVX_API char *QVX_CALL WComGetErrorString(uint32_t error_word, char *buffer);
QVX_API char *QVX_CALL WComGetErrorFunction(uint32_t error_word, char *buffer);
/* Shows the last error to the user (a message box on Windows, standard error elsewhere);
 * returns the button pressed, or 0 when no box was shown. */
QVX_API int32_t QVX_CALL WComPrintLastError(void *owner_window);
QVX_API char *QVX_CALL WLibraryVersion(char *buffer);
QVX_API char *QVX_CALL WLibraryCopyright(char *buffer);
QVX_API char *QVX_CALL WLibraryCompileDate(char *buffer);
QVX_API char *QVX_CALL WLibraryCompileTime(char *buffer);
QVX_API const QvxSupportedMobile *QVX_CALL WGetSupportedMobiles(void);

/* ---- Serial ports ---------------------------------------------------------------------
 * Port index n (0-9) is "COM<n+1>". Parity codes: 0 none, 1 odd, 2 even, 3 mark, 4 space. */
QVX_API QvxHandle QVX_CALL WComOpen(int32_t port_index, uint32_t baud_rate);
QVX_API int32_t QVX_CALL WComClose(QvxHandle handle);
QVX_API int32_t QVX_CALL WComCloseForUsbSeriBox(QvxHandle handle);
QVX_API int32_t QVX_CALL WComConfigure(QvxHandle handle, uint32_t baud_rate);
QVX_API int32_t QVX_CALL WComParity(QvxHandle handle, uint8_t parity);
QVX_API int32_t QVX_CALL WGetComConfiguration(QvxHandle handle, uint32_t *baud_rate);
QVX_API int32_t QVX_CALL WComGetTimeOut(QvxHandle handle, uint32_t *milliseconds);
QVX_API int32_t QVX_CALL WComSetTimeOut(QvxHandle handle, uint32_t milliseconds);
/* DTR is the phone's ignition line. These set no error word. */
QVX_API int32_t QVX_CALL WSetIgnition(QvxHandle handle);
QVX_API int32_t QVX_CALL WResetIgnition(QvxHandle handle);
QVX_API int32_t QVX_CALL WControlIgnition(QvxHandle handle, int32_t lower);

/* ---- Frames and raw bytes -------------------------------------------------------------
 * A frame is type, length n (0-32), type XOR n, then n data bytes. Buffers that receive
 * frame data must hold QVX_FRAME_DATA_SIZE (32) bytes. */
QVX_API int32_t QVX_CALL WComWrite(QvxHandle handle, uint8_t type, uint8_t length,
                                   const uint8_t *data);
QVX_API int32_t QVX_CALL WComRead(QvxHandle handle, uint8_t *type, uint8_t *length,
                                  uint8_t *data);
/* Waits, within the port's time-out counted in 50 ms attempts, for a frame of the wanted
 * type whose first data byte is the wanted one (0 for either means any). */
QVX_API int32_t QVX_CALL WComReceive(QvxHandle handle, uint8_t wanted_type, uint8_t wanted_first,
                                     uint8_t *type, uint8_t *length, uint8_t *data);
QVX_API int32_t QVX_CALL WComPut(QvxHandle handle, uint8_t byte);
QVX_API int32_t QVX_CALL WComGet(QvxHandle handle, uint8_t *byte);
QVX_API int32_t QVX_CALL WComGetWithTimeOut(QvxHandle handle, uint8_t *byte,
                                            uint32_t milliseconds);
QVX_API int32_t QVX_CALL WComSendString(QvxHandle handle, uint8_t count, const uint8_t *bytes);
/* Reads a reply until the line goes quiet, at most size - 1 bytes, then a terminating zero.
 * A size of 0 writes nothing. */
QVX_API int32_t QVX_CALL WComGetString(QvxHandle handle, uint8_t size, char *buffer);
QVX_API int32_t QVX_CALL WComGetData(QvxHandle handle, uint32_t count, uint8_t *buffer,
                                     uint32_t *received);
QVX_API uint16_t QVX_CALL WGetWord(const uint8_t *bytes);
QVX_API uint32_t QVX_CALL WGetLong(const uint8_t *bytes);

/* ---- Communication trace -------------------------------------------------------------- */
QVX_API int32_t QVX_CALL WComStartDebugging(QvxHandle handle, const char *file_name);
QVX_API int32_t QVX_CALL WComSopDebugging(QvxHandle handle);
QVX_API int32_t QVX_CALL WComStopDebugging(QvxHandle handle);

/* ---- Serial-card configuration and line speeds ---------------------------------------- */
QVX_API int32_t QVX_CALL WMobileComConfigure(QvxHandle handle, uint32_t old_speed,
                                             uint32_t new_speed);
QVX_API int32_t QVX_CALL WConfigureRequest(QvxHandle handle, uint32_t speed);
QVX_API int32_t QVX_CALL WTestCRC(int32_t length, uint8_t *data);
QVX_API int32_t QVX_CALL WGetBaudRate(const char *text, uint32_t *speed);
QVX_API int32_t QVX_CALL WComWriteRegistry(int32_t port_index, uint32_t speed);
QVX_API int32_t QVX_CALL WComWriteRegistryEx(int32_t port_index, uint32_t speed,
                                             uint32_t card_type);
QVX_API int32_t QVX_CALL WComReadRegistry(int32_t *port_index, uint32_t *speed);
QVX_API int32_t QVX_CALL WComReadRegistryEx(int32_t *port_index, uint32_t *speed,
                                            uint32_t *card_type);

QVX_EXTERN_C_END

#endif

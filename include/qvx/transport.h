/* qvx: errors, library identity, serial ports, frames and raw bytes, the trace and line
 * speeds. Include qvx.h rather than this file. */
#ifndef QVX_TRANSPORT_H
#define QVX_TRANSPORT_H

#include "qvx_defs.h"

QVX_EXTERN_C_BEGIN

/* A port handle as WComOpen returns it; QVX_INVALID_HANDLE (-1) means the open failed. */
typedef uint32_t QvxHandle;
/* The handle WComOpen returns when the port could not be opened. */
#define QVX_INVALID_HANDLE ((QvxHandle)0xFFFFFFFFu)

/* One row of the supported-mobiles table; the table ends with identifier 0 and text "". */
typedef struct QvxSupportedMobile {
    /* The hardware identifier the phone reports. */
    uint32_t identifier;
    /* The product name, processor and radio chip, for example "R62 - EGold+, Smarti". */
    const char *text;
} QvxSupportedMobile;

/* ---- Errors and library identity ------------------------------------------------------
 * The last-error word is (function identifier << 16) | error number. It is written only
 * when a call fails and is never cleared. The text functions copy into a caller's buffer
 * of QVX_TEXT_SIZE (80) bytes, zero-filled after the text, and return the buffer. */

/* Reads the last-error word; touches nothing on the line.
 * Returns the word: 0 until the first failure, afterwards the pair of the latest one.
 * Errors: none (it never changes the word). */
QVX_API uint32_t QVX_CALL WComGetLastError(void);
/* Copies the text of the error number in the low 16 bits of error_word into buffer.
 * A number without a text gives "Unknown error number".
 * Returns buffer (NULL when buffer is NULL, nothing written). Errors: none. */
QVX_API char *QVX_CALL WComGetErrorString(uint32_t error_word, char *buffer);
/* Copies the name of the function identifier in the high 16 bits of error_word into
 * buffer. Identifier 81 gives "WGetHT09Keypad", an unknown one "Unknown function
 * identifier". Returns buffer (NULL when buffer is NULL, nothing written). Errors: none. */
QVX_API char *QVX_CALL WComGetErrorFunction(uint32_t error_word, char *buffer);
/* Shows the last error to the user: on Windows a modal box owned by owner_window (text:
 * the error's text, caption: the function's name, OK button, stop icon); elsewhere one line
 * "name: text" on standard error. Returns the button pressed, or 0 when no box was shown.
 * Errors: none. */
QVX_API int32_t QVX_CALL WComPrintLastError(void *owner_window);
/* Copies the version text "QVX 95 Library V4.72 EGold" into buffer.
 * Returns buffer (NULL when buffer is NULL). Errors: none. */
QVX_API char *QVX_CALL WLibraryVersion(char *buffer);
/* Copies the library's one-line copyright notice into buffer.
 * Returns buffer (NULL when buffer is NULL). Errors: none. */
QVX_API char *QVX_CALL WLibraryCopyright(char *buffer);
/* Copies the build date, as "Mar  1 2004", into buffer.
 * Returns buffer (NULL when buffer is NULL). Errors: none. */
QVX_API char *QVX_CALL WLibraryCompileDate(char *buffer);
/* Copies the build time, as "14:27:21", into buffer.
 * Returns buffer (NULL when buffer is NULL). Errors: none. */
QVX_API char *QVX_CALL WLibraryCompileTime(char *buffer);
/* The table of the phones the library knows by hardware identifier.
 * Returns its first row; the table is the library's and ends with identifier 0.
 * Errors: none. */
QVX_API const QvxSupportedMobile *QVX_CALL WGetSupportedMobiles(void);

/* ---- Serial ports ---------------------------------------------------------------------
 * Port index n (0-9) is "COM<n+1>". Parity codes: 0 none, 1 odd, 2 even, 3 mark, 4 space. */

/* Opens port COM<port_index+1> exclusively at baud_rate, 8 data bits, no parity, one stop
 * bit, no flow control, DTR low; sets the port time-out to 250 ms, raises RTS, waits 100 ms.
 * Returns the handle, or QVX_INVALID_HANDLE; a failure after the device opened closes it.
 * Errors: (WComOpen, 1) index outside 0-9 or open failed, (WComOpen, 54) index already
 * open, (WComOpen, 4) settings refused, (WComOpen, 5) time-out refused, (WComOpen, 15) RTS. */
QVX_API QvxHandle QVX_CALL WComOpen(int32_t port_index, uint32_t baud_rate);
/* Closes the port and frees its slot; a trace still attached is closed with it.
 * Returns 1, or 0 with the port left open.
 * Errors: (WComClose, 55) unknown handle, (WComClose, 56) close failed. */
QVX_API int32_t QVX_CALL WComClose(QvxHandle handle);
/* Signs off the USB serial box, then closes as WComClose: sets 75 baud, sends one 0x00 byte,
 * waits 10 ms, lowers RTS, waits 10 ms (none of these steps is checked).
 * Returns WComClose's result. Errors: (WComClose, 55) unknown handle (nothing sent), then
 * those of WComClose; a failing sign-off step may leave its own pair. */
QVX_API int32_t QVX_CALL WComCloseForUsbSeriBox(QvxHandle handle);
/* Sets the port's baud rate (parity and the rest as they were), raises RTS, waits 102 ms.
 * Returns 1, or 0 (the slot then holds the new rate though the port may not).
 * Errors: (WComConfigure, 55) unknown handle, (WComConfigure, 4) refused,
 * (WComConfigure, 15) RTS. */
QVX_API int32_t QVX_CALL WComConfigure(QvxHandle handle, uint32_t baud_rate);
/* Sets the port's parity code (0-4, see above), raises RTS, waits 10 ms.
 * Returns 1, or 0. Errors: (WComParity, 55) unknown handle, (WComParity, 4) refused,
 * (WComParity, 15) RTS. */
QVX_API int32_t QVX_CALL WComParity(QvxHandle handle, uint8_t parity);
/* Asks the operating system (not the slot table) for the port's current baud rate.
 * Returns 1 with *baud_rate set (baud_rate may be NULL); 0 leaves *baud_rate unchanged.
 * Errors: (WGetComConfiguration, 44) when the rate cannot be read. */
QVX_API int32_t QVX_CALL WGetComConfiguration(QvxHandle handle, uint32_t *baud_rate);
/* The port's time-out in milliseconds as last set (250 after WComOpen); asks no device.
 * Returns 1 with *milliseconds set (may be NULL); 0 leaves it unchanged.
 * Errors: (WComGetTimeOut, 55) unknown handle. */
QVX_API int32_t QVX_CALL WComGetTimeOut(QvxHandle handle, uint32_t *milliseconds);
/* Sets the total time-out of every later read and write on the port: a read returns after
 * at most this long with what has arrived. Returns 1, or 0.
 * Errors: (WComSetTimeOut, 55) unknown handle, (WComSetTimeOut, 5) refused. */
QVX_API int32_t QVX_CALL WComSetTimeOut(QvxHandle handle, uint32_t milliseconds);
/* DTR is the phone's ignition line. Raises DTR (ignition on).
 * Returns 1 when the operating system did it, else 0. Errors: none. */
QVX_API int32_t QVX_CALL WSetIgnition(QvxHandle handle);
/* Lowers DTR (ignition off).
 * Returns 1 when the operating system did it, else 0. Errors: none. */
QVX_API int32_t QVX_CALL WResetIgnition(QvxHandle handle);
/* WResetIgnition when lower is non-zero, WSetIgnition when it is zero.
 * Returns that function's result. Errors: none. */
QVX_API int32_t QVX_CALL WControlIgnition(QvxHandle handle, int32_t lower);

/* ---- Frames and raw bytes -------------------------------------------------------------
 * A frame is type, length n (0-32), type XOR n, then n data bytes. Buffers that receive
 * frame data must hold QVX_FRAME_DATA_SIZE (32) bytes. */

/* Sends one frame in a single write: type, length, type XOR length, the length data bytes.
 * Returns 1 when written, else 0 with nothing sent for the refusals.
 * Errors: (WComWrite, 49) length above 32, (WComWrite, 68) data NULL with a length,
 * (WComWrite, 6) the write failed. */
QVX_API int32_t QVX_CALL WComWrite(QvxHandle handle, uint8_t type, uint8_t length,
                                   const uint8_t *data);
/* Reads one frame within the port's time-out; on a bad check byte it slides byte by byte
 * (up to 100 bytes) to the next valid header. Returns 1 with *type, *length and data filled
 * (each may be NULL); on failure data is untouched, *type and *length are set once a
 * header with a length of 1-32 came. Errors: (WComRead, 8) no header, (WComRead, 11) bad
 * check byte (kept even when the slide succeeds), (WComRead, 9) length 0, (WComRead, 49)
 * length above 32, (WComRead, 10) fewer data bytes than announced. */
QVX_API int32_t QVX_CALL WComRead(QvxHandle handle, uint8_t *type, uint8_t *length,
                                  uint8_t *data);
/* Waits, within the port's time-out counted in 50 ms attempts, for a frame of the wanted
 * type whose first data byte is the wanted one (0 for either means any). It reads with
 * WComRead under a 50 ms time-out, drops unwanted frames and restores the port's time-out.
 * Returns 1 with the frame copied out (each output may be NULL); 0 leaves them untouched.
 * Errors: none of its own: the last WComRead's pair stays, normally (WComRead, 8); an
 * unknown handle fails at once with (WComGetTimeOut, 55). */
QVX_API int32_t QVX_CALL WComReceive(QvxHandle handle, uint8_t wanted_type, uint8_t wanted_first,
                                     uint8_t *type, uint8_t *length, uint8_t *data);
/* Sends one byte, unframed. Returns 1, or 0.
 * Errors: (WComPut, 6) the write failed. */
QVX_API int32_t QVX_CALL WComPut(QvxHandle handle, uint8_t byte);
/* Reads one byte within the port's time-out.
 * Returns 1 with *byte set (may be NULL); 0 leaves it unchanged.
 * Errors: (WComGet, 17) no byte came or the read failed. */
QVX_API int32_t QVX_CALL WComGet(QvxHandle handle, uint8_t *byte);
/* WComGet under a time-out of milliseconds, the port's own restored afterwards.
 * Returns 1 only when the byte came and the restore worked; 0 otherwise.
 * Errors: (WComGetTimeOut, 55) unknown handle, (WComSetTimeOut, 5), (WComGet, 17). */
QVX_API int32_t QVX_CALL WComGetWithTimeOut(QvxHandle handle, uint8_t *byte,
                                            uint32_t milliseconds);
/* Sends count bytes unframed in one write. Returns 1, or 0.
 * Errors: (WComWrite, 68) bytes NULL with a count (nothing sent), (WComWrite, 6) the write
 * failed. */
QVX_API int32_t QVX_CALL WComSendString(QvxHandle handle, uint8_t count, const uint8_t *bytes);
/* Reads a reply until the line goes quiet, at most size - 1 bytes, then a terminating zero.
 * A size of 0 writes nothing. Reads byte by byte with WComGet, within the port's time-out.
 * Returns 1 when at least one byte came and the line then went quiet; 0 when none came or
 * the buffer filled (the reply may go on); 0 for size 0 or a NULL buffer.
 * Errors: each quiet end leaves (WComGet, 17), a result of 1 included. */
QVX_API int32_t QVX_CALL WComGetString(QvxHandle handle, uint8_t size, char *buffer);
/* One read of up to count bytes within the port's time-out; the bytes are not traced.
 * Returns 1 when at least one byte came; *received (may be NULL) always gets the count.
 * Errors: (WComGet, 68) buffer NULL with a count, (WComGet, 17) nothing came. */
QVX_API int32_t QVX_CALL WComGetData(QvxHandle handle, uint32_t count, uint8_t *buffer,
                                     uint32_t *received);
/* Returns bytes[0] + 256 * bytes[1]; 0 for NULL. Errors: none. */
QVX_API uint16_t QVX_CALL WGetWord(const uint8_t *bytes);
/* Returns the little-endian 32-bit value of bytes[0..3]; 0 for NULL. Errors: none. */
QVX_API uint32_t QVX_CALL WGetLong(const uint8_t *bytes);

/* ---- Communication trace -------------------------------------------------------------- */

/* Attaches a new trace file (created, replacing any file of that name) to the port; every
 * frame and raw byte run on the port then becomes one line in it. Returns 1, or 0 with the
 * port still usable. Errors: (WComClose, 55) unknown handle, (WComOpen, 54) a trace is
 * already attached (it is kept), (WComOpen, 1) the file cannot be created or name is NULL. */
QVX_API int32_t QVX_CALL WComStartDebugging(QvxHandle handle, const char *file_name);
/* Closes the port's trace file. Returns 1, or 0.
 * Errors: (WComClose, 55) unknown handle, (WComClose, 56) no trace attached or the close
 * failed (the trace is detached either way). */
QVX_API int32_t QVX_CALL WComSopDebugging(QvxHandle handle);
/* Same as WComSopDebugging. */
QVX_API int32_t QVX_CALL WComStopDebugging(QvxHandle handle);

/* ---- Serial-card configuration and line speeds ---------------------------------------- */

/* Moves phone and port from old_speed to new_speed. Speeds above 115200 that are not a
 * multiple of it map through the settings' serial-card type; one that cannot be mapped
 * returns 0 before sending, with no pair. Sends WConfigureRequest, waits for the 0x01 answer
 * within the port's time-out, switches the port and pings (WPingMobile), else falls back.
 * Returns 1 when the phone answers at new_speed, else 0.
 * Errors: (WMobileComConfigure, 12) it still answers at old_speed, (WMobileComConfigure, 13)
 * at neither; a failing WComConfigure or WConfigureRequest ends the call with its pair. */
QVX_API int32_t QVX_CALL WMobileComConfigure(QvxHandle handle, uint32_t old_speed,
                                             uint32_t new_speed);
/* Sends the speed-change request: type 0x01, 0xC0, the speed's text (230400 as "230000",
 * 460800 as "460000", an unknown speed as "57600") and its three check bytes.
 * Returns WComWrite's result; waits for nothing. Errors: (WComWrite, 6). */
QVX_API int32_t QVX_CALL WConfigureRequest(QvxHandle handle, uint32_t speed);
/* Checks the three check bytes at the end of a speed answer of length bytes; data[0] is
 * replaced by 0xC0 first (the caller's buffer changes).
 * Returns 1 when they match; 0 when not, for NULL or for a length below 8. Errors: none. */
QVX_API int32_t QVX_CALL WTestCRC(int32_t length, uint8_t *data);
/* Reads the speed at the start of an answer text ("4800" ... "460800"), the longest
 * matching text winning; the text need not end after it.
 * Returns 1 with *speed set (may be NULL); 0 when none matches (unchanged). Errors: none. */
QVX_API int32_t QVX_CALL WGetBaudRate(const char *text, uint32_t *speed);
/* Writes "Baudrate" = speed and "ComPort" = port_index + 1 under the "QVX_Library" key of
 * the settings store, creating the key. Returns 1 when the key and every value were written,
 * else 0. Errors: none. */
QVX_API int32_t QVX_CALL WComWriteRegistry(int32_t port_index, uint32_t speed);
/* Same as WComWriteRegistry, and writes "SerialCard" = card_type too. */
QVX_API int32_t QVX_CALL WComWriteRegistryEx(int32_t port_index, uint32_t speed,
                                             uint32_t card_type);
/* Reads "ComPort" (stored as index + 1) and "Baudrate" from the "QVX_Library" key.
 * Returns 1 when both are there with the right kind; 0 otherwise. The outputs (each may be
 * NULL) start at 0 and 57600; values read before a missing one stay. Errors: none. */
QVX_API int32_t QVX_CALL WComReadRegistry(int32_t *port_index, uint32_t *speed);
/* Same as WComReadRegistry, and reads "SerialCard" into *card_type (0 when missing). */
QVX_API int32_t QVX_CALL WComReadRegistryEx(int32_t *port_index, uint32_t *speed,
                                            uint32_t *card_type);

QVX_EXTERN_C_END

#endif

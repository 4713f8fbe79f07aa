/* qvx: Phone memory: peek, poke, flash blocks, EEPROM, allocation, application data.
 * Include qvx.h rather than this file. */
#ifndef QVX_MEMORY_H
#define QVX_MEMORY_H

#include "qvx_defs.h"

QVX_EXTERN_C_BEGIN

/* ---- Peek, poke, flash blocks, EEPROM, allocation -------------------------------------
 * Phone addresses are 32 bits; ranges run from start up to, not including, end. */

/* Base address of the phone's service area (initially 0xE000); the frequency-correction
 * functions address phone memory relative to it, and WConfigLibrary(2) puts it back. */
QVX_API extern uint32_t dwServiceBaseAdr;

/* ---- Send-only requests ----------------------------------------------------------------
 * One frame each, WComWrite's result, no answer awaited. Counts above a frame's room are
 * cut (reads to 31, block writes to 25, EEPROM writes to 27). A block request whose data is
 * null sends nothing and fails with (WComWrite, null pointer). */

/* Sends type 0x02: 0x02, address (32 bits), count (16 bits, at most 31): a memory read.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WReadMemory(QvxHandle handle, uint32_t address, uint16_t count);
/* Sends type 0x02: 0x30, address (32 bits), value: writes one byte.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WAWriteMemoryByte(QvxHandle handle, uint32_t address, uint8_t value);
/* Sends type 0x02: 0x31, address (32 bits), value (16 bits): writes one word.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WAWriteMemoryWord(QvxHandle handle, uint32_t address, uint16_t value);
/* Sends type 0x02: 0x01, address (32 bits), count (16 bits, at most 25), count data bytes.
 * Returns 1 when written; 0 when not. Errors: (WComWrite, 68) data NULL with a count
 * (nothing sent), (WComWrite, 6) the write failed. */
QVX_API int32_t QVX_CALL WAWriteMemoryBlock(QvxHandle handle, uint32_t address, uint16_t count,
                                            const uint8_t *data);
/* Same as WReadMemory in the application's memory: command 0x81. */
QVX_API int32_t QVX_CALL ReadAppMemoryBlock(QvxHandle handle, uint32_t address, uint16_t count);
/* Same as WAWriteMemoryBlock in the application's memory: command 0x82. */
QVX_API int32_t QVX_CALL WriteAppMemoryBlock(QvxHandle handle, uint32_t address, uint16_t count,
                                             const uint8_t *data);
/* Same as WAWriteMemoryBlock into flash: command 0x71; the phone's answer (0x71, status,
 * 0 = written) is left to the caller. */
QVX_API int32_t QVX_CALL WAWriteFlashBlock(QvxHandle handle, uint32_t address, uint16_t count,
                                           const uint8_t *data);
/* Sends type 0x05: 0x04, address (16 bits), count (16 bits, at most 31): an EEPROM read.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WDirectReadEEPROM(QvxHandle handle, uint16_t address, uint16_t count);
/* Sends type 0x05: 0x05, address (16 bits), count (at most 27), 0x00, count data bytes.
 * Returns 1 when written; 0 when not. Errors: (WComWrite, 68) data NULL with a count
 * (nothing sent), (WComWrite, 6) the write failed. */
QVX_API int32_t QVX_CALL WDirectWriteEEPROM(QvxHandle handle, uint16_t address, uint8_t count,
                                            const uint8_t *data);
/* Sends type 0x07: 0x01, size (16 bits): asks the phone for a memory block.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WGbsAlloc(QvxHandle handle, uint16_t size);
/* Sends type 0x07: 0x02, address (32 bits): gives a memory block back.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WGbsFree(QvxHandle handle, uint32_t address);
/* Sends type 0x07: 0x28, a, b: the allocation service's redirect.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WGbsRedirect(QvxHandle handle, uint8_t a, uint8_t b);

/* ---- Peeks and pokes -------------------------------------------------------------------
 * 1 on success, 0 on failure. Ranges go in pieces of 31 bytes (reads) and 25 bytes
 * (writes); a failing piece stops the range with the earlier pieces done. */

/* Sends WReadMemory(address, 1) and waits within the port's time-out for the 0x02 answer of
 * exactly 2 bytes. Returns 1 with *value set; 0 leaves *value unchanged.
 * Errors: (WPeekMemory, 68) value NULL; otherwise none of its own: WComWrite's or WComRead's
 * pair stays, and an answer of the wrong length leaves the word as it was. */
QVX_API int32_t QVX_CALL WPeekByte(QvxHandle handle, uint32_t address, uint8_t *value);
/* Same as WPeekByte for the 16-bit little-endian word at address (an answer of 3 bytes). */
QVX_API int32_t QVX_CALL WPeekWord(QvxHandle handle, uint32_t address, uint16_t *value);
/* Reads end - start bytes into buffer, 31 a request (WReadMemory), each answer required to
 * carry exactly the piece. Returns 1; 0 with the pieces before the failing one in buffer.
 * Errors: (WPeekMemory, 14) end not above start, (WPeekMemory, 68) buffer NULL (nothing
 * sent); otherwise none of its own, as WPeekByte. */
QVX_API int32_t QVX_CALL WPeekMemory(QvxHandle handle, uint32_t start, uint32_t end,
                                     uint8_t *buffer);
/* Sends WAWriteMemoryByte and waits within the port's time-out for the 0x30 answer.
 * Returns 1 when it came, else 0.
 * Errors: none of its own: WComWrite's or WComRead's pair stays. */
QVX_API int32_t QVX_CALL WPokeByte(QvxHandle handle, uint32_t address, uint8_t value);
/* Same as WPokeByte for a 16-bit word: WAWriteMemoryWord, answer 0x31. */
QVX_API int32_t QVX_CALL WPokeWord(QvxHandle handle, uint32_t address, uint16_t value);
/* Writes end - start bytes from data, 25 a request (WAWriteMemoryBlock), each answered by
 * 0x01 (its length not looked at). Returns 1; 0 with the earlier pieces written.
 * Errors: (WPokeMemory, 14) end not above start, (WPokeMemory, 68) data NULL (nothing sent);
 * otherwise none of its own: WComWrite's or WComRead's pair stays. */
QVX_API int32_t QVX_CALL WPokeMemory(QvxHandle handle, uint32_t start, uint32_t end,
                                     const uint8_t *data);

/* ---- Allocation in the phone -----------------------------------------------------------
 * With a 1000 ms time-out for the answer (the port's own time-out is restored before
 * returning). The address is stored, 0 included, when the answer came. */

/* Sets the port's time-out to 1000 ms, sends WGbsAlloc(size) and waits for the 0x01 answer;
 * *address gets its 32-bit address (0 for an answer too short to carry one).
 * Returns 1 when the address is not 0 and the time-out was restored; 0 otherwise, with
 * *address untouched when no answer came or address is NULL (then nothing is sent).
 * Errors: none of its own: WComWrite's, WComRead's or the time-out's pair stays. */
QVX_API int32_t QVX_CALL WGbsAllocMem(QvxHandle handle, uint16_t size, uint32_t *address);
/* Waits 100 ms, sends WGbsFree(address) and waits for the 0x02 answer, which may not come.
 * Returns 1 when the request was written, 0 when not.
 * Errors: (WComWrite, 6) the write failed; a missing answer leaves WComRead's pair. */
QVX_API int32_t QVX_CALL WGbsFreeMem(QvxHandle handle, uint32_t address);

/* ---- Kept for older applications -------------------------------------------------------
 * They do nothing and return 1, whatever arguments are passed. */

/* Does nothing: sends nothing, stores no pair, returns 1. */
QVX_API int32_t QVX_CALL WReadEEPROM(QvxHandle handle, ...);
/* Same as WReadEEPROM. */
QVX_API int32_t QVX_CALL WWriteEEPROM(QvxHandle handle, ...);
/* Same as WReadEEPROM. */
QVX_API int32_t QVX_CALL WDebugDSP(QvxHandle handle, ...);
/* Same as WReadEEPROM. */
QVX_API int32_t QVX_CALL WResetDSP(QvxHandle handle, ...);
/* Same as WReadEEPROM. */
QVX_API int32_t QVX_CALL WTestCoPro(QvxHandle handle, ...);
/* Same as WReadEEPROM. */
QVX_API int32_t QVX_CALL WSetGAIMControl(QvxHandle handle, ...);
/* Same as WReadEEPROM. */
QVX_API int32_t QVX_CALL WCheckChipCardSwitch(QvxHandle handle, ...);

/* Mode 2 puts dwServiceBaseAdr back to 0xE000 and returns 1; other modes return 0 and
 * change nothing. Touches no port. Errors: none. */
QVX_API int32_t QVX_CALL WConfigLibrary(int32_t mode);

/* The speech group text of the phone's software into text (17 bytes: at most 16 characters
 * and a terminating zero). status: 0 text from the software record, 1 text found through
 * its pointer, 2 no text (text left unchanged). Sends type 0x05: 0x3B for the record's address,
 * then peeks 16 bytes at address + 0x60 (and, where they read "N/A", at the big-endian
 * pointer in their bytes 4-7). Returns 1, or 0 with text and *status untouched (also for
 * a NULL one). Errors: none of its own: the transport's pairs, or WPeekMemory's. */
QVX_API int32_t QVX_CALL WGetSpeechGroupInfo(QvxHandle handle, char *text, uint32_t *status);

/* ---- Application data and OTP fields --------------------------------------------------
 * Texts go out without their terminating zero and hold at most 30 characters; a longer
 * text is refused with (WComWrite, 49) and nothing is sent.
 * Ranges of the application data area run end exclusive, in pieces of 31 (read) and 25
 * (write) bytes; an empty range fails with (WPeekMemory, 14) or (WPokeMemory, 14). */

/* Same as WPeekMemory in the application data area: pieces by ReadAppMemoryBlock, answers
 * 0x81; its pairs carry WPeekMemory's identifier. */
QVX_API int32_t QVX_CALL WReadAppData(QvxHandle handle, uint32_t start, uint32_t end,
                                      uint8_t *buffer);
/* Same as WPokeMemory in the application data area: pieces by WriteAppMemoryBlock, answers
 * 0x82; its pairs carry WPokeMemory's identifier. */
QVX_API int32_t QVX_CALL WWriteAppData(QvxHandle handle, uint32_t start, uint32_t end,
                                       const uint8_t *data);
/* Sends type 0x05: 0x75 and waits for its answer; buffer (32 bytes) receives the whole answer,
 * the echoed command byte included. Returns 1; 0 with buffer untouched (also for NULL). Errors:
 * none of its own: WComWrite's or WComRead's pair stays. */
QVX_API int32_t QVX_CALL WRead_T61_Otp(QvxHandle handle, uint8_t *buffer);
/* Sends type 0x05: 0x76 (writes the T61 OTP field); waits for nothing.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WWrite_T61_Otp(QvxHandle handle);
/* Sends type 0x05: 0x8B 0x01 and waits for the answer echoing 0x8B 0x01; buffer (30 bytes)
 * receives the answer after its two header bytes. Returns 1; 0 with buffer untouched (also for
 * NULL). Errors: none of its own: WComWrite's or WComRead's pair stays. */
QVX_API int32_t QVX_CALL WReadAppOtp(QvxHandle handle, uint8_t *buffer);
/* Sends type 0x05: 0x8B 0x02 and the text: writes the application OTP field; waits for nothing.
 * Returns 1 when written; 0 when not. Errors: (WComWrite, 68) text NULL, (WComWrite, 49)
 * text above 30 characters (nothing sent for either), (WComWrite, 6) the write failed. */
QVX_API int32_t QVX_CALL WWriteAppOtp(QvxHandle handle, const char *text);
/* Sends type 0x05: 0x82 0x03 and waits for an answer of exactly 22 bytes echoing 0x82 0x03;
 * buffer receives the field's 20 bytes. Returns 1; 0 with buffer untouched (also for NULL).
 * Errors: none of its own: WComWrite's or WComRead's pair stays. */
QVX_API int32_t QVX_CALL WReadAppDataField(QvxHandle handle, uint8_t *buffer);
/* Same as WWriteAppOtp for the data field: type 0x05: 0x82 0x04 and the text. */
QVX_API int32_t QVX_CALL WWriteAppDataField(QvxHandle handle, const char *text);
/* Sends type 0x02: 0x14 0x02 and the text to the application's console, then waits for
 * the answer 0x80 0x02 (exactly 2 bytes). Returns 1 when it came, else 0.
 * Errors: those of WWriteAppOtp for the text; otherwise WComRead's pair stays. */
QVX_API int32_t QVX_CALL WWriteAppTextConsole(QvxHandle handle, const char *text);
/* Board-to-board test of one line: sends type 0x05: 0x8F line 0x01, waits for a 4-byte answer
 * with byte 3 = 0xAA, then sends type 0x05: 0x8F line 0x02 and waits for a 4-byte answer whose
 * byte 3 is the line's result. *result is 0xFF until that result came, then the result. Returns
 * 1 only when the result is 0; 0 otherwise (also for a NULL result, nothing sent). Errors: none
 * of its own: WComWrite's or WComRead's pair stays. */
QVX_API int32_t QVX_CALL WTestBoardToBoard(QvxHandle handle, uint8_t line, uint8_t *result);

QVX_EXTERN_C_END

#endif

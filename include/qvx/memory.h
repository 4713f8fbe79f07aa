/* qvx: Phone memory: peek, poke, flash blocks, EEPROM, allocation, application data. Include qvx.h rather than this file. */
#ifndef QVX_MEMORY_H
#define QVX_MEMORY_H

#include "qvx_defs.h"

QVX_EXTERN_C_BEGIN

/* ---- Peek, poke, flash blocks, EEPROM, allocation -------------------------------------
 * Phone addresses are 32 bits; ranges run from start up to, not including, end. */

/* Base address of the phone's service area (initially 0xE000). */
QVX_API extern uint32_t dwServiceBaseAdr;

/* Send-only requests: one frame each, WComWrite's result, no answer awaited. Counts above
 * a frame's room are cut (reads to 31, block writes to 25, EEPROM writes to 27). A block
 * request whose data is null sends nothing and fails with (WComWrite, null pointer). */
QVX_API int32_t QVX_CALL WReadMemory(QvxHandle handle, uint32_t address, uint16_t count);
QVX_API int32_t QVX_CALL WAWriteMemoryByte(QvxHandle handle, uint32_t address, uint8_t value);
QVX_API int32_t QVX_CALL WAWriteMemoryWord(QvxHandle handle, uint32_t address, uint16_t value);
QVX_API int32_t QVX_CALL WAWriteMemoryBlock(QvxHandle handle, uint32_t address, uint16_t count,
                                            const uint8_t *data);
QVX_API int32_t QVX_CALL ReadAppMemoryBlock(QvxHandle handle, uint32_t address, uint16_t count);
QVX_API int32_t QVX_CALL WriteAppMemoryBlock(QvxHandle handle, uint32_t address, uint16_t count,
                                             const uint8_t *data);
QVX_API int32_t QVX_CALL WAWriteFlashBlock(QvxHandle handle, uint32_t address, uint16_t count,
                                           const uint8_t *data);
QVX_API int32_t QVX_CALL WDirectReadEEPROM(QvxHandle handle, uint16_t address, uint16_t count);
QVX_API int32_t QVX_CALL WDirectWriteEEPROM(QvxHandle handle, uint16_t address, uint8_t count,
                                            const uint8_t *data);
QVX_API int32_t QVX_CALL WGbsAlloc(QvxHandle handle, uint16_t size);
QVX_API int32_t QVX_CALL WGbsFree(QvxHandle handle, uint32_t address);
QVX_API int32_t QVX_CALL WGbsRedirect(QvxHandle handle, uint8_t a, uint8_t b);

/* Peeks and pokes: 1 on success, 0 on failure. Ranges go in pieces of 31 bytes (reads) and
 * 25 bytes (writes); a failing piece stops the range with the earlier pieces done. */
QVX_API int32_t QVX_CALL WPeekByte(QvxHandle handle, uint32_t address, uint8_t *value);
QVX_API int32_t QVX_CALL WPeekWord(QvxHandle handle, uint32_t address, uint16_t *value);
QVX_API int32_t QVX_CALL WPeekMemory(QvxHandle handle, uint32_t start, uint32_t end,
                                     uint8_t *buffer);
QVX_API int32_t QVX_CALL WPokeByte(QvxHandle handle, uint32_t address, uint8_t value);
QVX_API int32_t QVX_CALL WPokeWord(QvxHandle handle, uint32_t address, uint16_t value);
QVX_API int32_t QVX_CALL WPokeMemory(QvxHandle handle, uint32_t start, uint32_t end,
                                     const uint8_t *data);

/* Allocation in the phone, with a 1000 ms time-out for the answer (the port's own time-out
 * is restored before returning). The address is stored, 0 included, when the answer came. */
QVX_API int32_t QVX_CALL WGbsAllocMem(QvxHandle handle, uint16_t size, uint32_t *address);
QVX_API int32_t QVX_CALL WGbsFreeMem(QvxHandle handle, uint32_t address);

/* Kept for applications that still call them: they do nothing and return 1, whatever
 * arguments are passed. */
QVX_API int32_t QVX_CALL WReadEEPROM(QvxHandle handle, ...);
QVX_API int32_t QVX_CALL WWriteEEPROM(QvxHandle handle, ...);
QVX_API int32_t QVX_CALL WDebugDSP(QvxHandle handle, ...);
QVX_API int32_t QVX_CALL WResetDSP(QvxHandle handle, ...);
QVX_API int32_t QVX_CALL WTestCoPro(QvxHandle handle, ...);
QVX_API int32_t QVX_CALL WSetGAIMControl(QvxHandle handle, ...);
QVX_API int32_t QVX_CALL WCheckChipCardSwitch(QvxHandle handle, ...);

/* Mode 2 puts dwServiceBaseAdr back to 0xE000 and returns 1; other modes return 0. */
QVX_API int32_t QVX_CALL WConfigLibrary(int32_t mode);

/* The speech group text of the phone's software into text (17 bytes: at most 16 characters
 * and a terminating zero). status: 0 text from the software record, 1 text found through
 * its pointer, 2 no text (text left unchanged). */
QVX_API int32_t QVX_CALL WGetSpeechGroupInfo(QvxHandle handle, char *text, uint32_t *status);

/* ---- Application data and OTP fields --------------------------------------------------
 * Texts go out without their terminating zero and hold at most 30 characters; a longer
 * text is refused with (WComWrite, 49) and nothing is sent. */

/* Ranges of the application data area, end exclusive, in pieces of 31 (read) and 25
 * (write) bytes; an empty range fails with (WPeekMemory, 14) or (WPokeMemory, 14). */
QVX_API int32_t QVX_CALL WReadAppData(QvxHandle handle, uint32_t start, uint32_t end,
                                      uint8_t *buffer);
QVX_API int32_t QVX_CALL WWriteAppData(QvxHandle handle, uint32_t start, uint32_t end,
                                       const uint8_t *data);
/* buffer (32 bytes) receives the whole answer, the echoed command byte included. */
QVX_API int32_t QVX_CALL WRead_T61_Otp(QvxHandle handle, uint8_t *buffer);
QVX_API int32_t QVX_CALL WWrite_T61_Otp(QvxHandle handle);
/* buffer (30 bytes) receives the answer after its two header bytes. */
QVX_API int32_t QVX_CALL WReadAppOtp(QvxHandle handle, uint8_t *buffer);
QVX_API int32_t QVX_CALL WWriteAppOtp(QvxHandle handle, const char *text);
/* buffer receives the field's 20 bytes. */
QVX_API int32_t QVX_CALL WReadAppDataField(QvxHandle handle, uint8_t *buffer);
QVX_API int32_t QVX_CALL WWriteAppDataField(QvxHandle handle, const char *text);
QVX_API int32_t QVX_CALL WWriteAppTextConsole(QvxHandle handle, const char *text);
/* result is 0xFF until the phone reports the line's result; 1 only when that is 0. */
QVX_API int32_t QVX_CALL WTestBoardToBoard(QvxHandle handle, uint8_t line, uint8_t *result);

QVX_EXTERN_C_END

#endif

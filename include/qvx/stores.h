/* qvx: Block stores: EES in phone flash, the EELITE and EEFULL block service, block text
 * files. Include qvx.h rather than this file. */
#ifndef QVX_STORES_H
#define QVX_STORES_H

#include "qvx_defs.h"

QVX_EXTERN_C_BEGIN

/* ---- EES: the library's block store in phone flash ------------------------------------
 * Numbered blocks (logical numbers 0-99) in 8192 bytes of the phone's flash at 0x104000.
 * Failures set the last-error word and most also put a sentence into the text that
 * WEesGiveExtendedErrInformation returns (at most 255 characters, kept until the next one).
 * The store's state is process-wide: one store at a time. Flash is written in pieces of 16
 * bytes (WAWriteFlashBlock, answer 0x71 with status), each tried three times. */

/* Opens the store: pings (WPingMobile), reads its header with WPeekMemory, formats an erased
 * store ("EESV" 00 0A, a 0x400-byte directory at 0x100), finishes a format that lost its
 * power part-way (its header bytes programmed in order up to one on its way, the directory
 * erased; only then is the directory read whole) and scans the directory, finishing an
 * interrupted rewrite where it can. Returns 1 with the store open; 0 with it closed, or
 * "inconsistent" after 28 and 29 (then only WEesDeleteBlockWithPhysicalNr works).
 * Errors: (WEesInit, 22) no ping, 33 unreadable, 30 cannot be formatted, 46 EEFULL is there,
 * 26 unknown flash, 27 unknown version or layout, 28 block valid twice, 29 invalid state. */
QVX_API int32_t QVX_CALL WEesInit(QvxHandle handle);
/* Closes the store (open or inconsistent); touches no port.
 * Returns 1, or 0 with (WEesDeact, 21) when it was closed already. */
QVX_API int32_t QVX_CALL WEesDeact(void);
/* Pings, then reads the block's directory entry and its data with WPeekMemory.
 * buffer must hold the block's stored length (below 8192 minus the data-area start).
 * Returns 1 with *length and buffer filled; 0 leaves them alone, except a failed data read
 * (*length set, buffer partly written). Errors: (WEesReadBlock, 21) not open, 68 NULL,
 * 22 no ping, 31 no such block, 32 entry unreadable, length out of range or data unread. */
QVX_API int32_t QVX_CALL WEesReadBlock(QvxHandle handle, uint16_t logical_block, uint16_t *length,
                                       uint8_t *buffer);
/* Pings, then appends a new copy: marks the old one Ending, writes the entry Started, the
 * data, marks it Valid and retires the old copy. A failed flash write closes the store (open
 * it again to see what flash holds). Returns 1, or 0. Errors: (WEesWriteBlock, 21) not open,
 * 31 number above 99, 68 data NULL with a length, 22 no ping, 23 no free directory entry,
 * 24 no room for the data (a block ending at the store's end included), 26 unknown flash,
 * 25 a flash piece unacknowledged. */
QVX_API int32_t QVX_CALL WEesWriteBlock(QvxHandle handle, uint16_t logical_block, uint16_t length,
                                        const uint8_t *data);
/* Pings, then retires the block's entry (state Invalid) in flash. Returns 1, or 0 with the
 * block kept. Errors: (WEesDeleteBlock, 21) not open, 31 no such block, 22 no ping,
 * 26 unknown flash, 25 the flash write unacknowledged. */
QVX_API int32_t QVX_CALL WEesDeleteBlock(QvxHandle handle, uint16_t logical_block);
/* Retires a directory entry by its number; the repair the opening's messages ask for.
 * Works on an open or inconsistent store; pings, reads the entry and marks it Invalid.
 * Returns 1, or 0. Errors: (WEesDeleteBlockWithPhysicalNr, 21) closed, 31 number past the
 * used entries or a never-used entry, 22 no ping, 32 entry unreadable, 26 unknown flash,
 * 25 the flash write unacknowledged. */
QVX_API int32_t QVX_CALL WEesDeleteBlockWithPhysicalNr(QvxHandle handle, uint16_t entry_number);
/* The highest logical block number WEesInit found (0 for none); touches no port.
 * Returns 1 with *number set; 0 leaves it alone.
 * Errors: (WEesGiveMaxLogBlock, 21) not open, (WEesGiveMaxLogBlock, 68) number NULL. */
QVX_API int32_t QVX_CALL WEesGiveMaxLogBlock(uint16_t *number);
/* The free directory entries and free data-area bytes of the open store; touches no port.
 * Returns 1 with both set; 0 leaves them alone.
 * Errors: (WEesGiveMaxSpaceValues, 21) not open, (WEesGiveMaxSpaceValues, 68) a NULL. */
QVX_API int32_t QVX_CALL WEesGiveMaxSpaceValues(uint16_t *free_entries, uint16_t *free_bytes);
/* Whether the open store holds the logical block; touches no port.
 * Returns 1 when it does, else 0.
 * Errors: (WEesDoesBlockExist, 21) not open, (WEesDoesBlockExist, 31) no such block. */
QVX_API int32_t QVX_CALL WEesDoesBlockExist(uint16_t logical_block);
/* The sentence of the latest EES failure ("" until one), some of them German.
 * Returns the library's own buffer, valid until the next EES call. Errors: none. */
QVX_API const char *QVX_CALL WEesGiveExtendedErrInformation(void);
/* Returns the EES code's version text, "0.95" (the library's own). Errors: none. */
QVX_API const char *QVX_CALL WEesGiveLibVersion(void);

/* ---- EELITE and EEFULL block service --------------------------------------------------
 * The phone's two block stores. Each EELITE function has an EEFULL twin with the same
 * arguments. Unless stated otherwise they return 1 on success and 0 on failure, with the
 * reason in the store-error number (GiveLastEeError); the last-error word is left to the
 * frame layer underneath. Block data goes in pieces of 20 bytes; whole-block reads need a
 * buffer that holds the block's stored size.
 * Each request is a type-0x14 frame: code (EELITE 0x01-0x09, EEFULL 0x10 above), parameters,
 * XOR check byte. The answer is the first frame among up to six reads (each within the port's
 * time-out) that repeats the code; a status character instead sets the store-error number:
 * '1' 1, '2' 2, '3' 9, '4' 10, '5' 7, '6' 5, '7' 6, ' ' 3, another 8. A request not written
 * gives 3, no answer or a bad check byte 4. "Asked once more" means after store-error 3 or 4. */

/* Writes the whole block: begin (0x01: id, size, version; waits out busy answers "P" for up to
 * 5 s), the data in pieces (0x02: id, offset, data), then end (0x03: id), which is sent after a
 * failed piece too, to unlock the block. Pieces and end are asked once more. Returns 1, or 0
 * (data NULL with a size: nothing sent, store-error unchanged). Stores no pair of its own. */
QVX_API int32_t QVX_CALL WWriteEeliteBlock(QvxHandle handle, uint16_t id, uint16_t size,
                                           uint8_t version, const uint8_t *data);
/* Same as WWriteEeliteBlock in EEFULL (codes 0x11-0x13). */
QVX_API int32_t QVX_CALL WWriteEefullBlock(QvxHandle handle, uint16_t id, uint16_t size,
                                           uint8_t version, const uint8_t *data);
/* Asks size and version (0x05: id), sets *size and *version (either may be NULL), then reads
 * the block in pieces (0x04: id, offset, count) into buffer; each request asked once more.
 * Returns 1, or 0 with *size and *version perhaps set and the earlier pieces in buffer. A NULL
 * buffer reads only an empty block (store-error 5 for any other). Stores no pair of its own. */
QVX_API int32_t QVX_CALL WReadEeliteBlock(QvxHandle handle, uint16_t id, uint16_t *size,
                                          uint8_t *version, uint8_t *buffer);
/* Same as WReadEeliteBlock in EEFULL (codes 0x15, 0x14). */
QVX_API int32_t QVX_CALL WReadEefullBlock(QvxHandle handle, uint16_t id, uint16_t *size,
                                          uint8_t *version, uint8_t *buffer);
/* Asks the block's size and version (0x05: id; asked once more). Returns 1 with *size and
 * *version set (either may be NULL); 0 leaves both alone. Stores no pair of its own. */
QVX_API int32_t QVX_CALL WGiveEeliteBlockVersionAndSize(QvxHandle handle, uint16_t id,
                                                        uint16_t *size, uint8_t *version);
/* Same as WGiveEeliteBlockVersionAndSize in EEFULL (code 0x15). */
QVX_API int32_t QVX_CALL WGiveEefullBlockVersionAndSize(QvxHandle handle, uint16_t id,
                                                        uint16_t *size, uint8_t *version);
/* Asks the store's highest block identifier (0x06; asked once more). Returns 1 with *id set; id
 * is set to 0 when the call fails (id may be NULL). Stores no pair of its own. */
QVX_API int32_t QVX_CALL WGiveEeliteMaxBlockId(QvxHandle handle, uint16_t *id);
/* Same as WGiveEeliteMaxBlockId in EEFULL (code 0x16). */
QVX_API int32_t QVX_CALL WGiveEefullMaxBlockId(QvxHandle handle, uint16_t *id);
/* Copy length bytes from offset inside a block; return length, or 0 on failure (the buffer is
 * then untouched). The whole block is read as WReadEeliteBlock does, into a working buffer. A
 * range past the block's end fails without a new store-error number; a NULL buffer with a
 * length sends nothing. A length of 0 also returns 0. Stores no pair of its own. */
QVX_API int32_t QVX_CALL WReadEelite(QvxHandle handle, uint16_t id, uint16_t offset,
                                     uint16_t length, uint8_t *buffer);
/* Same as WReadEelite in EEFULL. */
QVX_API int32_t QVX_CALL WReadEefull(QvxHandle handle, uint16_t id, uint16_t offset,
                                     uint16_t length, uint8_t *buffer);
/* Change length bytes at offset inside an existing block, keeping its size and version; return
 * length or 0. Reads the block as WReadEelite does and writes it back whole as
 * WWriteEeliteBlock does; a range past the block's end or NULL data writes nothing. Stores no
 * pair of its own. */
QVX_API int32_t QVX_CALL WWriteEelite(QvxHandle handle, uint16_t id, uint16_t offset,
                                      uint16_t length, const uint8_t *data);
/* Changes length bytes (at most 26) at offset in one exchange (0x1A: id, offset, data; waits
 * out busy answers "P" for up to 5 s). Returns length or 0; more than 26 bytes or NULL data
 * sends nothing and leaves the store-error number unchanged. Stores no pair of its own. */
QVX_API int32_t QVX_CALL WWriteEefull(QvxHandle handle, uint16_t id, uint16_t offset,
                                      uint16_t length, const uint8_t *data);
/* Creates the block with its size and version and no data written: the begin request of
 * WWriteEeliteBlock alone (0x01: id, size, version; busy answers waited out). Returns 1, or 0.
 * Stores no pair of its own. */
QVX_API int32_t QVX_CALL WGenerateEmptyEeliteBlock(QvxHandle handle, uint16_t id, uint16_t size,
                                                   uint8_t version);
/* Same as WGenerateEmptyEeliteBlock in EEFULL (code 0x11). */
QVX_API int32_t QVX_CALL WGenerateEmptyEefullBlock(QvxHandle handle, uint16_t id, uint16_t size,
                                                   uint8_t version);
/* Deletes the block (0x07: id; asked once more). Returns 1, or 0. Stores no pair of its own. */
QVX_API int32_t QVX_CALL WDeleteEeliteDataBlock(QvxHandle handle, uint16_t id);
/* Same as WDeleteEeliteDataBlock in EEFULL (code 0x17). */
QVX_API int32_t QVX_CALL WDeleteEefullDataBlock(QvxHandle handle, uint16_t id);
/* The phone's three space figures, in the order it gives them. Asks 0x08, whose answer must
 * carry three 32-bit values (12 bytes). Returns 1 with the outputs set (each may be NULL);
 * 0 leaves them alone. Stores no pair of its own. */
QVX_API int32_t QVX_CALL WGiveSpaceInfoEelite(QvxHandle handle, uint32_t *first, uint32_t *second,
                                              uint32_t *third);
/* Same as WGiveSpaceInfoEelite in EEFULL (code 0x18). */
QVX_API int32_t QVX_CALL WGiveSpaceInfoEefull(QvxHandle handle, uint32_t *first, uint32_t *second,
                                              uint32_t *third);
/* Same as WGiveSpaceInfoEelite, giving only the first two figures. */
QVX_API int32_t QVX_CALL WGiveSpaceInfo4Eelite(QvxHandle handle, uint32_t *first,
                                               uint32_t *second);
/* Erases the whole store (0x09) under a port time-out of 5 s, restored afterwards.
 * Returns 1, or 0. Stores no pair of its own. */
QVX_API int32_t QVX_CALL WEraseCompleteEelite(QvxHandle handle);
/* Same as WEraseCompleteEelite in EEFULL (code 0x19). */
QVX_API int32_t QVX_CALL WEraseCompleteEefull(QvxHandle handle);
/* Has EEFULL collect its garbage (0x1B). Waits up to 6 seconds for the phone to finish,
 * asking once more after a transmission error. Returns 1, or 0. Stores no pair of its own. */
QVX_API int32_t QVX_CALL WForceGarbageCollectionEefull(QvxHandle handle);
/* Invalidates one user-data instance (0x51: instance). Returns 1 when the answer (3 bytes)
 * names that instance; 0 otherwise, store-error 11 for an answer of another length, 12 for
 * one naming another instance. Stores no pair of its own. */
QVX_API int32_t QVX_CALL WInvalidateUserDataInstance(QvxHandle handle, uint8_t instance);
/* The store-error number (0 to 12) of the last failed store exchange; 0 until one fails, not
 * cleared by a success. Touches no port. Errors: none. */
QVX_API uint32_t QVX_CALL GiveLastEeError(void);
/* The text of a store-error number; "Unknown Error-Number" above 12.
 * Returns a text of the library's, never NULL. Errors: none. */
QVX_API const char *QVX_CALL GiveEeErrorStringToErrorNum(uint32_t number);


/* ---- Block text files -----------------------------------------------------------------
 * Backup and restore of a whole store in a text file. The FILE * these functions take must
 * come from this library's own C runtime, for example from WFileOpen: a FILE * of another C
 * runtime (an application built against a different one on Windows) is not supported. */

/* Called after each block written: the first and last block identifier of the run and the
 * identifier just written. */
typedef void (QVX_CALL *QvxProgress)(uint16_t first, uint16_t last, uint16_t current);

/* fopen with the standard modes; other readers and writers may share the file. NULL when it
 * cannot be opened or name or mode is NULL. Touches no port. Errors: none. */
QVX_API FILE *QVX_CALL WFileOpen(const char *name, const char *mode);
/* Closes a file WFileOpen gave. Returns 0, or -1 when closing fails or file is NULL.
 * Errors: none. */
QVX_API int32_t QVX_CALL WFileClose(FILE *file);

/* Backup: appends every readable block of the store to the file, EELITE from identifier 0
 * and EEFULL from 5000 up to the store's highest identifier; progress (may be NULL) gets
 * (first, highest, identifier written). Identifiers the phone has no block for (store-error
 * 2) are passed over. Returns 1, or 0 when the highest identifier cannot be had (for EEFULL
 * also when it is below 5000), when the file does not take the text, or when a block could
 * not be read for any other reason (the other blocks are still written; progress tells
 * which). Errors: the store-error number of the last failed read; no last-error word. */
QVX_API int32_t QVX_CALL WComWriteUsedBlocksFromEeliteToFile(QvxHandle handle, FILE *file,
                                                            QvxProgress progress);
/* Same as WComWriteUsedBlocksFromEeliteToFile for EEFULL, from identifier 5000. */
QVX_API int32_t QVX_CALL WComWriteUsedBlocksFromEefullToFile(QvxHandle handle, FILE *file,
                                                            QvxProgress progress);

/* Restore: parses the whole file, then writes its blocks in file order; progress (may be
 * NULL) gets (lowest, highest identifier in the file, identifier written) for each block
 * written. A block the phone answers "doesn't exist" (store-error 2) is passed over; after
 * any other failure the phone is switched back into service mode (WSetQVXMode) and pinged,
 * and the block is tried again, up to four times in all. Returns 1 when every other block was
 * written; 0 when the file does not parse (nothing is written, "couldnt parse file" goes to
 * standard output), when the phone stops answering the ping (the blocks before stay
 * written), or when a block was given up after its four attempts (the rest still go in). */
QVX_API int32_t QVX_CALL WComWriteFromFileToEelite(QvxHandle handle, FILE *file,
                                                  QvxProgress progress);
/* Same as WComWriteFromFileToEelite into EEFULL. */
QVX_API int32_t QVX_CALL WComWriteFromFileToEefull(QvxHandle handle, FILE *file,
                                                  QvxProgress progress);

QVX_EXTERN_C_END

#endif

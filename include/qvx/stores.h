/* qvx: Block stores: EES in phone flash, the EELITE and EEFULL block service, block text files. Include qvx.h rather than this file. */
#ifndef QVX_STORES_H
#define QVX_STORES_H

#include "qvx_defs.h"

QVX_EXTERN_C_BEGIN

/* ---- EES: the library's block store in phone flash ------------------------------------
 * Numbered blocks (logical numbers 0-99) in 8192 bytes of the phone's flash at 0x104000.
 * Failures set the last-error word and most also put a sentence into the text that
 * WEesGiveExtendedErrInformation returns (at most 255 characters, kept until the next one).
 * The store's state is process-wide: one store at a time. */
QVX_API int32_t QVX_CALL WEesInit(QvxHandle handle);
QVX_API int32_t QVX_CALL WEesDeact(void);
/* buffer must hold the block's stored length (below 8192 minus the data-area start). */
QVX_API int32_t QVX_CALL WEesReadBlock(QvxHandle handle, uint16_t logical_block, uint16_t *length,
                                       uint8_t *buffer);
QVX_API int32_t QVX_CALL WEesWriteBlock(QvxHandle handle, uint16_t logical_block, uint16_t length,
                                        const uint8_t *data);
QVX_API int32_t QVX_CALL WEesDeleteBlock(QvxHandle handle, uint16_t logical_block);
/* Retires a directory entry by its number; the repair the opening's messages ask for. */
QVX_API int32_t QVX_CALL WEesDeleteBlockWithPhysicalNr(QvxHandle handle, uint16_t entry_number);
QVX_API int32_t QVX_CALL WEesGiveMaxLogBlock(uint16_t *number);
QVX_API int32_t QVX_CALL WEesGiveMaxSpaceValues(uint16_t *free_entries, uint16_t *free_bytes);
QVX_API int32_t QVX_CALL WEesDoesBlockExist(uint16_t logical_block);
QVX_API const char *QVX_CALL WEesGiveExtendedErrInformation(void);
QVX_API const char *QVX_CALL WEesGiveLibVersion(void);

/* ---- EELITE and EEFULL block service -------------------------------------------------- */
/* The phone's two block stores. Each EELITE function has an EEFULL twin with the same
 * arguments. Unless stated otherwise they return 1 on success and 0 on failure, with the
 * reason in the store-error number (GiveLastEeError); the last-error word is left to the
 * frame layer underneath. Block data goes in pieces of 20 bytes; whole-block reads need a
 * buffer that holds the block's stored size. */
QVX_API int32_t QVX_CALL WWriteEeliteBlock(QvxHandle handle, uint16_t id, uint16_t size,
                                           uint8_t version, const uint8_t *data);
QVX_API int32_t QVX_CALL WWriteEefullBlock(QvxHandle handle, uint16_t id, uint16_t size,
                                           uint8_t version, const uint8_t *data);
QVX_API int32_t QVX_CALL WReadEeliteBlock(QvxHandle handle, uint16_t id, uint16_t *size,
                                          uint8_t *version, uint8_t *buffer);
QVX_API int32_t QVX_CALL WReadEefullBlock(QvxHandle handle, uint16_t id, uint16_t *size,
                                          uint8_t *version, uint8_t *buffer);
QVX_API int32_t QVX_CALL WGiveEeliteBlockVersionAndSize(QvxHandle handle, uint16_t id,
                                                        uint16_t *size, uint8_t *version);
QVX_API int32_t QVX_CALL WGiveEefullBlockVersionAndSize(QvxHandle handle, uint16_t id,
                                                        uint16_t *size, uint8_t *version);
/* id is set to 0 when the call fails. */
QVX_API int32_t QVX_CALL WGiveEeliteMaxBlockId(QvxHandle handle, uint16_t *id);
QVX_API int32_t QVX_CALL WGiveEefullMaxBlockId(QvxHandle handle, uint16_t *id);
/* Copy length bytes from offset inside a block; return length, or 0 on failure (the
 * buffer is then untouched). */
QVX_API int32_t QVX_CALL WReadEelite(QvxHandle handle, uint16_t id, uint16_t offset,
                                     uint16_t length, uint8_t *buffer);
QVX_API int32_t QVX_CALL WReadEefull(QvxHandle handle, uint16_t id, uint16_t offset,
                                     uint16_t length, uint8_t *buffer);
/* Change length bytes at offset inside an existing block, keeping its size and version;
 * return length or 0. WWriteEefull takes at most 26 bytes (one exchange). */
QVX_API int32_t QVX_CALL WWriteEelite(QvxHandle handle, uint16_t id, uint16_t offset,
                                      uint16_t length, const uint8_t *data);
QVX_API int32_t QVX_CALL WWriteEefull(QvxHandle handle, uint16_t id, uint16_t offset,
                                      uint16_t length, const uint8_t *data);
QVX_API int32_t QVX_CALL WGenerateEmptyEeliteBlock(QvxHandle handle, uint16_t id, uint16_t size,
                                                   uint8_t version);
QVX_API int32_t QVX_CALL WGenerateEmptyEefullBlock(QvxHandle handle, uint16_t id, uint16_t size,
                                                   uint8_t version);
QVX_API int32_t QVX_CALL WDeleteEeliteDataBlock(QvxHandle handle, uint16_t id);
QVX_API int32_t QVX_CALL WDeleteEefullDataBlock(QvxHandle handle, uint16_t id);
/* The phone's three space figures, in the order it gives them. */
QVX_API int32_t QVX_CALL WGiveSpaceInfoEelite(QvxHandle handle, uint32_t *first, uint32_t *second,
                                              uint32_t *third);
QVX_API int32_t QVX_CALL WGiveSpaceInfoEefull(QvxHandle handle, uint32_t *first, uint32_t *second,
                                              uint32_t *third);
QVX_API int32_t QVX_CALL WGiveSpaceInfo4Eelite(QvxHandle handle, uint32_t *first,
                                               uint32_t *second);
QVX_API int32_t QVX_CALL WEraseCompleteEelite(QvxHandle handle);
QVX_API int32_t QVX_CALL WEraseCompleteEefull(QvxHandle handle);
/* Waits up to 6 seconds for the phone to finish, asking once more after a transmission
 * error. */
QVX_API int32_t QVX_CALL WForceGarbageCollectionEefull(QvxHandle handle);
QVX_API int32_t QVX_CALL WInvalidateUserDataInstance(QvxHandle handle, uint8_t instance);
/* The store-error number (0 to 12) of the last failed store exchange, and its text. */
QVX_API uint32_t QVX_CALL GiveLastEeError(void);
QVX_API const char *QVX_CALL GiveEeErrorStringToErrorNum(uint32_t number);


/* ---- Block text files -----------------------------------------------------------------
 * Backup and restore of a whole store in a text file. The FILE * these functions take must
 * come from this library's own C runtime, for example from WFileOpen: a FILE * of another C
 * runtime (an application built against a different one on Windows) is not supported. */

/* Called after each block written: the first and last block identifier of the run and the
 * identifier just written. */
typedef void (QVX_CALL *QvxProgress)(uint16_t first, uint16_t last, uint16_t current);

/* fopen with the standard modes; other readers and writers may share the file. NULL when it
 * cannot be opened. */
QVX_API FILE *QVX_CALL WFileOpen(const char *name, const char *mode);
/* Returns 0, or -1 when closing fails. */
QVX_API int32_t QVX_CALL WFileClose(FILE *file);

/* Backup: appends every readable block of the store to the file, EELITE from identifier 0
 * and EEFULL from 5000 up to the store's highest identifier; progress (may be NULL) gets
 * (first, highest, identifier written). Identifiers the phone has no block for (store-error
 * 2) are passed over. Returns 1, or 0 when the highest identifier cannot be had (for EEFULL
 * also when it is below 5000), when the file does not take the text, or when a block could
 * not be read for any other reason (the other blocks are still written; progress tells
 * which). */
QVX_API int32_t QVX_CALL WComWriteUsedBlocksFromEeliteToFile(QvxHandle handle, FILE *file,
                                                            QvxProgress progress);
QVX_API int32_t QVX_CALL WComWriteUsedBlocksFromEefullToFile(QvxHandle handle, FILE *file,
                                                            QvxProgress progress);

/* Restore: parses the whole file, then writes its blocks in file order; progress (may be
 * NULL) gets (lowest, highest identifier in the file, identifier written) for each block
 * written. A block the phone answers "doesn't exist" (store-error 2) is passed over; after
 * any other failure the phone is switched back into service mode (WSetQVXMode) and pinged,
 * and the block is tried again, up to four times in all. Returns 1 when every other block was
 * written; 0 when the file does not parse (nothing is written), when the phone stops
 * answering the ping (the blocks before stay written, the rest untouched), or when a block
 * was given up after its four attempts (the remaining blocks are still written). */
QVX_API int32_t QVX_CALL WComWriteFromFileToEelite(QvxHandle handle, FILE *file,
                                                  QvxProgress progress);
QVX_API int32_t QVX_CALL WComWriteFromFileToEefull(QvxHandle handle, FILE *file,
                                                  QvxProgress progress);

QVX_EXTERN_C_END

#endif

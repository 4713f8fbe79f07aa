/* qvx: Identity, versions and hardware information. Include qvx.h rather than this file. */
#ifndef QVX_INFO_H
#define QVX_INFO_H

#include "qvx_defs.h"

QVX_EXTERN_C_BEGIN

/* ---- Versions and hardware information ------------------------------------------------
 * Each is one short exchange: a request frame, then the phone's answer of the same frame
 * type echoing the command byte, awaited within the port's time-out unless said otherwise.
 * "byte i" is data byte i of that answer, n its data length; numbers are little-endian.
 * Only the functions that name error pairs set the last-error word; the others fail with
 * the word as the frame layer left it. A null output pointer fails before anything is sent.
 * Outputs are written only on success unless said otherwise. */

/* ---- Buffer sizes the library writes at most ---- */
/* Bytes of the buffer of WGetHardwareVersion, WGetSoftwareVersion 1-4. */
#define QVX_VERSION_TEXT_SIZE 32
/* Bytes of the buffer of WGetSoftwareVersion selectors 5-15. */
#define QVX_LONG_VERSION_TEXT_SIZE 64
/* Bytes of the buffer of WGetPciVersion. */
#define QVX_PCI_TEXT_SIZE 32
/* Bytes of the buffer of WReadIntSWVersionLabel. */
#define QVX_LABEL_TEXT_SIZE 32
/* Bytes of the buffer of WReadSWVersion, WReadD27XSWVersion. */
#define QVX_SW_DATE_TEXT_SIZE 30
/* Bytes of the buffer of WGetMobileInformation, WGetD27XMobileInformation. */
#define QVX_MOBILE_INFO_SIZE 33
/* Bytes of the buffer of WGetHardwareData. */
#define QVX_HARDWARE_DATA_SIZE 29
/* Bytes of the buffer of WGet_HW_Properties. */
#define QVX_HW_PROPERTIES_SIZE 30
/* Bytes of the buffer of WSet_HW_Properties. */
#define QVX_HW_PROPERTY_VALUE_SIZE 5
/* Bytes of the buffer of WGet_FFS_Info, stored. */
#define QVX_FFS_STORED_SIZE 8
/* Bytes of the buffer of WGet_FFS_Info, current. */
#define QVX_FFS_CURRENT_SIZE 30
/* Bytes of the buffer of WReadBatteryID. */
#define QVX_BATTERY_ID_SIZE 8

/* The baseband's Gold version (1-12): reads the chip word at phone address 0xF07C
 * (WPeekWord); when that read fails, the first two bytes of WGetHardwareData selector 1.
 * The word is looked up in the Gold table; a word not in it, a failed or shorter read fail
 * with version unchanged. No error pair of its own (those of WPeekWord and
 * WGetHardwareData remain). */
QVX_API int32_t QVX_CALL WGetGoldVersion(QvxHandle handle, uint32_t *version);
/* Type 0x05: 0x21. Answer n = 3; id = bytes 1-2. */
QVX_API int32_t QVX_CALL WGetHardwareIdentification(QvxHandle handle, uint32_t *id);
/* Type 0x05: 0x24, selector. value = 0 before anything is sent, byte 2 on success.
 * Errors under identifier 64 (WGetHardwareInfo): 73 not sent, 74 no answer, 72 n other than
 * 3, 75 byte 1 not the selector, 76 a value of 0 (unsupported). */
QVX_API int32_t QVX_CALL WGetHardwareInfo(QvxHandle handle, uint8_t selector, uint32_t *value);
/* Type 0x05: 0x25, selector. length = 0 before anything is sent; on success length = n - 2
 * and those bytes from byte 2 on go to data (at most QVX_HARDWARE_DATA_SIZE).
 * Errors under identifier 72 (WGetHardwareData): 73 not sent, 74 no answer, 76 n = 2
 * (unsupported), 72 n = 1 or n = 32. */
QVX_API int32_t QVX_CALL WGetHardwareData(QvxHandle handle, uint8_t selector, uint32_t *length,
                                          uint8_t *data);

/* Peripheral identifiers, type 0x05. The answer must have its fixed length and echo the
 * sub-command in byte 1; any failure leaves id unchanged, no error pair of their own.
 * WReadBlueToothID: 0x72 0x04 under the port's time-out; n = 4; id = bytes 2-3.
 * WReadCameraID: 0x85 0x02; waits up to 3000 ms (set after the write, the port's time-out
 * restored on every path); n = 6; id = bytes 2-5.
 * WReadFMRadioID: 0x86 0x02; likewise with 1000 ms. */
QVX_API int32_t QVX_CALL WReadBlueToothID(QvxHandle handle, uint32_t *id);
/* The camera's identifier: 0x85 0x02, a wait of 3000 ms, n = 6, id = bytes 2-5. */
QVX_API int32_t QVX_CALL WReadCameraID(QvxHandle handle, uint32_t *id);
/* The FM radio's identifier: 0x86 0x02, a wait of 1000 ms, n = 6, id = bytes 2-5. */
QVX_API int32_t QVX_CALL WReadFMRadioID(QvxHandle handle, uint32_t *id);

/* Clears QVX_VERSION_TEXT_SIZE bytes of text, then by selector:
 *  1, 4, 5, 6: type 0x05 0x24 selector; n = 3, byte 1 = selector; "%d" of byte 2 (0 too).
 *     Errors under identifier 64: 74 no answer, 72 wrong n, 75 wrong selector.
 *  7, 14, 15: "%d" (signed) of WReadBlueToothID, WReadCameraID, WReadFMRadioID.
 *  9: type 0x05 0x8D 0x02; n = 6, byte 1 = 2; "%d" (signed) of bytes 2-5.
 *  12: type 0x05 0x82 12; byte 1 = 12; the n - 2 bytes from byte 2 on as they are.
 *  13: the 8 bytes of WReadBatteryID as they are.
 *  other selectors send nothing and fail. On failure the text stays cleared. */
QVX_API int32_t QVX_CALL WGetHardwareVersion(QvxHandle handle, uint8_t selector, char *text);
/* Clears QVX_VERSION_TEXT_SIZE bytes of text, then by selector:
 *  1: type 0x0E 0x03; n >= 2; "%d" of byte 1.
 *  2, 3: as WGetHardwareVersion 1 (same error pairs).
 *  4: type 0x0E 0x08; n >= 17; "DD.MM.YY, hh:mm:ss": the date (bytes 1-8), ", ", the time
 *     (bytes 9-16), each ending early at a zero byte with its places zero, then a zero.
 *  5-15: type 0x05 0x83 (selector - 5); byte 1 = selector - 5; the n - 2 bytes from byte 2
 *     on, and when the answer was full (n = 32) the whole data of the next frame after them;
 *     terminated. The text takes up to 62 characters: text must hold
 *     QVX_LONG_VERSION_TEXT_SIZE bytes for these selectors.
 *  other selectors send nothing and fail. */
QVX_API int32_t QVX_CALL WGetSoftwareVersion(QvxHandle handle, uint8_t selector, char *text);
/* text[0] = 0 first. Type 0x0E: 0x10, selector; the n - 2 bytes from byte 2 on, terminated
 * (QVX_PCI_TEXT_SIZE). Errors under identifier 64: 73 not sent, 74 no answer, 75 n < 2 or
 * byte 1 not the selector. */
QVX_API int32_t QVX_CALL WGetPciVersion(QvxHandle handle, uint8_t selector, char *text);
/* The software's build date and time as "Date: DD.MM.YY Time: hh:mm:ss" in 30 bytes
 * (QVX_SW_DATE_TEXT_SIZE): "Date: " at 0, the date at 6-13, " Time: " at 14, the time at
 * 21-28, a zero at 29; a date or time shorter than 8 characters ends at its first zero byte,
 * its other places zero.
 * WReadSWVersion: type 0x05 0x3B for the software information record's address (n >= 5),
 * then 16 bytes from there (WPeekMemory). WReadD27XSWVersion: type 0x0E 0x08 (n >= 17),
 * the date in bytes 1-8, the time in bytes 9-16. Text unchanged on failure. */
QVX_API int32_t QVX_CALL WReadSWVersion(QvxHandle handle, char *text);
/* The same text from type 0x0E 0x08 (n >= 17): the date in bytes 1-8, the time in 9-16. */
QVX_API int32_t QVX_CALL WReadD27XSWVersion(QvxHandle handle, char *text);
/* Fills the 33-byte record (QVX_MOBILE_INFO_SIZE): info[0] a variant byte, info[1..16] and
 * info[17..32] two 16-character texts (each copied up to a zero byte and zero-filled; a full
 * field has no terminator).
 * WGetMobileInformation: type 0x05 0x3B for the record's address (n >= 5), then one read of
 * offsets 80-127 there: the byte at 80, the texts at 96 and 112.
 * WGetD27XMobileInformation: type 0x0E 0x03 (n >= 2, info[0] = byte 1), then 0x09 and 0x07
 * (each text at most min(n - 1, 16) bytes from byte 1 on). A failed step leaves the fields
 * written before it. */
QVX_API int32_t QVX_CALL WGetMobileInformation(QvxHandle handle, uint8_t *info);
/* The same record from type 0x0E 0x03, 0x09 and 0x07, as described above. */
QVX_API int32_t QVX_CALL WGetD27XMobileInformation(QvxHandle handle, uint8_t *info);
/* text[0] = 0 first. Type 0x05: 0x95; 2 <= n <= 32; the n - 1 bytes from byte 1 on,
 * terminated (QVX_LABEL_TEXT_SIZE). */
QVX_API int32_t QVX_CALL WReadIntSWVersionLabel(QvxHandle handle, char *text);
/* Type 0x05: 0x28, *selector. After the write the port's time-out is set to 100 ms and LEFT
 * at 100 ms for all later calls (also when no answer comes). n >= 2; the n - 2 bytes from
 * byte 2 on go to out (at most QVX_HW_PROPERTIES_SIZE). */
QVX_API int32_t QVX_CALL WGet_HW_Properties(QvxHandle handle, uint8_t *selector, uint8_t *out);
/* Type 0x05: 0x29, *selector, the 5 bytes at value. Returns 1 when the frame was written;
 * no answer is read. */
QVX_API int32_t QVX_CALL WSet_HW_Properties(QvxHandle handle, uint8_t *selector, const uint8_t *value);
/* The flash file system's identity against the one stored in EELITE block 219. Type 0x23:
 * 0x05; after the write the port's time-out is set to 100 ms and LEFT at 100 ms for all later
 * calls. An answer of n >= 2 is needed; then block 219 is read whole (at most
 * QVX_FFS_STORED_SIZE bytes: a larger block fails, store-error 5). same = 1 when the block
 * has 8 bytes, the answer 10 and bytes 2-9 equal them, else 0; stored receives the block's
 * bytes, current the n - 2 answer bytes from byte 2 on (at most QVX_FFS_CURRENT_SIZE).
 * On failure nothing is written. */
QVX_API int32_t QVX_CALL WGet_FFS_Info(QvxHandle handle, uint32_t *same, uint8_t *stored,
                                       uint8_t *current);
/* Reads EEFULL block 5415 whole into buffer (WReadEefullBlock): the buffer must hold the
 * block's size, which WGiveEefullBlockVersionAndSize(handle, 5415, ...) reports (at most
 * 65535 bytes). Size and version are not returned. */
QVX_API int32_t QVX_CALL WReadCInfoFromEEFULL(QvxHandle handle, uint8_t *buffer);
/* Type 0x05: 0x88 0x02; n = 10, byte 1 = 2; the 8 bytes 2-9 go to id. */
QVX_API int32_t QVX_CALL WReadBatteryID(QvxHandle handle, uint8_t *id);
/* Type 0x05: 0x88 0x03; n = 4, byte 1 = 3; status = bytes 2-3. */
QVX_API int32_t QVX_CALL WGetBatteryPinStatus(QvxHandle handle, uint32_t *status);
/* Type 0x05: 0x70; 1 when the echo arrives. */
QVX_API int32_t QVX_CALL WResetGprsBLERCounter(QvxHandle handle);
/* Type 0x05: 0x71; n >= 5; first = bytes 1-2, second = bytes 3-4. */
QVX_API int32_t QVX_CALL WGetGprsBLERCounter(QvxHandle handle, uint16_t *first, uint16_t *second);
/* Information elements, type 0x0E 0x0B (WGetIEListCommand, WGetSingleIECommand).
 * WGetIEList: list holds capacity 16-bit identifiers, count the number filled. It fails
 * without sending for capacity < 2, a null count or list, or *count > capacity. The start
 * identifier is 0 when *count is 0, else list[*count - 1] (continuing a previous call); count
 * is reset to 0. Each answer (n >= 2, else failure) carries k in byte 1 and k identifiers
 * from byte 2 on; whole identifiers inside the answer are appended while count is below
 * capacity. It ends with 1 when k < 15 or the list is full; otherwise it asks again with the
 * same start. An answer of k >= 15 that adds nothing fails with the entries kept.
 * WGetSingleIE: *value holds the identifier on entry; n >= 2; value = 0, and then 1 when byte
 * 1 is 0 (no such element); else n >= 4 and value = bytes 2-3. */
QVX_API int32_t QVX_CALL WGetIEList(QvxHandle handle, uint32_t capacity, uint32_t *count, uint16_t *list);
/* One information element: *value holds its identifier on entry and its value after (0 for
 * an element the phone does not have), as described above. */
QVX_API int32_t QVX_CALL WGetSingleIE(QvxHandle handle, uint16_t *value);
/* Sends WRequestBootPINSettingCommand(handle, pin) (pin null: no PIN, else 16 bytes); the
 * answer is type 0x0E 0x0C with n >= 2; status = byte 1. */
QVX_API int32_t QVX_CALL WRequestBootPINSetting(QvxHandle handle, uint32_t *status, const uint8_t *pin);

/* ---- Identity over AT commands -----------------------------------------------------------
 * The AT commands go out with WRemoteControl (type 0x06: 0xF0 and the text); each answer line
 * comes back as a type-0x06 frame whose text runs from data byte 1 to the frame's end (at
 * most 31 bytes). After the answer they need, the AT readers read and drop further type-0x06
 * frames (each within the port's time-out) until none comes, at most 32. They fail when the
 * command cannot be sent or their first answer is missing or lacks its marker, and return 1
 * otherwise even when the text looks wrong; nothing is taken from past the answer's text.
 * No function here sets the last-error word itself (the frame layer may), and the
 * customer-IMEI functions leave the store-error number as it was. */

/* Bytes of the buffer of WReadIMEI, WGetIMEI, WReadSerialNumber, WReadCustomerIMEI. */
#define QVX_IMEI_SIZE 16
/* Bytes of the buffer of WReadIMSI, WReadSimCardId. */
#define QVX_SIM_TEXT_SIZE 21

/* "AT+CGSN\r". From the first answer: behind "+CGSN:" (7 places after its start, 8 when the
 * whole text is exactly 25 characters, the quoted form), else from text position 2; up to 15
 * characters (a zero or the text's end ends them early, the rest zero), then a zero at 15.
 * When no answer comes: type 0x0E 0x0A, and the characters from data byte 2 on that arrived
 * (at most 15; an answer without any fails). */
QVX_API int32_t QVX_CALL WReadIMEI(QvxHandle handle, char *imei);
/* Type 0x0E: 0x0A. WGetIMEI needs the full answer of 18 bytes; WReadSerialNumber takes the
 * characters that arrived (at least one). 15 characters from data byte 2 on and a zero. */
QVX_API int32_t QVX_CALL WGetIMEI(QvxHandle handle, char *imei);
/* As WGetIMEI, taking the characters that arrived (at least one). */
QVX_API int32_t QVX_CALL WReadSerialNumber(QvxHandle handle, char *imei);
/* Type 0x05: 0xA0; the answer must have 2 bytes; 1 when byte 1 is 0. */
QVX_API int32_t QVX_CALL WInitIMEI(QvxHandle handle);
/* Type 0x05: 0x39; 1 when the echo arrives. */
QVX_API int32_t QVX_CALL WSimulateChipCard(QvxHandle handle);
/* "AT+CIMI\r": 20 characters from text position 2 and a zero (QVX_SIM_TEXT_SIZE), cut at the
 * first character whose signed value is below that of "0" (control characters, bytes of
 * 0x80 and above). */
QVX_API int32_t QVX_CALL WReadIMSI(QvxHandle handle, char *imsi);
/* "AT^SCID\r": 20 characters from 7 places after "^SCID:", cut as the IMSI. An answer
 * without the marker (a phone without SIM says ERROR) fails with id untouched. */
QVX_API int32_t QVX_CALL WReadSimCardId(QvxHandle handle, char *id);
/* "AT+CREG?\r": the first answer must hold "+CREG:", then "OK" must come in the next answer
 * or the one after (a silent wait fails). state = the digit 9 places after the marker's start,
 * 0 to 5; a place past the text, a non-digit or another value fails. No drain. */
QVX_API int32_t QVX_CALL WGetNetworkState(QvxHandle handle, uint32_t *state);
/* "AT+CXXPIN\r" with the marker "+CXXPIN:", as WGetNetworkState. The value starts 9 places
 * after the marker and has two digits when the rest of the text from there has even length,
 * one when odd; 0 to 18 are returned as they are, 99 as 19, anything else fails. */
QVX_API int32_t QVX_CALL WGetChipCardState(QvxHandle handle, uint32_t *state);
/* Customer IMEI, block-store frames (type 0x14, last byte the XOR of the others), one try, a
 * busy answer refused. A null pointer gives 0 at once.
 * WSetCustomerIMEIMode: sends 0x60, *mode; *mode = 0xFF; an answer of 4 bytes repeating 0x60
 * sets *mode = byte 1 and gives 1 when that is 0, else 0.
 * WGetCustomerIMEIMode: sends 0x63, *mode; *mode = 0xFF; an answer repeating 0x63 sets
 * *mode = byte 1 and gives 1 with 3 bytes, 0 with 4; any other answer 0.
 * WReadCustomerIMEI: sends 0x62; imei = 0xFF and 15 zeros first; an answer of 10 bytes gives
 * 15 digit characters (bytes 1-7 low half first, then the high half of byte 8) and a zero. */
QVX_API int32_t QVX_CALL WSetCustomerIMEIMode(QvxHandle handle, uint8_t *mode);
/* Sends 0x63, *mode; *mode = byte 1 of the answer; 1 with 3 bytes, 0 with 4 (see above). */
QVX_API int32_t QVX_CALL WGetCustomerIMEIMode(QvxHandle handle, uint8_t *mode);
/* Sends 0x62; 15 digit characters and a zero from a 10-byte answer (see above). */
QVX_API int32_t QVX_CALL WReadCustomerIMEI(QvxHandle handle, char *imei);

/* ---- Flash identifiers, serial numbers, exit codes and burn-in ---------------------------
 * No function here sets the last-error word but WInitBurnInMode; block-store failures leave
 * their reason in the store-error number (GiveLastEeError). */

/* Bytes of the buffer of WGetExitCode: 10 characters and a zero. */
#define QVX_EXIT_TEXT_SIZE 11
/* Bytes of the buffer of WGetExitCode_N83ff. */
#define QVX_EXIT_RECORD_SIZE 124
/* Bytes of the buffer of WGetExitList_N83ff, one entry. */
#define QVX_EXIT_ENTRY_SIZE 22
/* Bytes of the buffer of WReadFlashIDs. */
#define QVX_FLASH_ID_WORDS 5
/* Bytes of the buffer of WGetFlashSerialNumber, WGetBlnFlashSerialNumber. */
#define QVX_FLASH_SERIAL_SIZE 4
/* Bytes of the buffer of WGetDallasSerialNumber. */
#define QVX_DALLAS_ID_SIZE 8
/* Bytes of the buffer of WFreezeSecurityData(COMMAND). */
#define QVX_FREEZE_DATA_SIZE 15

/* Reads EEFULL block 5001 whole (at most 32 bytes; a larger block fails). With at least 14
 * bytes: text = bytes 0-9 and a zero, code = bytes 10-13. Otherwise 0 with ten 0xFF text bytes,
 * a zero at text[10] and code 0xFFFFFFFF. */
QVX_API int32_t QVX_CALL WGetExitCode(QvxHandle handle, uint32_t *code, char *text);
/* Deletes EEFULL block 5001 (WDeleteEefullDataBlock). */
QVX_API int32_t QVX_CALL WDeleteExitCode(QvxHandle handle);
/* Clear the exit record (5335 and 5001) or the exit list (5336 and 5004): asks for the highest
 * EEFULL identifier (failure: 0), then, for each block the store reaches, asks its size and
 * version and re-creates it empty with them (WGenerateEmptyEefullBlock). 1 when at least one
 * block was re-created. */
QVX_API int32_t QVX_CALL WDeleteExitCode_N83ff(QvxHandle handle);
/* As WDeleteExitCode_N83ff for the exit lists 5336 and 5004. */
QVX_API int32_t QVX_CALL WDeleteExitList_N83ff(QvxHandle handle);
/* Needs the highest EEFULL identifier to be at least 5335; reads that block (at most 1000
 * bytes; larger fails) and copies its first 124 bytes to record (QVX_EXIT_RECORD_SIZE), 0xFF
 * where the block is shorter. */
QVX_API int32_t QVX_CALL WGetExitCode_N83ff(QvxHandle handle, uint8_t *record);
/* Needs the highest EEFULL identifier to be at least 5336; reads that block (at most 1000
 * bytes, 0xFF behind a shorter one). Entries are 22 bytes; one whose bytes 2-3 are 0xFFFF ends
 * the list. Bytes 1-21 of each entry go to bytes 1-21 of list entry i (22 bytes apart; byte 0
 * of each list entry is left as it was), at most capacity entries and at most the 45 whole
 * entries of the block. count = the number copied (0 when the first entry ends the list);
 * unchanged on failure. */
QVX_API int32_t QVX_CALL WGetExitList_N83ff(QvxHandle handle, uint8_t *list, uint32_t capacity,
                                            uint32_t *count);
/* The flash chips' identifiers, 5 words (QVX_FLASH_ID_WORDS), all 0xFFFF first; the fifth
 * stays 0xFFFF. Type 0x05 0x3B (not sent: 0); the record's base is its address - 0x100, or
 * 0x7FE00 when no answer (or one too short for the address) comes. The marker word at base +
 * 0x24 (WPeekMemory): 0x0010, words 0-1 from base + 0x26 and 2-3 from base + 0x32; 0xFFFF,
 * words 0 and 1 = the two bytes at base + 0x18; any other marker or failed read: 0. */
QVX_API int32_t QVX_CALL WReadFlashIDs(QvxHandle handle, uint16_t *ids);
/* Type 0x05: 0x23. number = bytes 1-4; bytes = its 4 bytes, lowest first. A number of 0
 * fails. An answer shorter than 5 bytes (WGetBlnFlashSerialNumber: of other than 5 bytes)
 * sets number to 0 and fails; without an answer number is unchanged. */
QVX_API int32_t QVX_CALL WGetFlashSerialNumber(QvxHandle handle, uint32_t *number, uint8_t *bytes);
/* As WGetFlashSerialNumber; an answer of other than 5 bytes sets number to 0 and fails. */
QVX_API int32_t QVX_CALL WGetBlnFlashSerialNumber(QvxHandle handle, uint32_t *number, uint8_t *bytes);
/* Type 0x05: 0x4C; the answer must have 9 bytes; id = bytes 1-8 (QVX_DALLAS_ID_SIZE). */
QVX_API int32_t QVX_CALL WGetDallasSerialNumber(QvxHandle handle, uint8_t *id);
/* Sends the freeze message: type 0x14, 17 bytes: 0x52, the 15 data bytes, the XOR of those
 * 16. Returns WComWrite's result; a null data is refused with (WComWrite, 68). */
QVX_API int32_t QVX_CALL WFreezeSecurityDataCOMMAND(QvxHandle handle, const uint8_t *data);
/* status = 1 first; sends WFreezeSecurityDataCOMMAND, then reads the answer as the block
 * service reads its own (the next frame of any type, a busy answer refused), which must
 * repeat 0x52 and have 4 bytes whose XOR is 0; status = bytes 1-2. The store-error number is
 * left as it was. */
QVX_API int32_t QVX_CALL WFreezeSecurityData(QvxHandle handle, const uint8_t *data, uint32_t *status);
/* Starts the burn-in from the boot ROM: 19200 baud, even parity, the wake-up, the boot block
 * with 8, 128, 1 (WBoot), then the line restored (DTR low, parity none, the entry baud rate).
 * (43, 18) when the boot ROM does not wake, (43, 19) when the boot block is not acknowledged,
 * each stored after the restore. The result is 1 only when the restore succeeded too. No
 * ping, no DSP. */
QVX_API int32_t QVX_CALL WInitBurnInMode(QvxHandle handle);

QVX_EXTERN_C_END

#endif

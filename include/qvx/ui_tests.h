/* qvx: Keypad, display, light, audio, vibra and accessory tests. Include qvx.h rather than this file. */
#ifndef QVX_UI_TESTS_H
#define QVX_UI_TESTS_H

#include "qvx_defs.h"
#include "transport.h"

QVX_EXTERN_C_BEGIN

/* ---- Keypad ---------------------------------------------------------------------------
 * Every request is a type-0x05 frame; answers are awaited within the port's time-out.
 * Keys are characters: '0'-'9', '*', '#', '(', ')' and letters. The press functions take
 * letters in either case; the get functions give lower case (the HT09: upper case). A key
 * byte is the model's 7-bit code with the key-state flag in bit 7 (the Z9: the whole byte
 * is the code). Unless a function says otherwise, failures store no error pair of their
 * own: the word is what WComWrite or WComRead left. */

/* Send-only: 0x0A (keypad to the PC), 0x0B (keypad back to the phone), 0x06 keyByte (a key
 * press). WComWrite's result. */
QVX_API int32_t QVX_CALL WRedirectKey(QvxHandle handle);
QVX_API int32_t QVX_CALL WRestoreKey(QvxHandle handle);
QVX_API int32_t QVX_CALL WPressKey(QvxHandle handle, uint8_t key_byte);

/* 0x0A (0x0B) and waits for its echo: 1 when it came. */
QVX_API int32_t QVX_CALL WRedirectKeypad(QvxHandle handle);
QVX_API int32_t QVX_CALL WRestoreKeypad(QvxHandle handle);

/* Press: 0x06 and the model's code for `key`, with bit 7 set when state is exactly 1;
 * waits for the 0x06 echo (1 when it came). A key the model lacks: 0 with nothing sent and
 * the error word unchanged.
 * Get (all but the HT09): waits for a key report 0x0C, keyByte that the phone sends by
 * itself. 1 with *key and *state (bit 7 as 0 or 1) for a known code; for an unknown code 0
 * with *state written and *key unchanged; no report, or one without its key byte: 0 with
 * both unchanged.
 * WGetHT09Keypad sends 0x0C first and needs an answer of at least 2 bytes: (81, 73) not
 * sent, (81, 74) no answer, (81, 10) shorter; code 0 reads as ' '. */
QVX_API int32_t QVX_CALL WPressR62Keypad(QvxHandle handle, char key, int32_t state);
QVX_API int32_t QVX_CALL WGetR62Keypad(QvxHandle handle, char *key, uint32_t *state);
QVX_API int32_t QVX_CALL WPressD27XKeypad(QvxHandle handle, char key, int32_t state);
QVX_API int32_t QVX_CALL WGetD27XKeypad(QvxHandle handle, char *key, uint32_t *state);
QVX_API int32_t QVX_CALL WPressV28Keypad(QvxHandle handle, char key, int32_t state);
QVX_API int32_t QVX_CALL WGetV28Keypad(QvxHandle handle, char *key, uint32_t *state);
QVX_API int32_t QVX_CALL WPressG74Keypad(QvxHandle handle, char key, int32_t state);
QVX_API int32_t QVX_CALL WGetG74Keypad(QvxHandle handle, char *key, uint32_t *state);
QVX_API int32_t QVX_CALL WPressG74HingeKeypad(QvxHandle handle, char key, int32_t state);
QVX_API int32_t QVX_CALL WGetG74HingeKeypad(QvxHandle handle, char *key, uint32_t *state);
QVX_API int32_t QVX_CALL WPressJ68Keypad(QvxHandle handle, char key, int32_t state);
QVX_API int32_t QVX_CALL WGetJ68Keypad(QvxHandle handle, char *key, uint32_t *state);
QVX_API int32_t QVX_CALL WPressN83Keypad(QvxHandle handle, char key, int32_t state);
QVX_API int32_t QVX_CALL WGetN83Keypad(QvxHandle handle, char *key, uint32_t *state);
QVX_API int32_t QVX_CALL WPressN83SliderKeypad(QvxHandle handle, char key, int32_t state);
QVX_API int32_t QVX_CALL WGetN83SliderKeypad(QvxHandle handle, char *key, uint32_t *state);
QVX_API int32_t QVX_CALL WPressHT09Keypad(QvxHandle handle, char key, int32_t state);
QVX_API int32_t QVX_CALL WGetHT09Keypad(QvxHandle handle, char *key, uint32_t *state);

/* Z9: 0x06 and the Z9 code, ORed with 0x80 for state 1 (codes with bit 7 set already send
 * the same byte for both states); as the other press functions otherwise. */
QVX_API int32_t QVX_CALL WPressKeypadZ9(QvxHandle handle, char key, int32_t state);

/* One record of a Z9 key scan: the key character of the reported code ('?' for a code the
 * Z9 map lacks) and the event byte that followed it. Bytes 1 to 3 are never written. */
typedef struct KeyScanRecord {
    char key;
    uint8_t unused[3];
    uint32_t event;
} KeyScanRecord;

/* Sends 0x89 and waits for its answer 0x89, code, status; the expected *key is not sent.
 * Once the answer came, *key becomes the reported key ('?' if unknown). Status 1: *result 1,
 * returns 1. Status 2 and the reported code is the expected key's: *result 0, returns 1.
 * Anything else (another key, a key the Z9 lacks, another status, a short answer): *result
 * 2, returns 0. Not sent or no answer: 0, *key and *result unchanged. */
QVX_API int32_t QVX_CALL WTestKeyZ9(QvxHandle handle, char *key, uint32_t *result);
/* Sends 0x89, waits for its echo, then reads and drops frames until the line is quiet for
 * one time-out. 1 when the echo came. */
QVX_API int32_t QVX_CALL WStartScanKeypadZ9(QvxHandle handle);
/* Sends 0x89 and collects the report: (code, event) byte pairs from the answer's byte 1
 * on and, when that answer is full (32 bytes), from every following frame of any type
 * until a read fails, as one stream. *count is the capacity of `records` on entry and the
 * number of records stored on return. 1 when the echo came and every record fitted; 0
 * when records were dropped (the report is still read to its end, *count = capacity), or
 * with *count unchanged when the request was not sent or no answer came. */
QVX_API int32_t QVX_CALL WStopScanKeypadZ9(QvxHandle handle, uint32_t *count, KeyScanRecord *records);

/* Sends 0x79, key ('p' goes out as 's'), state; no answer. 1 when written, else (76, 73). */
QVX_API int32_t QVX_CALL WSetSliderKeyInterruptState(QvxHandle handle, char key, uint8_t state);
/* Sends 0x80 and needs an answer of at least 2 bytes: *first = byte 1 non-zero, *second =
 * byte 2 non-zero (0 when the answer has no byte 2). Errors (75, 73) not sent, (75, 74) no
 * answer, (75, 10) shorter; outputs unchanged then. */
QVX_API int32_t QVX_CALL WTestSliderKeyState(QvxHandle handle, uint32_t *first, uint32_t *second);

QVX_EXTERN_C_END

#endif

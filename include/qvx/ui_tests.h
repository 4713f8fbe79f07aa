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
/* Sends type 0x05: 0x0B, the keypad back to the phone; waits for nothing.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WRestoreKey(QvxHandle handle);
/* Sends type 0x05: 0x06, key_byte, one key press; waits for nothing.
 * Returns 1 when written; 0 with (WComWrite, 6) when not. */
QVX_API int32_t QVX_CALL WPressKey(QvxHandle handle, uint8_t key_byte);

/* 0x0A (0x0B) and waits for its echo: 1 when it came. */
QVX_API int32_t QVX_CALL WRedirectKeypad(QvxHandle handle);
/* Same as WRedirectKeypad with 0x0B: gives the keypad back to the phone. */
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
/* The R62 key-report reader described above: waits for 0x0C and the key byte. */
QVX_API int32_t QVX_CALL WGetR62Keypad(QvxHandle handle, char *key, uint32_t *state);
/* Same as WPressR62Keypad with the D27X key map. */
QVX_API int32_t QVX_CALL WPressD27XKeypad(QvxHandle handle, char key, int32_t state);
/* Same as WGetR62Keypad with the D27X key map. */
QVX_API int32_t QVX_CALL WGetD27XKeypad(QvxHandle handle, char *key, uint32_t *state);
/* Same as WPressR62Keypad with the V28 key map. */
QVX_API int32_t QVX_CALL WPressV28Keypad(QvxHandle handle, char key, int32_t state);
/* Same as WGetR62Keypad with the V28 key map. */
QVX_API int32_t QVX_CALL WGetV28Keypad(QvxHandle handle, char *key, uint32_t *state);
/* Same as WPressR62Keypad with the G74 key map. */
QVX_API int32_t QVX_CALL WPressG74Keypad(QvxHandle handle, char key, int32_t state);
/* Same as WGetR62Keypad with the G74 key map. */
QVX_API int32_t QVX_CALL WGetG74Keypad(QvxHandle handle, char *key, uint32_t *state);
/* Same as WPressR62Keypad with the G74Hinge key map. */
QVX_API int32_t QVX_CALL WPressG74HingeKeypad(QvxHandle handle, char key, int32_t state);
/* Same as WGetR62Keypad with the G74Hinge key map. */
QVX_API int32_t QVX_CALL WGetG74HingeKeypad(QvxHandle handle, char *key, uint32_t *state);
/* Same as WPressR62Keypad with the J68 key map. */
QVX_API int32_t QVX_CALL WPressJ68Keypad(QvxHandle handle, char key, int32_t state);
/* Same as WGetR62Keypad with the J68 key map. */
QVX_API int32_t QVX_CALL WGetJ68Keypad(QvxHandle handle, char *key, uint32_t *state);
/* Same as WPressR62Keypad with the N83 key map. */
QVX_API int32_t QVX_CALL WPressN83Keypad(QvxHandle handle, char key, int32_t state);
/* Same as WGetR62Keypad with the N83 key map. */
QVX_API int32_t QVX_CALL WGetN83Keypad(QvxHandle handle, char *key, uint32_t *state);
/* Same as WPressR62Keypad with the N83Slider key map. */
QVX_API int32_t QVX_CALL WPressN83SliderKeypad(QvxHandle handle, char key, int32_t state);
/* Same as WGetR62Keypad with the N83Slider key map. */
QVX_API int32_t QVX_CALL WGetN83SliderKeypad(QvxHandle handle, char *key, uint32_t *state);
/* Same as WPressR62Keypad with the HT09 key map. */
QVX_API int32_t QVX_CALL WPressHT09Keypad(QvxHandle handle, char key, int32_t state);
/* The HT09 reader described above: sends 0x0C and reads its answer; keys in upper case.
 * Its pairs carry identifier 81. */
QVX_API int32_t QVX_CALL WGetHT09Keypad(QvxHandle handle, char *key, uint32_t *state);

/* Z9: 0x06 and the Z9 code, ORed with 0x80 for state 1 (codes with bit 7 set already send
 * the same byte for both states); as the other press functions otherwise. */
QVX_API int32_t QVX_CALL WPressKeypadZ9(QvxHandle handle, char key, int32_t state);

/* One record of a Z9 key scan: the key character of the reported code ('?' for a code the
 * Z9 map lacks) and the event byte that followed it. Bytes 1 to 3 are never written. */
typedef struct KeyScanRecord {
    /* The key character of the reported code, '?' for one the Z9 map lacks. */
    char key;
    /* Never written. */
    uint8_t unused[3];
    /* The event byte that followed the code. */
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

/* ---- Display --------------------------------------------------------------------------
 * Bitmaps are 1 bit a pixel (1 = on), ceil(width / 8) bytes a line unless a writer takes
 * its own line length, most significant bit leftmost, lines one after another. Requests are
 * type-0x05 frames answered by their command byte within the port's time-out; failures
 * store no pair of their own unless a function says so. */

/* 0x0D (display to the PC) / 0x0E (back to the phone) / 0x40 (switch off) / 0x10 value (set
 * the contrast) / 0xA2 display (make it the active one): 1 when the echo came. */
QVX_API int32_t QVX_CALL WRedirectDisplay(QvxHandle handle);
/* Same as WRedirectDisplay with 0x0E: gives the display back to the phone. */
QVX_API int32_t QVX_CALL WRestoreDisplay(QvxHandle handle);
/* Same as WRedirectDisplay with 0x40: switches the display off. */
QVX_API int32_t QVX_CALL WSwitchOffDisplay(QvxHandle handle);
/* Same as WRedirectDisplay with 0x10, value: sets the contrast. */
QVX_API int32_t QVX_CALL WSetDisplayContrast(QvxHandle handle, uint8_t value);
/* Same as WRedirectDisplay with 0xA2, display: makes that display the active one. */
QVX_API int32_t QVX_CALL WSetActiveDisplay(QvxHandle handle, uint8_t display);
/* Send-only: 0x09, state (the phone's meaning). WComWrite's result. */
QVX_API int32_t QVX_CALL WDisplayState(QvxHandle handle, uint8_t state);

/* 0x07; the answer of exactly 5 bytes carries the buffer address (bytes 1-4). Not sent, no
 * answer or another length: 0 with (36, 43), *address unchanged. */
QVX_API int32_t QVX_CALL WGetDisplayBufferAddress(QvxHandle handle, uint32_t *address);
/* Sends nothing; waits for a display event 0x0F the phone sends by itself, exactly 5 bytes:
 * a to d = bytes 1 to 4. Otherwise 0 with the outputs unchanged. */
QVX_API int32_t QVX_CALL WGetDisplay(QvxHandle handle, uint8_t *a, uint8_t *b, uint8_t *c, uint8_t *d);

/* Writing lines: the first line is clamped to the display's lines and the count to what is
 * left; the buffer address is asked for (WGetDisplayBufferAddress), the lines are poked from
 * `data` (which holds them from the first line on) to address + bytesPerLine × first up to
 * address + bytesPerLine × (first + count) (WPokeMemory), then the update 0x08, x 0, y first,
 * width, height count (WDispUpdate) and its echo. 1 when the echo came; the failing step's
 * error word otherwise (a count of 0 ends at WPokeMemory with (WPokeMemory, 14)).
 * WWriteDisplay: 80 lines of 13 bytes, width 101. WWriteDisplayGeneric: 80 lines of
 * ceil(width / 8) bytes. WWriteDisplaywithanysize: totalLines lines of bytesPerLine bytes.
 * WWriteD27XDisplay: 25 lines of 12 bytes, width 96; after the first echo it waits 100 ms
 * and sends an update of all zeros, whose echo it waits for too. */
QVX_API int32_t QVX_CALL WWriteDisplay(QvxHandle handle, uint16_t first_line, uint16_t line_count,
                                       const uint8_t *data);
/* Same as WWriteDisplay for 80 lines of ceil(width / 8) bytes, width pixels wide. */
QVX_API int32_t QVX_CALL WWriteDisplayGeneric(QvxHandle handle, uint16_t first_line,
                                              uint16_t line_count, uint16_t width, const uint8_t *data);
/* Same as WWriteDisplay for total_lines lines of bytes_per_line bytes, width pixels wide. */
QVX_API int32_t QVX_CALL WWriteDisplaywithanysize(QvxHandle handle, uint16_t first_line,
                                                  uint16_t total_lines, uint16_t width,
                                                  uint16_t line_count, uint16_t bytes_per_line,
                                                  const uint8_t *data);
/* Same as WWriteDisplay for the D27X: 25 lines of 12 bytes, width 96; after the first echo
 * it waits 100 ms and sends an update of all zeros, whose echo it waits for too. */
QVX_API int32_t QVX_CALL WWriteD27XDisplay(QvxHandle handle, uint16_t first_line, uint16_t line_count,
                                           const uint8_t *data);

/* 0x8E, 0x05 under a 1000 ms time-out (the port's own put back): the answer of exactly 3
 * bytes with byte 1 = 0x05 gives *value = byte 2. Otherwise 0, *value unchanged. */
QVX_API int32_t QVX_CALL WReadDisplayContrastValue(QvxHandle handle, uint8_t *value);
/* 0x8E, 0x04, value (4 bytes) under a 1000 ms time-out: the answer of exactly 6 bytes with
 * byte 1 = 0x04 gives *result = bytes 2-5. Otherwise 0, *result unchanged. */
QVX_API int32_t QVX_CALL WDisplayRWTest(QvxHandle handle, uint32_t value, uint32_t *result);
/* 0x14; the answer's byte 1 is *type (the phone's meaning). An answer without it: 0. */
QVX_API int32_t QVX_CALL WGetR62DisplayType(QvxHandle handle, uint8_t *type);
/* 0x78, pattern: the phone draws a pattern of its own. 1 for the answer 0x78, pattern; any
 * other answer: 0 with (53, 74). */
QVX_API int32_t QVX_CALL WGenerateDisplayPattern(QvxHandle handle, uint8_t pattern);
/* Bytes 0 and 1 of EEFULL block 5007 both = contrast / bytes 2 and 3 = vref, low byte first
 * (WWriteEefull). 1 when both bytes were written, else 0 with the block service's state. */
QVX_API int32_t QVX_CALL WWriteDisplayContrastToEEFull(QvxHandle handle, uint8_t contrast);
/* Same as WWriteDisplayContrastToEEFull for vref: bytes 2 and 3 of block 5007, low byte
 * first. */
QVX_API int32_t QVX_CALL WWriteVRefForDisplayContrastToEefull(QvxHandle handle, uint16_t vref);

/* Test patterns, drawn on the PC and written as lines: 0 "cls", 1 "Fill", 2 "Grid", 3
 * "Chess", 4 "InverseChess", 5 "FillLeft", 6 "FillRight", 7 "TextAndCross" (the contrast
 * card), 8-10 the card with "F1", "F5", "F9". A card too small for a part of it draws what
 * fits inside the picture. A pattern out of range: 0 with (53, 66) and nothing sent.
 * WWriteGenericDisplayPattern: at height × width, through WWriteDisplayGeneric (at most 80
 * lines are sent). WWriteE19DisplayPattern: 101 × 54 and WWriteF19DisplayPattern: 101 × 80,
 * through WWriteDisplay. WWriteD27DisplayPattern: patterns 0-6 at 96 × 25 through
 * WWriteD27XDisplay. WWriteDisplayPattern: mobile 26 the F19's, 27 and 28 the E19's, 30 the
 * D27's; another mobile: 0 with (53, 67). */
QVX_API int32_t QVX_CALL WWriteGenericDisplayPattern(QvxHandle handle, uint32_t pattern,
                                                     uint16_t height, uint16_t width);
/* Same as WWriteGenericDisplayPattern at 101 x 54, through WWriteDisplay. */
QVX_API int32_t QVX_CALL WWriteE19DisplayPattern(QvxHandle handle, uint32_t pattern);
/* Same as WWriteGenericDisplayPattern at 101 x 80, through WWriteDisplay. */
QVX_API int32_t QVX_CALL WWriteF19DisplayPattern(QvxHandle handle, uint32_t pattern);
/* Same as WWriteGenericDisplayPattern for patterns 0-6 at 96 x 25, through
 * WWriteD27XDisplay. */
QVX_API int32_t QVX_CALL WWriteD27DisplayPattern(QvxHandle handle, uint32_t pattern);
/* The pattern writer of a mobile: 26 the F19's, 27 and 28 the E19's, 30 the D27's; another
 * mobile: 0 with (53, 67), nothing sent. */
QVX_API int32_t QVX_CALL WWriteDisplayPattern(QvxHandle handle, uint32_t pattern, uint32_t mobile);

/* One entry of a pattern name list; the list ends with number 0 and the name "0". */
typedef struct QvxDisplayPatternName {
    /* The pattern's number, as the pattern writers take it. */
    uint32_t number;
    /* Its name, for example "Chess". */
    const char *name;
} QvxDisplayPatternName;
/* The pattern names of a mobile (no port): 26, 27 and 28 patterns 0-10, 30 patterns 0-6.
 * Another mobile: NULL with (53, 67). The list is the library's and read-only. */
QVX_API const QvxDisplayPatternName *QVX_CALL WGPWriteDisplayPattern(uint32_t mobile);

/* ---- Light ----------------------------------------------------------------------------
 * Failures store no pair of their own unless a function says so. */

/* Poke scripts (type 0x02, 0x75; 1 when its acknowledgement came). WLightOff: 75 2E E5 DB
 * 00. WSetLight: 75 D1 90 2F 94 2E 95 2F E4 2F E5 EF A8 E6 40 lo hi DB 00 with v = -104 ×
 * percent / 100 truncated, low byte first; a percentage above 100: 0, nothing sent. */
QVX_API int32_t QVX_CALL WLightOff(QvxHandle handle);
/* The dimming poke script described above, for percent 0-100: 1 when its acknowledgement
 * came; above 100: 0, nothing sent. */
QVX_API int32_t QVX_CALL WSetLight(QvxHandle handle, uint8_t percent);
/* 0x46, a, b and its echo: 1 when it came; (62, 73) not sent, (62, 74) no answer. */
QVX_API int32_t QVX_CALL WControlLight(QvxHandle handle, uint8_t a, uint8_t b);
/* 0x46, a, *value, c (low byte first); the answer of exactly 5 bytes with byte 1 = a gives
 * *value = byte 2. Otherwise 0, *value unchanged. */
QVX_API int32_t QVX_CALL WSetIllumination(QvxHandle handle, uint8_t a, uint8_t *value, uint16_t c);
/* 0x8C, 0x01, value (low byte first) and its echo: 1 when it came. */
QVX_API int32_t QVX_CALL WStoreAppIllumination(QvxHandle handle, uint16_t value);

/* ---- Audio (NF) path, measurement and tones --------------------------------------------
 * DSP commands go out with WCommandDSP (05 .. 30, word count, words low byte first) and
 * wait for its 0x30 acknowledgement. Every wait below is for a type-0x05 answer echoing the
 * named command byte, within the port's time-out. None of these functions stores an error
 * pair of its own: a failed step returns 0 at once with the error word as the frame, DSP or
 * memory layer left it, and nothing after it is sent. A null array or out-pointer is refused
 * before anything is sent, with (WComWrite, 68). */

/* A tone of the measurement programme: a frequency of 0 ends the list (at most 8 read). */
typedef struct AudioToneEntry {
    /* The tone's frequency in Hz; 0 ends the list. */
    uint32_t frequency;
    /* Its amplitude as a fraction of full scale. */
    float amplitude;
} AudioToneEntry;
/* A measurement point: a frequency of 0 ends the list (at most 6 read). param1 and param2
 * go to the DSP unchanged; the padding bytes are never read. */
typedef struct AudioMeasurePoint {
    /* The frequency measured at, in Hz; 0 ends the list. */
    uint32_t frequency;
    /* Passed to the DSP unchanged. */
    uint16_t param1;
    /* Bytes 6 and 7, never read. */
    uint8_t padding1[2];
    /* Passed to the DSP unchanged. */
    uint16_t param2;
    /* Bytes 10 and 11, never read. */
    uint8_t padding2[2];
} AudioMeasurePoint;
/* Two shadow register values of an audio chip, as the phone reports them. */
typedef struct AudioShadowPair {
    /* Answer bytes 1 and 2, little-endian. */
    uint16_t first;
    /* Answer bytes 3 and 4, little-endian. */
    uint16_t second;
} AudioShadowPair;
/* Fails to compile unless AudioToneEntry has the 8-byte layout applications are built against. */
typedef char qvx_audio_tone_entry_layout[(sizeof(AudioToneEntry) == 8 &&
                                          offsetof(AudioToneEntry, amplitude) == 4) ? 1 : -1];
/* The same for AudioMeasurePoint's 12 bytes, param1 at 4 and param2 at 8. */
typedef char qvx_audio_measure_point_layout[(sizeof(AudioMeasurePoint) == 12 &&
                                             offsetof(AudioMeasurePoint, param1) == 4 &&
                                             offsetof(AudioMeasurePoint, param2) == 8) ? 1 : -1];
/* The same for AudioShadowPair's two words. */
typedef char qvx_audio_shadow_pair_layout[(sizeof(AudioShadowPair) == 4 &&
                                           offsetof(AudioShadowPair, second) == 2) ? 1 : -1];

/* Send-only: writes 05 01 04 18 (NF control on) and returns WComWrite's result; nothing is
 * awaited, a failed write stores WComWrite's pair. */
QVX_API int32_t QVX_CALL WActivateNFControl(QvxHandle handle);
/* Same as WActivateNFControl with the data 19 a b c (NF routing). */
QVX_API int32_t QVX_CALL WReconfigureNFControl(QvxHandle handle, uint8_t a, uint8_t b, uint8_t c);
/* Same as WActivateNFControl with 1A (NF control off). */
QVX_API int32_t QVX_CALL WDeactivateNFControl(QvxHandle handle);
/* Same as WActivateNFControl with 1B (NF debugger). */
QVX_API int32_t QVX_CALL WActivateNFDebugger(QvxHandle handle);
/* Same as WActivateNFControl with 38, scale1, scale2 (each little-endian). */
QVX_API int32_t QVX_CALL WSetNFScaling(QvxHandle handle, uint16_t scale1, uint16_t scale2);
/* Same as WActivateNFControl with 3A (asks for the GAIM shadow; WGetAudioGaimShadow reads it). */
QVX_API int32_t QVX_CALL WGetAudioGaimShadowCommand(QvxHandle handle);
/* Same as WActivateNFControl with 3E (speech path off). */
QVX_API int32_t QVX_CALL WSpeechOff(QvxHandle handle);
/* Same as WActivateNFControl with 11, a, b (each little-endian), c (a tone on). */
QVX_API int32_t QVX_CALL WToneOn(QvxHandle handle, uint16_t a, uint16_t b, uint8_t c);
/* Same as WActivateNFControl with 41, a (little-endian), b (a tone on, the other way). */
QVX_API int32_t QVX_CALL WToneOV(QvxHandle handle, uint16_t a, uint8_t b);
/* Same as WActivateNFControl with 12 (the tone off). */
QVX_API int32_t QVX_CALL WToneOff(QvxHandle handle);

/* DSP {0016, 0001}, then WActivateNFControl and the 0x18 answer. 1 when both succeeded. */
QVX_API int32_t QVX_CALL WStartNFControl(QvxHandle handle);
/* WDeactivateNFControl (its write unchecked) and the 0x1A answer; DSP {0000, 000F, 0048,
 * FFFF, 4000, 0000 x 6}, {0000, 0013, 0000}, {0016, 0000}; WSpeechOff (unchecked) and the
 * 0x3E answer; then 100 ms of sleep. 1 when every answer came. */
QVX_API int32_t QVX_CALL WStopNFControl(QvxHandle handle);
/* loopMode 0: WStartNFControl; 1, 2, 6, 7: WAudiMeasurement(4, loopMode, scale1, scale2)
 * (mode 6 sends 05 04 01 19 06 04 00); 10: WStopNFControl, 1 whatever it returned; any other
 * mode returns 0 with nothing sent. A failure of mode 0 prints "start NF control fail\n",
 * one of modes 1, 2, 6, 7 "could'nt set audio loop mode\n", on standard output. */
QVX_API int32_t QVX_CALL WSetAudioLoop(QvxHandle handle, uint32_t scale1, uint32_t scale2,
                                       uint32_t loopMode);
/* Input side: when scale1 or scale2 (low 16 bits) is non-zero, WSetNFScaling and the 0x38
 * answer; WReconfigureNFControl(nf1, nf2, 0) and the 0x19 answer (note the order of the
 * arguments); the filters DSP {0000, 000F, 004E, 0080, 7F80, 7FFF, 2000}, {0000, 000F,
 * 004F, 0080, 7F80, 7FFF, 2000}, {0000, 000F, 0050, 0400, 7FFF}; then DSP {0000, 0013,
 * 0080}. 1 when every step succeeded. */
QVX_API int32_t QVX_CALL WAudiMeasurement(QvxHandle handle, uint32_t nf2, uint32_t nf1,
                                          uint32_t scale1, uint32_t scale2);
/* Output side: the same scaling, reconfigure and filters, then DSP {0000, 000F, 0048, FFFF,
 * 4000, 0000, k, 0000, 0000, m, 0000, 0000} with k, m = 7C77, 1528 for filterSelect 0 and
 * 5A82, 4015 otherwise. */
QVX_API int32_t QVX_CALL WAudoMeasurement(QvxHandle handle, uint32_t filterSelect, uint32_t nf2,
                                          uint32_t nf1, uint16_t scale1, uint16_t scale2);
/* Loads the tone-and-measurement programme, stopping at the first failed step: poke 2B 00
 * at 0xEB80; DSP {0000, 001B, E50A, 0001}, {0000, 0013, 0080}; the input side's scaling,
 * reconfigure (nf1, nf2, 0) and filters; DSP {0000, 0010, 0000, 0000, 0000, 001B}; then the
 * tone blocks and the measurement blocks, 13 words each.
 * Tone block {0000, 0010, toneMode, count, s0, c0 ... s3, c3, 0000}: toneMode 0017 for mode
 * 2 or 3, else 1017; for a tone f Hz at amplitude a, w = f x 0.000785398, sine word = low 16
 * bits of trunc(sin(w) x a x 32768), cosine word = low 16 bits of trunc(cos(w) x 32768), in
 * doubles. Five or more tones send tones 1-4 (count 4) first; the last block's count is
 * ((n - 1) mod 4) + 1 (0 for no tones), negated and toneMode OR 0040 after an earlier block;
 * its slots past the count keep the earlier block's tones (unset words are 0).
 * Measurement block {0000, 0010, measMode, three slots (frequency word, param1, param2),
 * tail}: measMode 0116 for mode 2 or 3, else 0016 (OR 0040 after the first block); frequency
 * word = low 16 bits of trunc(f x 0.016062502409375363 + 0.5); unused slots (4, 7FFF, 0000),
 * slot 1 with no point (0, 0, 0). Four or more points send points 1-3 first. Word 3 of each
 * block is OR'd with selector << 8, ((duration + 124) / 4 mod 8) << 11, 4000 for mode 1 or
 * 3, and 8000 after the first block. An amplitude that is not finite refuses the programme
 * before anything is sent, with (WComWrite, 70). 1 when every step succeeded. */
QVX_API int32_t QVX_CALL WAudioMeasurement(QvxHandle handle, uint32_t duration, uint8_t selector,
                                           const AudioToneEntry *tones,
                                           const AudioMeasurePoint *points, uint16_t tail,
                                           int32_t mode, uint32_t nf1, int32_t nf2,
                                           uint16_t scale1, uint16_t scale2);
/* results (11 words) = the phone's result block, WPeekMemory from 0xE8F2 up to 0xE908; word
 * 0 is the status (0 or 0x1111: no valid result). 1 when the read succeeded; results are
 * unchanged otherwise. */
QVX_API int32_t QVX_CALL WGetAudioResults(QvxHandle handle, uint16_t *results);
/* results[0] = 0x3333; WAudioMeasurement (0 on failure, results[0] still 0x3333);
 * results[0] = 0x1111; sleeps (duration x 5 + 10) x 4 ms; WGetAudioResults (0 on failure).
 * Returns 0 when the status word read is 0 or 0x1111, else 1. */
QVX_API int32_t QVX_CALL WExecuteAudioMeasurementAndGetResults(
    QvxHandle handle, uint32_t duration, uint8_t selector, const AudioToneEntry *tones,
    const AudioMeasurePoint *points, uint16_t tail, int32_t mode, uint32_t nf1, int32_t nf2,
    uint16_t scale1, uint16_t scale2, uint16_t *results);
/* WGetAudioGaimShadowCommand and the 0x3A answer, which must carry at least 3 data bytes:
 * value = bytes 1-2 little-endian. 0 with value unchanged otherwise. */
QVX_API int32_t QVX_CALL WGetAudioGaimShadow(QvxHandle handle, uint16_t *value);
/* Send 05 01 04 48 (DAC: 49) and wait for its echo; the answer must carry exactly 5 data
 * bytes: first = bytes 1-2, second = bytes 3-4, little-endian. 0 with shadow unchanged
 * otherwise. */
QVX_API int32_t QVX_CALL WGetAudioBrennerShadow(QvxHandle handle, AudioShadowPair *shadow);
/* Same as WGetAudioBrennerShadow with 05 01 04 49, the DAC's shadow. */
QVX_API int32_t QVX_CALL WGetAudioDACShadow(QvxHandle handle, AudioShadowPair *shadow);
/* WToneOn(a, b, c) and the 0x11 answer: 1 when it came; a failed write returns 0 without
 * waiting. No error pair of its own. */
QVX_API int32_t QVX_CALL WPlayTone(QvxHandle handle, uint16_t a, uint16_t b, uint8_t c);
/* Same as WPlayTone with WToneOV(a, b) and the 0x41 answer. */
QVX_API int32_t QVX_CALL WPlayTone_OV(QvxHandle handle, uint16_t a, uint8_t b);
/* Same as WPlayTone with WToneOff and the 0x12 answer. */
QVX_API int32_t QVX_CALL WStopTone(QvxHandle handle);
/* Same as WPlayTone with WClickBrennerKey(a, b, c) (0x52, ((a AND 3) << 5) OR b, c) and the
 * 0x52 answer. */
QVX_API int32_t QVX_CALL WClickABrennerKey(QvxHandle handle, uint8_t a, uint8_t b, uint8_t c);

/* ---- Vibra tests ------------------------------------------------------------------------ */

/* Switches the motor on (any non-zero `on`) or off with the poke script (type 0x02)
 * 75 D1 80 2E 98 7E E7 X E8 2F E9 DB 00, X = 2E on, 2F off, and returns the result of
 * waiting for its 0x75 acknowledgement within the port's time-out; no error pair of its own. */
QVX_API int32_t QVX_CALL WTestR62VibraCall(QvxHandle handle, uint32_t on);
/* Same as WTestR62VibraCall with 75 D1 80 BE 9A BE EB D1 80 3E 94 3F E5 X E4 DB 00, X = 3E on,
 * 3F off. */
QVX_API int32_t QVX_CALL WTestD27VibraCall(QvxHandle handle, int32_t on);
/* Same as WTestR62VibraCall with 75 D1 80 D1 80 3E 94 3F E5 X E4 DB 00, X = 3E on, 3F off. */
QVX_API int32_t QVX_CALL WTestV28VibraCall(QvxHandle handle, int32_t on);
/* Same as WTestR62VibraCall with 75 X A8 Y E5 DB 00, X Y = EE 3E on, EF 3F off. */
QVX_API int32_t QVX_CALL WTestV28VibraCallPWM(QvxHandle handle, int32_t on);
/* Sends WSendTestVibra(1) for on = 1 and
 * WSendTestVibra(0) for any other value (05 02 07 4B 01 / 4B 00) and waits for the 0x4B
 * answer within the port's time-out: 1 when it came. Stores (WTestVibraCall, 73) when the
 * request cannot be written; no answer stores nothing of its own. */
QVX_API int32_t QVX_CALL WTestG74VibraCall(QvxHandle handle, uint32_t on);
/* Same as WTestG74VibraCall: the one function under the N83's name. */
QVX_API int32_t QVX_CALL WTestN83VibraCall(QvxHandle handle, uint32_t on);
/* Runs the probe script 75 D1 80 9E 9A 9E EB DB 00, then reads the word at 0xFFD4
 * (WReadMemory, its result not looked at; type-0x02 answer 0x02 within the port's
 * time-out, at least 3 data bytes): state = 2 (no vibra) when bit 9 is set, else 1 (fitted).
 * 1 on success; 0 with state unchanged when the script is not acknowledged or the word does
 * not arrive whole. No error pair of its own (a null state: (WComWrite, 68)). */
QVX_API int32_t QVX_CALL WIsD27VibraAssembled(QvxHandle handle, uint32_t *state);
/* Writes EELITE block 150, size 1, version 0: the byte 10 when fitted = 1, else 0;
 * WWriteEeliteBlock's result. */
QVX_API int32_t QVX_CALL WWriteD27XIsVibraAssembledToEElite(QvxHandle handle, uint32_t fitted);
/* Asks for block 150's size and version (WGiveEeliteBlockVersionAndSize); a size other than
 * 1 returns 0 with no store error set by that check; then reads the block (asking size and
 * version again) and sets state = 1 when its byte is 10, else 2. 1 when read; on failure
 * state is unchanged and the store-error number holds the block service's reason (a null
 * state: (WComWrite, 68), nothing sent). */
QVX_API int32_t QVX_CALL WReadD27XIsVibraAssembledFromEElite(QvxHandle handle, uint32_t *state);
/* Reads the 4 bytes at flash address 0x1F0000 (WPeekMemory). Anything but "VMFL" returns 1
 * with nothing written. Otherwise writes 4 zero bytes there (WAWriteFlashBlock) and waits
 * for the flash answer (type 0x02, 0x71) within the port's time-out: 1 only when it came
 * with status 0 in byte 1; 0 when the read or write failed, no answer came or the flash
 * refused (no retry, no error pair of its own). */
QVX_API int32_t QVX_CALL WDeleteVoiceMemoOnRestart(QvxHandle handle);

/* ---- Accessory-connector and charge-pin tests ------------------------------------------- */

/* Sends the R62 connector script (type 0x02, 75 D1 80 0E 94 0E E5 D1 80 1E 96 1E E7 D1 80 1E
 * 9A 1E EB D1 80 2E 9A 2E EB DB 00) and waits for its 0x75 acknowledgement; reads the port
 * registers from 0xFFC8 (6 bytes: W(FFC8), W(FFCA), W(FFCC)) and at 0xFFD4 (2) with
 * WReadMemory, its own result not looked at, each answer (type 0x02, 0x02, within the port's
 * time-out) carrying every byte asked for. mask: bit 7 = W(FFC8) bit 0, bit 6 = W(FFCC) bit
 * 1, bit 1 = W(FFD4) bit 1, bit 2 = W(FFD4) bit 2, the others 0. 1 with the mask stored; 0
 * when a script is not acknowledged or a read is not answered in full, mask unchanged and no
 * error pair of its own (a null mask: (WComWrite, 68), nothing sent). */
QVX_API int32_t QVX_CALL WTestR62Lumberg(QvxHandle handle, uint16_t *mask);
/* Same as WTestR62Lumberg with the HW52 script (75 D1 80 0E 94 0E E5 D1 80 1E 96 1E E7 DB
 * 00) and the 6-byte read at 0xFFC8 only: bit 7 = W(FFC8) bit 0, bit 6 = W(FFCC) bit 1. */
QVX_API int32_t QVX_CALL WTestHW52Lumberg(QvxHandle handle, uint16_t *mask);
/* Same as WTestHW52Lumberg with the J68 script (75 D1 80 0E 94 0E E5 D1 80 1E 96 1E E7 D1 80
 * 2E 96 2E E7 DB 00) and also bit 1 = W(FFCC) bit 2. */
QVX_API int32_t QVX_CALL WTestJ68Lumberg(QvxHandle handle, uint16_t *mask);
/* Same as WTestR62Lumberg over four scripts, each followed by its 2-byte reads: step 1,
 * 0xFFC4; step 2, 0xFFC8 and 0xFFD0; step 3, 0xFFCC and 0xFFD4; step 4, 0xFFD4 again. mask:
 * bits 0-1 = W(FFD0) bits 0-1, 2 = W(FFC4).8, 3 = W(FFC4).1, 4 = W(FFC4).5, 5 = W(FFCC).12,
 * 6 = W(FFCC).7, 7 = W(FFC8).7, 8 = W(FFCC).13, 9 = W(FFC4).9, 10 = W(FFC8).5, 11 = first
 * W(FFD4).8, 12-13 = second W(FFD4).6-7, 14-15 = second W(FFD4).9-10. */
QVX_API int32_t QVX_CALL WTestXJ27Lumberg(QvxHandle handle, uint16_t *mask);
/* Same as WTestXJ27Lumberg over two scripts: step 1, 0xFFD0 and 0xFFCC; step 2, 0xFFC4.
 * mask: bits 0-1 = W(FFD0) bits 0-1, 2 = W(FFC4).0, 3 = W(FFC4).6, 4-5 = W(FFC4).8-9,
 * 6 = W(FFCC).10. */
QVX_API int32_t QVX_CALL WTestYJ17Lumberg(QvxHandle handle, uint16_t *mask);
/* Same as WTestYJ17Lumberg with the XJ17 scripts, bit 3 = W(FFC4).1 and bit 6 = W(FFCC).7. */
QVX_API int32_t QVX_CALL WTestXJ17Lumberg(QvxHandle handle, uint16_t *mask);
/* Send 05 01 04 55 (loop-back: 05 01 04 9C) and wait for the echo within the port's
 * time-out; the answer must carry at least 2 data bytes and byte 1 is the mask (the N83's
 * widened to 16 bits) or the loop-back result. 1 on success. Pairs under 63 (WTestLumberg):
 * not written 73, no answer 74, shorter than 2 bytes 10; the output is unchanged on failure
 * (a null output: 68, nothing sent). */
QVX_API int32_t QVX_CALL WTestG74Lumberg(QvxHandle handle, uint8_t *mask);
/* Same as WTestG74Lumberg with the mask widened to 16 bits. */
QVX_API int32_t QVX_CALL WTestN83Lumberg(QvxHandle handle, uint16_t *mask);
/* Same as WTestG74Lumberg with 05 01 04 9C; result = answer byte 1. */
QVX_API int32_t QVX_CALL WTestLumbergLoopBack(QvxHandle handle, uint8_t *result);
/* Sends the charge-pin script of state 0, 1 or 2; 1 when its 0x75 acknowledgement arrives.
 * Any other state returns 0 with nothing sent. No error pair of its own. */
QVX_API int32_t QVX_CALL WTestXJ27ChargePin(QvxHandle handle, int32_t state);
/* Sleeps 100 ms and runs the N83 Koi short-circuit script, twice (each acknowledged by
 * 0x75), then reads the byte at 0xFE8E twice with WPeekByte: shorted = 1 when the second
 * byte is 1, else 0. 1 on success; 0 at the first failed step with shorted unchanged and no
 * error pair of its own (a null shorted: (WComWrite, 68), nothing sent). */
QVX_API int32_t QVX_CALL WCheckN83KoiShortCircuit(QvxHandle handle, uint16_t *shorted);

QVX_EXTERN_C_END

#endif

/* qvx: IrDA, OBEX and Bluetooth. Include qvx.h rather than this file. */
#ifndef QVX_LINKS_H
#define QVX_LINKS_H

#include "qvx_defs.h"

QVX_EXTERN_C_BEGIN

/* ---- IrDA link test --------------------------------------------------------------------
 * The phone's infrared window faces an adapter on a second PC port, opened with WComOpen
 * like the service line. Identifiers: 49 WInitIrDA, 50 the loop tests, 80 the echo test. */

/* Prepares the adapter port: driver buffers of 1024 bytes each way (failure: 0, no pair),
 * the device's configuration read (failure: (49, 2)) and applied three times, DTR and RTS
 * on, then RTS off, then RTS on (failure: (49, 4)). The port's slot settings are not
 * touched. */
QVX_API int32_t QVX_CALL WInitIrDA(QvxHandle adapter);
/* The loop test. Tells the phone to loop infrared back (a type-0x08 frame 08 02 0A 4C action
 * sent byte by byte; WTestIrDA_RPC: type 0x05 0x8A "L" action), waits for its acknowledgment
 * (a type-0x08 frame whose first byte is 0x6F) and then sends, pass after pass, the 95-byte
 * pattern (10 x 0xC0, 40 x 0x48 0xFF, 5 x 0xC1) to the adapter, or in loop 2 the 105-byte
 * reverse pattern (R, 0xFF in five pairs before the 0xC1 run: the symbols the previous
 * reverse pass missed), and scores what comes back within 880 ms (82 symbols; each pass adds
 * missing x 100 / 82, a pass with nothing back 100). After `passes` scored passes, or once
 * the sum reaches error_limit, it closes the loop (action "2") and waits 3520 ms for the
 * acknowledgment; one more pattern goes out between the last score and the close.
 * mode 0: loop 1 ("3", acknowledged, 3520 ms per try); 1: loop 2 ("4"); 2: loop 1 without
 * acknowledgment ("9", the first pattern 391 ms later; no close message, the phone's bytes
 * are dropped instead). Any other mode is loop 1 with the last choice between 0 and 2 (0
 * at first); a mode-1 call never changes that choice. Both ports read with 1 ms time-outs
 * while the test runs; their own time-outs are back when it returns.
 * 1 with error_sum (0 first, at most 64000) when the test ends; 0 when it aborts: (50, 55) a
 * handle that is no open port (nothing sent), (50, 57) a service-line frame of more than 150
 * data bytes, (50, 58) more than 200 bytes back in one pass, (50, 61) no acknowledgment of
 * the close, (50, 62) / (50, 63) none of loop 1's / loop 2's start after the third try. */
QVX_API int32_t QVX_CALL WTestIrDA(QvxHandle phone, QvxHandle adapter, uint32_t passes,
                                   uint32_t error_limit, uint32_t *error_sum, int32_t mode);
/* Same as WTestIrDA, except that the phone is told to loop back with a type-0x05 0x8A "L"
 * request instead of the type-0x08 frame sent byte by byte. Result, outputs and pairs as
 * WTestIrDA's. */
QVX_API int32_t QVX_CALL WTestIrDA_RPC(QvxHandle phone, QvxHandle adapter, uint32_t passes,
                                       uint32_t error_limit, uint32_t *error_sum, int32_t mode);
/* The echo test: type 0x05 0x8A "3" to the phone (its answer 0x05 0x8A is awaited within the
 * port's time-out, not judged), the adapter's buffers discarded, the 114-byte frame (0xC0,
 * the pattern with each 0xC0 / 0xC1 sent as 0x7D and the byte XOR 0x20, its check sequence
 * 2B 26, 0xC1) sent to the adapter and up to 114 bytes read back in one read, then 0x8A "2"
 * (also after a failed send or read) and the buffers discarded again. 1 when all 114 bytes
 * came back unchanged. Failures: (80, 73) a message not sent, (80, 74) nothing read back,
 * (80, 75) fewer bytes or a byte changed. */
QVX_API int32_t QVX_CALL WTestIrDA_Z9(QvxHandle phone, QvxHandle adapter);

/* ---- Memory card ------------------------------------------------------------------------ */
/* "version.txt" from the phone's memory card, through its OBEX file service: CONNECT, GET
 * for the file, GET for the rest, DISCONNECT. Each OBEX packet goes out in a link frame
 * (02 FD 00 for the first after a connection and after sequence 255, then 03 FC and the
 * sequence number; the 16-bit length high byte first; the packet; ISO 3309 check bytes low
 * byte first) cut into type-0x16 frames of up to 32 data bytes, and is sent again, the same
 * link frame, until the phone acknowledges it (01 FE), at most five times. Each carrier
 * frame of an answer is looked for in up to 40 reads of the port's time-out; the PC
 * acknowledges each answer with 16 02 14 01 FE. The file must come whole in the first
 * answer's Body, within the packet and within capacity.
 * 1 when the file is in buffer (capacity bytes) and length holds its length; 0 otherwise,
 * with length = capacity unless the file's answer was taken (a later step failed). No error
 * pair of its own; a failure after CONNECT sends no DISCONNECT. */
QVX_API int32_t QVX_CALL WGetMMCVersionFileViaObex(QvxHandle handle, uint8_t *buffer,
                                                   uint32_t *length, uint32_t capacity);
/* Type 0x05 request 0x84 0x01 (read/write test) or 0x84 0x02 (status); the answer, awaited
 * within the port's time-out, must repeat both and carry 4 bytes; result = bytes 2-3
 * (little-endian). 1 on success; 0 otherwise, result untouched, no error pair of their own
 * (a failed send leaves WComWrite's). */
QVX_API int32_t QVX_CALL WReadWriteMMCTest(QvxHandle handle, uint32_t *result);
/* Same as WReadWriteMMCTest with request 0x84 0x02: the card's status in result. */
QVX_API int32_t QVX_CALL WGetMMCStatus(QvxHandle handle, uint32_t *result);

/* ---- Bluetooth module channel ----------------------------------------------------------
 * A module message goes out as one frame of type 0x28: data 0x01, the message (its first
 * byte the message code), and a check byte, the XOR of the data bytes before it. The
 * module's reply has the same form; its payload is every byte after the leading 0x01, the
 * check byte included, and a payload starting with 0x01 is an acknowledgement. These
 * functions store no error pair of their own: a failed write leaves WComWrite's, a missing
 * reply the frame layer's, and an invalid reply gives 0 with the word untouched. */

/* Sends one module request of `length` message bytes; WComWrite's result. More than 30
 * message bytes do not fit a frame: refused with (WComWrite, 49), nothing sent. */
QVX_API int32_t QVX_CALL WWriteToBTDevice(QvxHandle handle, const uint8_t *message,
                                          uint8_t length);
/* Waits within the port's time-out for a type-0x28 frame whose first byte is 0x01 and
 * judges it: at least 3 data bytes and a zero XOR over all of them. Then payload (31 bytes)
 * receives the payload and count its length (data length - 1). 1 for a valid reply; 0 when
 * none arrived or it was invalid, payload and count then untouched. */
QVX_API int32_t QVX_CALL WReadFromBtDevice(QvxHandle handle, uint8_t *payload, uint8_t *count);
/* WWriteToBTDevice, then WReadFromBtDevice: 1 only when both succeeded and the reply is an
 * acknowledgement. */
QVX_API int32_t QVX_CALL WSendToBTDeviceAndReceiveAck(QvxHandle handle, const uint8_t *message,
                                                      uint8_t length);

/* Module operations: each sends its message code (with the arguments shown) and returns 1
 * when the module acknowledges, 0 otherwise. A flag `on` is sent as 1 when it is 1 and as
 * 0 otherwise. WInitDevice waits up to 5000 ms, WSetManufactureMode 500 ms and WCallToTester
 * wait + 100 ms for the reply, the port's own time-out put back afterwards on every path; a
 * time-out that cannot be set gives 0 before anything is sent. The others wait within the
 * port's time-out. */
QVX_API int32_t QVX_CALL WSetBtPowerLine(QvxHandle handle, int32_t on);        /* 0x00, flag */
/* 0x01: starts the module; its acknowledgement is awaited up to 5000 ms (the port's time-out
 * back afterwards). 1 when acknowledged; 0 otherwise, no pair of its own. */
QVX_API int32_t QVX_CALL WInitDevice(QvxHandle handle);
/* 0x02 and the flag (1 when on is 1, else 0): the module's manufacturing mode; the
 * acknowledgement is awaited up to 500 ms. 1 when acknowledged; 0 otherwise. */
QVX_API int32_t QVX_CALL WSetManufactureMode(QvxHandle handle, int32_t on);
/* 0x03: the module's low-power mode. 1 when acknowledged within the port's time-out. */
QVX_API int32_t QVX_CALL WSetBtToLowPowerMode(QvxHandle handle);
/* 0x05: the module takes its default configuration. 1 when acknowledged within the port's
 * time-out. */
QVX_API int32_t QVX_CALL WSendDefaultBDData(QvxHandle handle);
/* 0x07 and mode: which scans the module answers. 1 when acknowledged within the port's
 * time-out. */
QVX_API int32_t QVX_CALL WWriteScanEnable(QvxHandle handle, uint8_t mode);
/* 0x08: the module accepts an incoming connection. 1 when acknowledged within the port's
 * time-out. */
QVX_API int32_t QVX_CALL WAcceptConnection(QvxHandle handle);
/* 0x09: the module's test mode. 1 when acknowledged within the port's time-out. */
QVX_API int32_t QVX_CALL WEnableTestMode(QvxHandle handle);
/* 0x0C and the `length` HCI bytes; more than 29 are refused with (WComWrite, 49), nothing
 * sent. */
QVX_API int32_t QVX_CALL WSendHCICommand(QvxHandle handle, const uint8_t *bytes, uint8_t length);
/* 0x0F: the module takes over the configuration left at its address in phone memory. */
QVX_API int32_t QVX_CALL WWriteMobileInternalDataToBtDevice(QvxHandle handle);
/* 0x10: the module puts its configuration at that address. */
QVX_API int32_t QVX_CALL WReadDataFromBtDevice(QvxHandle handle);
/* 0x14, wait (2 bytes, low first): the module calls the radio tester; the reply is awaited
 * for wait + 100 ms. */
QVX_API int32_t QVX_CALL WCallToTester(QvxHandle handle, uint16_t wait);
/* 0x15 and the flag: the module's debug events on or off. 1 when acknowledged within the
 * port's time-out. */
QVX_API int32_t QVX_CALL WEnableDebugEvents(QvxHandle handle, int32_t on);
/* 0x16, a, b: trims one radio channel of the module. 1 when acknowledged within the port's
 * time-out. */
QVX_API int32_t QVX_CALL WTrimSingleChannel(QvxHandle handle, uint8_t a, uint8_t b);
/* 0x17 and value: the module sends a continuous wave. 1 when acknowledged within the port's
 * time-out. */
QVX_API int32_t QVX_CALL WContinuousWave(QvxHandle handle, uint8_t value);
/* 0x18: the module copies its configuration from EELITE block 218. 1 when acknowledged
 * within the port's time-out. */
QVX_API int32_t QVX_CALL WCopyBtDataFromEeliteToBtDevice(QvxHandle handle);
/* Same as WCopyBtDataFromEeliteToBtDevice with 0x19: from the module to block 218. */
QVX_API int32_t QVX_CALL WCopyBtDataFromBtDeviceToEelite(QvxHandle handle);

/* 0x12, no acknowledgement test: out (3 words) receives payload bytes 1-4, 5-8 and 9-12,
 * each little-endian. 1 when the reply came and holds those bytes before its check byte;
 * otherwise 0 and out untouched. */
QVX_API int32_t QVX_CALL WReadFirmware(QvxHandle handle, uint32_t *out);
/* 0x13: address receives payload bytes 0-3 (little-endian), the module's configuration
 * area in phone memory. 1 when the reply came and holds them before its check byte;
 * otherwise 0 and address untouched. */
QVX_API int32_t QVX_CALL WGetBdDataAddress(QvxHandle handle, uint32_t *address);
/* Writes 59 configuration bytes to the module: asks for its address (WGetBdDataAddress;
 * failure: 0, nothing written), writes them there with WPokeMemory, then sends 0x0F even
 * when the poke failed. 1 only when the poke and 0x0F both succeeded. */
QVX_API int32_t QVX_CALL WWriteDataToBtDevice(QvxHandle handle, const uint8_t *data);

/* ---- The phone's Bluetooth service (type 0x05, command 0x72) ----------------------------
 * Request 0x72, sub-command [, argument]; the answer, awaited for 2000 ms once the request
 * went out (the port's time-out is put back afterwards), must repeat 0x72 and the
 * sub-command and have the length given. A failed send gives 0 with WComWrite's error and
 * the time-out untouched; a missing or wrong answer gives 0 and stores nothing of its own.
 * Outputs are written only on success. */
/* 0x72 0x01, no answer awaited: WComWrite's result. */
QVX_API int32_t QVX_CALL WActivateBluetoothMapper(QvxHandle handle);
/* 0x72 0x03; answer of 4 bytes, result = bytes 2-3 (little-endian). */
QVX_API int32_t QVX_CALL WBlueToothTest(QvxHandle handle, uint32_t *result);
/* 0x72 0x05 flag (1 when on is 1, else 0); answer of 3 bytes repeating the flag. */
QVX_API int32_t QVX_CALL WSwitchBlueTooth(QvxHandle handle, int32_t on);
/* 0x72 0x06 channel; answer of 3 bytes repeating the channel. */
QVX_API int32_t QVX_CALL WBlueToothContinuousWaveApp(QvxHandle handle, uint8_t channel);
/* 0x72 0x07; answer of 2 bytes. */
QVX_API int32_t QVX_CALL WBlueToothDUTMode(QvxHandle handle);

/* ---- Bluetooth data in EELITE block 218 (60 bytes, version 1; bytes 0-5 the device
 * address). Results and the store-error number as the block service gives them. */
/* Writes the whole block from data (60 bytes). */
QVX_API int32_t QVX_CALL WWriteBtDataToEeLite(QvxHandle handle, const uint8_t *data);
/* Reads the whole block into buffer (60 bytes); a block larger than 60 bytes is refused
 * (store-error 5) before anything is copied. */
QVX_API int32_t QVX_CALL WReadBtDataFromEeLite(QvxHandle handle, uint8_t *buffer);
/* Changes bytes 0-5 of the block to address (6 bytes); 1 when the store reports 6 bytes
 * written. */
QVX_API int32_t QVX_CALL WWriteBtAddressToEelite(QvxHandle handle, const uint8_t *address);

QVX_EXTERN_C_END

#endif

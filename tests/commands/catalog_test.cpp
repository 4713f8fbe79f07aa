/*
 * Checks what the library's command functions put on the wire, using a simulated phone that
 * records the bytes and can answer or stay silent. The plain messages are driven from one table,
 * which is run once on an open port to compare frames and once on a handle that is not open to
 * compare errors. The I2C tests go further and follow a request through its acknowledgement and
 * its separate answer record, including the limits on what is copied to the caller. The poke
 * script test covers sending, acknowledgement and refusal. Tests that look at several calls in
 * turn use mark() to set where the next comparison starts.
 */
#include "commands/poke_script.h"
#include "sim/services/commands/commands_model.h"
#include "support/library_test.h"
#include "transport/errors.h"

#include <cstring>
#include <functional>
#include <string>

namespace qvx::testing {
namespace {

// Fixture for the message table and the poke script test. These calls return without waiting for
// an answer in the table's case, so simulated time has to be moved on by hand between two of them.
class CatalogTest : public PhoneTest {
  protected:
    // Lets the bytes written so far cross the wire, so that the next mark() starts after them.
    void settle() { phone->clock().advance(sim::from_ms(10)); }
};

// One message: the call with its arguments bound, and the frame type and payload it must produce.
// The data excludes the three header bytes, which frame() adds for the comparison. Functions that
// take only the handle are stored directly, the others through a lambda.
struct Row {
    const char *name;
    std::function<int32_t(QvxHandle)> call;
    uint8_t type;
    Bytes data;
};

// The sixteen bytes sent by the boot PIN row. Their XOR is 0x31 ^ 0x32 ^ 0x33 ^ 0x34 ^ 0x80 =
// 0x84, which the row expects as a seventeenth byte; the 0x11 in front of the PIN is that count of
// 17.
const uint8_t pin[16] = {0x31, 0x32, 0x33, 0x34, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80};

// The table is built on the first call and shared by the tests that walk it. Values wider than a
// byte go out low byte first, so 0x1234 becomes 0x34, 0x12. Arguments are chosen with distinct
// bytes where order matters: WSetRxTxBandWithChannelCommand(h, 2, 0x0123, 5, 9) expects 0x02,
// 0x23, 0x01, 0x09, 0x05, 0x01, so its last two arguments go out swapped. Several rows also end in
// a constant 0x01 that is no argument of the call. A new message needs only a new row to be
// covered by both table tests.
const std::vector<Row> &rows() {
    static const std::vector<Row> table = {
        {"WSetAfcNewCommand", [](QvxHandle h) { return WSetAfcNewCommand(h, 0x1234); }, 0x05, {0x77, 0x00, 0x34, 0x12}},
        {"WReadAfcNewCommand", WReadAfcNewCommand, 0x05, {0x77, 0x02}},
        {"WReadPowerAsicProjectCommand", WReadPowerAsicProjectCommand, 0x05, {0x4F}},
        {"WGetBaromStatus", WGetBaromStatus, 0x05, {0x4E, 0x00}},
        {"WStartShortCycleMeasure", WStartShortCycleMeasure, 0x05, {0x4E, 0x01}},
        {"WEndShortCycleMeasure", WEndShortCycleMeasure, 0x05, {0x4E, 0x02}},
        {"WGetBaromData", WGetBaromData, 0x05, {0x4E, 0x03}},
        {"WGetBaromRawData", WGetBaromRawData, 0x05, {0x4E, 0x04}},
        {"WGetBaromCalData", WGetBaromCalData, 0x05, {0x4E, 0x05}},
        {"WControlBarom", WControlBarom, 0x05, {0x4E, 0x06}},
        {"WSetPowerManagementCommand", [](QvxHandle h) { return WSetPowerManagementCommand(h, 0x03, 0xA1B2); }, 0x05, {0x51, 0x03, 0xB2, 0xA1}},
        {"WRedirectDisp", WRedirectDisp, 0x05, {0x0D}},
        {"WRestoreDisp", WRestoreDisp, 0x05, {0x0E}},
        {"WGetDispBuffAdr", WGetDispBuffAdr, 0x05, {0x07}},
        {"WGetDispColorAdr", WGetDispColorAdr, 0x05, {0x1C}},
        {"WDispUpdate", [](QvxHandle h) { return WDispUpdate(h, 0x0102, 0x0304, 0x0506, 0x0708); }, 0x05, {0x08, 0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x08, 0x07}},
        {"WSetContrast", [](QvxHandle h) { return WSetContrast(h, 0x2A); }, 0x05, {0x10, 0x2A}},
        {"WDispType", WDispType, 0x05, {0x14}},
        {"WSwitchOffDisp", WSwitchOffDisp, 0x05, {0x40}},
        {"WGenerateDispPattern", [](QvxHandle h) { return WGenerateDispPattern(h, 0x05); }, 0x05, {0x78, 0x05}},
        {"WSetActiveDisp", [](QvxHandle h) { return WSetActiveDisp(h, 0x01); }, 0x05, {0xA2, 0x01}},
        {"WResetGprsBLERCounterCommand", WResetGprsBLERCounterCommand, 0x05, {0x70}},
        {"WGetGprsBLERCounterCommand", WGetGprsBLERCounterCommand, 0x05, {0x71}},
        {"WControlLightCommand", [](QvxHandle h) { return WControlLightCommand(h, 0x01, 0x64); }, 0x05, {0x46, 0x01, 0x64}},
        {"WSetRampBidCommand", [](QvxHandle h) { return WSetRampBidCommand(h, 0x11223344); }, 0x05, {0x33, 0x44, 0x33, 0x22, 0x11, 0x01}},
        {"WSetV28RampBidCommand1", [](QvxHandle h) { return WSetV28RampBidCommand1(h, 0x0A, 0x0B, 0x0C, 0x0D0E, 0x01020304); }, 0x05,
         {0x33, 0x0A, 0x0B, 0x0C, 0x0E, 0x0D, 0x04, 0x03, 0x02, 0x01, 0x01}},
        {"WSetV28RampBidCommand2", [](QvxHandle h) { return WSetV28RampBidCommand2(h, 0x0A, 0x0B, 0x0C0D); }, 0x05, {0x33, 0x0A, 0x0B, 0x0D, 0x0C, 0x01}},
        {"WSetPowerModeCommand", [](QvxHandle h) { return WSetPowerModeCommand(h, 0x02); }, 0x05, {0x34, 0x02, 0x01}},
        {"WGetPowerValuesCommand", [](QvxHandle h) { return WGetPowerValuesCommand(h, 0x07); }, 0x05, {0x35, 0x07, 0x01}},
        {"WSetTXPWMCommand", [](QvxHandle h) { return WSetTXPWMCommand(h, 0x99); }, 0x05, {0x36, 0x99}},
        {"WSetVelaTXPWMCommand", [](QvxHandle h) { return WSetVelaTXPWMCommand(h, 0x0302, 0x04); }, 0x05, {0x36, 0x02, 0x03, 0x04}},
        {"WSetPaCompCommand", [](QvxHandle h) { return WSetPaCompCommand(h, 0x42); }, 0x05, {0x37, 0x42}},
        {"WGetNormalModeRXLevelCommand", WGetNormalModeRXLevelCommand, 0x05, {0x3C}},
        {"WSetKeyValueRampCommand", [](QvxHandle h) { return WSetKeyValueRampCommand(h, 0x0201); }, 0x05, {0x43, 0x01, 0x02, 0x01}},
        {"WSetTxProgrammingWordCommand", [](QvxHandle h) { return WSetTxProgrammingWordCommand(h, 0xBEEF); }, 0x05, {0x44, 0xEF, 0xBE, 0x01}},
        {"WGetIQMeanValuesCommand", [](QvxHandle h) { return WGetIQMeanValuesCommand(h, 0x03); }, 0x05, {0x4A, 0x00, 0x03}},
        {"WGetIQDriftValuesCommand", WGetIQDriftValuesCommand, 0x05, {0x4A, 0x01}},
        {"WGetSMIQValuesCommand", [](QvxHandle h) { return WGetSMIQValuesCommand(h, 0x02); }, 0x05, {0x94, 0x02, 0x01}},
        {"WSetRxTxChannelCommand", [](QvxHandle h) { return WSetRxTxChannelCommand(h, 0x03FF, 0x05); }, 0x05, {0x31, 0xFF, 0x03, 0x05, 0x01}},
        {"WSetMonChannelCommand", [](QvxHandle h) { return WSetMonChannelCommand(h, 0x0200, 0x06); }, 0x05, {0x32, 0x00, 0x02, 0x06, 0x01}},
        {"WSetTimingScenarioCommand", [](QvxHandle h) { return WSetTimingScenarioCommand(h, 0x00C0FFEE); }, 0x05, {0x42, 0xEE, 0xFF, 0xC0, 0x00}},
        {"WSetRxTxBandWithChannelCommand", [](QvxHandle h) { return WSetRxTxBandWithChannelCommand(h, 2, 0x0123, 5, 9); }, 0x05,
         {0x73, 0x02, 0x23, 0x01, 0x09, 0x05, 0x01}},
        {"WSetMonBandWithChannelCommand", [](QvxHandle h) { return WSetMonBandWithChannelCommand(h, 3, 0x0456, 7, 8); }, 0x05,
         {0x74, 0x03, 0x56, 0x04, 0x08, 0x07, 0x01}},
        {"WGetL1Trace", WGetL1Trace, 0x05, {0x09}},
        {"WSendKillMobile", WSendKillMobile, 0x05, {0x15}},
        {"WReadSensors", WReadSensors, 0x05, {0x16}},
        {"WSetEnvTemp", [](QvxHandle h) { return WSetEnvTemp(h, 0xFFF6); }, 0x05, {0x17, 0xF6, 0xFF}},
        {"WGetPseudoRegAddress", WGetPseudoRegAddress, 0x05, {0x20}},
        {"WGetHardwareIdent", WGetHardwareIdent, 0x05, {0x21}},
        {"WGetHardwareInf", [](QvxHandle h) { return WGetHardwareInf(h, 0x04); }, 0x05, {0x24, 0x04}},
        {"WGetHardwareDat", [](QvxHandle h) { return WGetHardwareDat(h, 0x05); }, 0x05, {0x25, 0x05}},
        {"WGetMobileMode", WGetMobileMode, 0x05, {0x3F}},
        {"WSendTestVibra", [](QvxHandle h) { return WSendTestVibra(h, 0x01); }, 0x05, {0x4B, 0x01}},
        {"WClickBrennerKey", [](QvxHandle h) { return WClickBrennerKey(h, 7, 0x01, 0x10); }, 0x05, {0x52, 0x61, 0x10}},
        {"WClickBrennerKey a=2", [](QvxHandle h) { return WClickBrennerKey(h, 2, 0x03, 0xFF); }, 0x05, {0x52, 0x43, 0xFF}},
        {"WSendCpuSpeedCommand", [](QvxHandle h) { return WSendCpuSpeedCommand(h, 0x02); }, 0x05, {0x62, 0x02}},
        {"WEnablePciSapi", WEnablePciSapi, 0x05, {0x63}},
        {"WDisablePciSapi", WDisablePciSapi, 0x05, {0x64}},
        {"WConfigurePowerSaving", [](QvxHandle h) { return WConfigurePowerSaving(h, 0x01); }, 0x01, {0x11, 0x01}},
        {"WPing", WPing, 0x02, {0x14}},
        {"WRemoteControl", [](QvxHandle h) { return WRemoteControl(h, "AT+CGMI"); }, 0x06, {0xF0, 'A', 'T', '+', 'C', 'G', 'M', 'I'}},
        {"WRemoteControl empty", [](QvxHandle h) { return WRemoteControl(h, ""); }, 0x06, {0xF0}},
        {"WGetIEListCommand", [](QvxHandle h) { return WGetIEListCommand(h, 0x0102); }, 0x0E, {0x0B, 0x0F, 0x02, 0x01}},
        {"WGetSingleIECommand", [](QvxHandle h) { return WGetSingleIECommand(h, 0x0304); }, 0x0E, {0x0B, 0x00, 0x04, 0x03}},
        {"WRequestBootPINSettingCommand null", [](QvxHandle h) { return WRequestBootPINSettingCommand(h, nullptr); }, 0x0E, {0x0C, 0x00}},
        {"WRequestBootPINSettingCommand", [](QvxHandle h) { return WRequestBootPINSettingCommand(h, pin); }, 0x0E,
         {0x0C, 0x11, 0x31, 0x32, 0x33, 0x34, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x31 ^ 0x32 ^ 0x33 ^ 0x34 ^ 0x80}},
        {"WSwitchMobileOff", WSwitchMobileOff, 0x0E, {0x04}},
        {"WGetPciInf", [](QvxHandle h) { return WGetPciInf(h, 0x01); }, 0x0E, {0x10, 0x01}},
    };
    // Returning a reference is sound because the table is static and outlives the call.
    return table;
}

// Each row must return 1 and put exactly one frame on the wire. Comparing the complete recording,
// not just its start, also catches a stray second frame or extra bytes.
TEST_F(CatalogTest, EveryCommandMessageIsOneFrameWithItsPayload) {
    for (const Row &row : rows()) {
        // Starts both the byte recording and the time measurement for this row.
        mark();
        EXPECT_EQ(row.call(h), 1) << row.name;
        EXPECT_LT(elapsed_ms(), 5) << row.name; // the line time only: no answer is awaited
        // Without this the tail of one row's frame could still be on the line when the next row
        // calls mark().
        settle();
        // Compared as hex text so that a mismatch prints readable bytes beside the row's name.
        EXPECT_EQ(hex(sent()), hex(frame(row.type, row.data))) << row.name;
    }
    // Looked at once after the loop: a message that returned 1 yet stored an error would leave its
    // word here, as no row resets it.
    EXPECT_EQ(WComGetLastError(), 0u);
}

// Spells the frame out by hand instead of through frame(), so a mistake in that helper cannot hide
// one in the library. The header is type 0x02, length 0x01 and the check byte 0x02 ^ 0x01 = 0x03.
TEST_F(CatalogTest, PingIsExactlyFourBytes) {
    ASSERT_EQ(WPing(h), 1);
    EXPECT_EQ(sent(), (Bytes{0x02, 0x01, 0x03, 0x14}));
}

// Runs the table on a handle that was not opened. The messages add no error of their own: the
// stored word names WComWrite, the function they fail in, and not the message that was called.
TEST_F(CatalogTest, OnAPortThatIsNotOpenEveryMessageFailsAsTheWriteDoes) {
    for (const Row &row : rows()) {
        EXPECT_EQ(row.call(0x4242), 0) << row.name;
        EXPECT_EQ(WComGetLastError(), error_word(fid::WComWrite, err::write_failed)) << row.name;
    }
    // The recording covers the complete loop, so one byte from one row is enough to fail here.
    EXPECT_EQ(sent(), Bytes{});
}

// The text shares the frame's 32 data bytes with the leading 0xF0, which leaves room for 31
// characters. Longer and null texts must fail before a byte is sent.
TEST_F(CatalogTest, RemoteControlRefusesTextsAFrameCannotHold) {
    const std::string fits(31, 'x');
    ASSERT_EQ(WRemoteControl(h, fits.c_str()), 1);
    // Three header bytes, then 0xF0 and the 31 characters.
    EXPECT_EQ(sent().size(), 3u + 32u);
    settle();
    // Drops the accepted frame from the recording, so that the empty result at the end speaks for
    // the two refused calls alone.
    mark();
    const std::string too_long(32, 'x');
    // With 0xF0 in front this would be 33 data bytes, one more than fits; the text is refused and
    // not cut.
    EXPECT_EQ(WRemoteControl(h, too_long.c_str()), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComWrite, err::length_overflow));
    EXPECT_EQ(WRemoteControl(h, nullptr), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComWrite, err::null_pointer));
    EXPECT_EQ(sent(), Bytes{});
}

// Uses a PIN without zero bytes, unlike the table's row, so that a position left out of the XOR
// would show.
TEST_F(CatalogTest, BootPinCheckByteZeroesTheXorOfPinAndCheck) {
    const uint8_t other[16] = {0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ASSERT_EQ(WRequestBootPINSettingCommand(h, other), 1);
    const Bytes wire = sent();
    // Strips type, length and check byte, leaving the payload.
    const Bytes data(wire.begin() + 3, wire.end());
    // Two leading bytes, sixteen PIN bytes and the check byte.
    ASSERT_EQ(data.size(), 19u);
    uint8_t x = 0;
    // Starts behind 0x0C and the count 0x11, which are not part of the XOR, and runs through the
    // check byte. A value XORed with itself gives 0, so a right check byte cancels the PIN's sum.
    for (size_t i = 2; i < data.size(); ++i) x ^= data[i];
    EXPECT_EQ(x, 0);
}

// ---- I2C pass-through -----------------------------------------------------------------------

class I2CTest : public PhoneTest {
  protected:
    // The simulated phone's own bus model, through which a test sees what really reached a device
    // or makes the bus refuse.
    sim::I2CBus &bus() { return phone->state<sim::I2CBus>(); }
    // Builds a request for device 0x48 at 0x10. The record's 26 data bytes are filled whatever the
    // count is, so a count of 27 can be tried without writing past the record, and a read starts
    // with data that must not show up on the wire.
    static QvxI2CRequest request(uint32_t operation, uint8_t count) {
        QvxI2CRequest r{};
        r.operation = operation;
        r.device = 0x48;
        r.param1 = 0x10;
        r.param2 = 0x00;
        r.count = count;
        for (uint8_t i = 0; i < 26; ++i) r.data[i] = static_cast<uint8_t>(0xA0 + i);
        return r;
    }
};

// Writes three bytes and reads them back. Sending and fetching the result are two steps:
// WSendI2CCommand returns 0 once the request is accepted, and WReadI2CAnswer then fills the
// record.
TEST_F(I2CTest, WriteThenReadBackThroughTheAnswerRecord) {
    QvxI2CRequest write = request(2, 3);
    ASSERT_EQ(WSendI2CCommand(h, &write), 0);
    // After 0x56 come operation, device, param1, param2 and count, then as many data bytes as the
    // count says.
    EXPECT_EQ(sent(), frame(0x05, {0x56, 0x02, 0x48, 0x10, 0x00, 0x03, 0xA0, 0xA1, 0xA2}));
    QvxI2CRequest record{};
    // Takes the write's answer off the line, so that the later call gets the read's answer.
    ASSERT_EQ(WReadI2CAnswer(h, &record), 1);
    // The bytes lie from 0x10 upwards, so the second one, 0xA1, is at 0x11.
    EXPECT_EQ(bus().device(0x48)[0x11], 0xA1);

    QvxI2CRequest read = request(1, 3);
    mark();
    ASSERT_EQ(WSendI2CCommand(h, &read), 0);
    // A read's frame still has its count of data bytes; they go out as zeros.
    EXPECT_EQ(sent(), frame(0x05, {0x56, 0x01, 0x48, 0x10, 0x00, 0x03, 0, 0, 0}));
    // Cleared so that the values checked below can come only from the read's answer.
    record = QvxI2CRequest{};
    ASSERT_EQ(WReadI2CAnswer(h, &record), 1);
    EXPECT_EQ(record.operation, 1u);
    EXPECT_EQ(record.device, 0x48);
    EXPECT_EQ(record.count, 3);
    // Looks one byte past the count: the fourth stays 0 because only three were copied.
    EXPECT_EQ(Bytes(record.data, record.data + 4), (Bytes{0xA0, 0xA1, 0xA2, 0x00}));
}

// Tells the four results of WSendI2CCommand apart: 0 for an accepted request, 1 when no
// acknowledgement comes or the port is not open, 2 when the bus refuses, and 3 for a request
// rejected before it is sent.
TEST_F(I2CTest, ResultCodes) {
    struct Case {
        const char *what;
        QvxI2CRequest request;
        int32_t result;
        bool sends;
    };
    QvxI2CRequest too_long = request(2, 27);
    // The limit on the count comes from the frame: six bytes stand in front of the data, so 26
    // make a full 32 and 27 would make 33. Operation 4 needs at least one byte.
    const Case cases[] = {
        {"operation 0", request(0, 1), 3, false},
        {"operation 3 with two bytes", request(3, 2), 3, false},
        {"operation 4 with no byte", request(4, 0), 3, false},
        {"27 bytes do not fit", too_long, 3, false},
        {"26 bytes fit", request(2, 26), 0, true},
        {"operation 4 with one byte", request(4, 1), 0, true},
    };
    for (const Case &c : cases) {
        mark();
        EXPECT_EQ(WSendI2CCommand(h, &c.request), c.result) << c.what;
        // Result 3 must go with an empty line, result 0 with bytes sent.
        EXPECT_EQ(!sent().empty(), c.sends) << c.what;
    }
    EXPECT_EQ(WSendI2CCommand(h, nullptr), 3);

    bus().accept = 0;
    QvxI2CRequest r = request(2, 1);
    EXPECT_EQ(WSendI2CCommand(h, &r), 2);
    // The bus still refuses, but a silent phone cannot report that, so the result changes from 2
    // to 1.
    phone->silent = true;
    EXPECT_EQ(WSendI2CCommand(h, &r), 1);
    EXPECT_EQ(WSendI2CCommand(0x4242, &r), 1);
}

// The count in an answer comes from the phone and need not match the bytes behind it. What is
// copied is bounded by both the record's space and the bytes that arrived, while the count field
// is passed on as received.
TEST_F(I2CTest, AnswerRecordNeverTakesMoreThanItHoldsOrTheAnswerCarried) {
    QvxI2CRequest record{};
    EXPECT_EQ(WReadI2CAnswer(h, nullptr), 0);
    EXPECT_EQ(WReadI2CAnswer(h, &record), 0); // nothing came

    // A count of 200 with 26 bytes behind it: the record's 26 bytes, nothing beyond.
    Bytes answer{0x57, 0x01, 0x48, 0x05, 0x06, 200};
    for (uint8_t i = 0; i < 26; ++i) answer.push_back(static_cast<uint8_t>(i + 1));
    phone->send_frame(0x05, answer);
    // The bytes after the record act as a tripwire: they are preset to 0xEE and must keep that
    // value.
    struct Guarded {
        QvxI2CRequest record;
        uint8_t after[8];
    } guarded;
    std::memset(&guarded, 0xEE, sizeof guarded);
    ASSERT_EQ(WReadI2CAnswer(h, &guarded.record), 1);
    EXPECT_EQ(guarded.record.status1, 0x05);
    EXPECT_EQ(guarded.record.status2, 0x06);
    // Reported unchanged although only 26 bytes were copied, so a caller must not use it as the
    // number of valid data bytes.
    EXPECT_EQ(guarded.record.count, 200);
    EXPECT_EQ(guarded.record.data[25], 26);
    EXPECT_EQ(Bytes(guarded.after, guarded.after + 8), Bytes(8, 0xEE));

    // A count of 5 with only 2 bytes carried: 2 bytes copied, the rest left alone.
    phone->send_frame(0x05, {0x57, 0x01, 0x48, 0x00, 0x00, 5, 0x11, 0x22});
    // Preset again, because the first answer filled the record and would hide which bytes the
    // second one writes.
    std::memset(&guarded, 0xEE, sizeof guarded);
    ASSERT_EQ(WReadI2CAnswer(h, &guarded.record), 1);
    // The third byte keeps its preset 0xEE: the count of 5 does not stretch the copy beyond the
    // two bytes carried.
    EXPECT_EQ(Bytes(guarded.record.data, guarded.record.data + 3), (Bytes{0x11, 0x22, 0xEE}));
}

// ---- Poke scripts ---------------------------------------------------------------------------

TEST_F(CatalogTest, PokeScriptGoesOutAsListedAndIsAcknowledged) {
    // The script is the payload of one type 0x02 frame, unchanged. The result 1 stands for the
    // phone's acknowledgement, and the model's list shows that it ran the script exactly once.
    const Bytes script{0x75, 0x2E, 0xE5, 0xDB, 0x00};
    ASSERT_EQ(commands::run_poke_script(h, {0x75, 0x2E, 0xE5, 0xDB, 0x00}), 1);
    EXPECT_EQ(sent(), frame(0x02, script));
    EXPECT_EQ(phone->state<sim::PokeScripts>().executed, std::vector<Bytes>{script});

    mark();
    phone->silent = true;
    // Sent in full, but without an acknowledgement the result is 0.
    EXPECT_EQ(commands::run_poke_script(h, {0x75, 0x2E, 0xE5, 0xDB, 0x00}), 0);
    EXPECT_EQ(commands::run_poke_script(h, {0x74, 0x2E, 0xDB, 0x00}), 0); // not a script
    // The one frame belongs to the unanswered script; the second was refused before sending.
    EXPECT_EQ(sent_frames().size(), 1u);
}

} // namespace
} // namespace qvx::testing

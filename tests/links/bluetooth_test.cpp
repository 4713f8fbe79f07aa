/*
 * Drives the Bluetooth module and the phone's Bluetooth services through the library against a
 * simulated phone. A test arms the simulator, makes a call on handle h, then compares the bytes
 * sent since the last mark(), the simulated time that passed and the state the model was left in.
 * Module messages travel in 0x28 frames whose data ends in an exclusive-or check byte; phone
 * service requests travel in 0x05 frames and their answers are compared with the request. Calls
 * that need a longer wait change the port's time-out, so several checks look for the usual 250 ms
 * afterwards.
 */
#include "sim/services/links/bluetooth_model.h"
#include "sim/services/memory/phone_memory.h"
#include "sim/services/stores/block_stores.h"
#include "support/library_test.h"
#include "transport/errors.h"

#include <functional>
#include <numeric>

namespace qvx::testing {
namespace {

using sim::BluetoothModel;

// The accessors reach into the state of the same simulated phone that h talks to, so a test can
// prepare the far end before a call and inspect it afterwards.
class BluetoothTest : public PhoneTest {
  protected:
    BluetoothModel &bt() { return phone->state<BluetoothModel>(); }
    sim::stores::BlockStore &eelite() { return phone->state<sim::stores::StoreModel>().eelite; }

    // A module request or reply as it is on the wire: 0x28 frame of 0x01, bytes, check byte.
    static Bytes module_frame(const Bytes &message) {
        // The check byte is the exclusive or of the whole data part, the leading 0x01 included.
        // For the message 16 10 20 the running value goes 01, 17, 07, 27, so 27 is appended.
        Bytes data{0x01};
        data.insert(data.end(), message.begin(), message.end());
        uint8_t x = 0;
        for (uint8_t b : data) x ^= b;
        data.push_back(x);
        return frame(0x28, data);
    }
    // The next module request is answered with these raw data bytes, as they are.
    void answer_module_with(const Bytes &data) {
        phone->script_raw(0x28, 0x01, frame(0x28, data));
    }
    // The check in here does not end the test when it fails. Starting from 0 keeps an unwritten
    // value from passing as the expected 250.
    uint32_t port_timeout() {
        uint32_t ms = 0;
        EXPECT_EQ(WComGetTimeOut(h, &ms), 1);
        return ms;
    }
};

// Every module operation: its request bytes, the time-out its reply is awaited with (seen
// as how long a silent module keeps it waiting), and the port's own time-out afterwards.
TEST_F(BluetoothTest, ModuleOperationsSendTheirMessageAndWaitTheirTimeOut) {
    // The lambdas in the table take these by reference as places for results. Their contents are
    // not looked at here, only the traffic and the timing are.
    uint32_t words[3] = {};
    uint32_t address = 0;
    struct Case {
        const char *name;
        std::function<int32_t(QvxHandle)> call;
        Bytes message;
        int64_t wait_ms;
    } cases[] = {
        {"WSetBtPowerLine on", [](QvxHandle h) { return WSetBtPowerLine(h, 1); }, {0x00, 0x01}, 250},
        {"WSetBtPowerLine 2", [](QvxHandle h) { return WSetBtPowerLine(h, 2); }, {0x00, 0x00}, 250},
        {"WInitDevice", WInitDevice, {0x01}, 5000},
        {"WSetManufactureMode", [](QvxHandle h) { return WSetManufactureMode(h, 1); }, {0x02, 0x01}, 500},
        {"WSetBtToLowPowerMode", WSetBtToLowPowerMode, {0x03}, 250},
        {"WSendDefaultBDData", WSendDefaultBDData, {0x05}, 250},
        {"WWriteScanEnable", [](QvxHandle h) { return WWriteScanEnable(h, 0x03); }, {0x07, 0x03}, 250},
        {"WAcceptConnection", WAcceptConnection, {0x08}, 250},
        {"WEnableTestMode", WEnableTestMode, {0x09}, 250},
        {"WSendHCICommand",
         [](QvxHandle h) {
             const uint8_t hci[] = {0x03, 0x0C, 0x00};
             return WSendHCICommand(h, hci, 3);
         },
         {0x0C, 0x03, 0x0C, 0x00}, 250},
        {"WWriteMobileInternalDataToBtDevice", WWriteMobileInternalDataToBtDevice, {0x0F}, 250},
        {"WReadDataFromBtDevice", WReadDataFromBtDevice, {0x10}, 250},
        {"WReadFirmware", [&](QvxHandle h) { return WReadFirmware(h, words); }, {0x12}, 250},
        {"WGetBdDataAddress", [&](QvxHandle h) { return WGetBdDataAddress(h, &address); }, {0x13}, 250},
        {"WCallToTester 1000", [](QvxHandle h) { return WCallToTester(h, 1000); }, {0x14, 0xE8, 0x03}, 1100},
        // wait + 100 is counted in 32 bits: 65635 ms, not 99.
        {"WCallToTester 65535", [](QvxHandle h) { return WCallToTester(h, 65535); }, {0x14, 0xFF, 0xFF}, 65650},
        {"WEnableDebugEvents", [](QvxHandle h) { return WEnableDebugEvents(h, 0); }, {0x15, 0x00}, 250},
        {"WTrimSingleChannel", [](QvxHandle h) { return WTrimSingleChannel(h, 0x10, 0x20); }, {0x16, 0x10, 0x20}, 250},
        {"WContinuousWave", [](QvxHandle h) { return WContinuousWave(h, 0x4E); }, {0x17, 0x4E}, 250},
        {"WCopyBtDataFromEeliteToBtDevice", WCopyBtDataFromEeliteToBtDevice, {0x18}, 250},
        {"WCopyBtDataFromBtDeviceToEelite", WCopyBtDataFromBtDeviceToEelite, {0x19}, 250},
    };
    // Block 218 needs contents before the loop, because one of the operations copies it to the
    // module. The value 0x33 shows up again in the last check of this test.
    eelite().put(218, 1, Bytes(60, 0x33));
    // 900 ms is below the shortest wait passed to WCallToTester, 1000 ms, so the tester is
    // reached, yet far above 250 ms, so the call succeeds only if the port really waits longer
    // than usual.
    bt().tester_delay = sim::from_ms(900);
    // Every operation runs twice, first with a phone that answers and then with a silent one. The
    // silence has to be lifted at the top because the previous case leaves it on.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        phone->silent = false;
        mark();
        EXPECT_EQ(c.call(h), 1);
        EXPECT_EQ(hex(sent()), hex(module_frame(c.message)));
        // The longer wait must be undone after success as well as after failure, so the time-out
        // is read in both halves of the loop.
        EXPECT_EQ(port_timeout(), 250u);

        phone->silent = true;
        mark();
        EXPECT_EQ(c.call(h), 0);
        // Simulated time makes an exact comparison possible: with no answer at all, the call lasts
        // just as long as the wait it chose.
        EXPECT_EQ(elapsed_ms(), c.wait_ms);
        EXPECT_EQ(port_timeout(), 250u);
    }
    // These two literal frames pin down module_frame itself, which would otherwise be checked only
    // against the library. The third byte is type exclusive-or length: 28 with 03 gives 2B, and 28
    // with 05 gives 2D.
    EXPECT_EQ(hex(module_frame({0x01})), "28 03 2B 01 01 00");
    EXPECT_EQ(hex(module_frame({0x16, 0x10, 0x20})), "28 05 2D 01 16 10 20 27");
    // What the module was told.
    EXPECT_TRUE(bt().power_line == false && bt().manufacture_mode && bt().low_power);
    EXPECT_EQ(bt().scan_enable, 0x03);
    // One entry although the command was called twice, since the request made while the phone was
    // silent leaves no record. The same holds for the trims.
    EXPECT_EQ(bt().hci_commands, (std::vector<Bytes>{{0x03, 0x0C, 0x00}}));
    EXPECT_EQ(bt().trims, (std::vector<std::array<uint8_t, 2>>{{0x10, 0x20}}));
    EXPECT_EQ(bt().continuous_wave, 0x4E);
    // The seeded block has travelled from the phone's store into the module, all 60 bytes of it.
    EXPECT_EQ(Bytes(bt().data.begin(), bt().data.end()), Bytes(60, 0x33));
}

TEST_F(BluetoothTest, ModuleWaitsAreTheModulesOwnWhenItAnswers) {
    // The module takes 1800 ms to come up: within WInitDevice's 5000 ms.
    mark();
    // The answer comes after 1800 ms, so the call must return then and not sit out the full 5000
    // ms. The upper bound of 1850 ms catches that.
    EXPECT_EQ(WInitDevice(h), 1);
    EXPECT_GE(elapsed_ms(), 1800);
    EXPECT_LT(elapsed_ms(), 1850);
    // A tester slower than the wait is reported by the module as not reached.
    bt().tester_delay = sim::from_ms(1500);
    // With the tester needing 1500 ms, a wait of 1000 fails and a wait of 2000 succeeds. The
    // module counts both calls, so the first failure comes after the request has arrived, not
    // before it was sent.
    EXPECT_EQ(WCallToTester(h, 1000), 0);
    EXPECT_EQ(WCallToTester(h, 2000), 1);
    EXPECT_EQ(bt().tester_calls, 2);
    EXPECT_EQ(port_timeout(), 250u);
}

// A reply is read at two levels: WReadFromBtDevice wants a matching check byte, and
// WSendToBTDeviceAndReceiveAck also wants the acknowledgment 0x01 behind the lead. The reply 01 02
// 03 has a correct check, as 01 with 02 gives 03, but acknowledges nothing.
TEST_F(BluetoothTest, RepliesAreJudgedByLeadLengthAndCheckByte) {
    struct Case {
        Bytes reply;
        int32_t read;
        Bytes payload;
        int32_t acknowledged;
    } cases[] = {
        {{0x01, 0x01, 0x00}, 1, {0x01, 0x00}, 1},
        {{0x01, 0x01, 0x01}, 0, {}, 0},        // check byte wrong
        {{0x01, 0x02, 0x03}, 1, {0x02, 0x03}, 0}, // valid, not an acknowledgement
        {{0x01, 0x01}, 0, {}, 0},              // no room for a check byte
    };
    const uint8_t message[] = {0x09};
    for (const Case &c : cases) {
        SCOPED_TRACE(hex(c.reply));
        answer_module_with(c.reply);
        EXPECT_EQ(WSendToBTDeviceAndReceiveAck(h, message, 1), c.acknowledged);

        // The scripted reply serves one request only, so it is armed again for the second way of
        // reading it.
        answer_module_with(c.reply);
        mark();
        ASSERT_EQ(WWriteToBTDevice(h, message, 1), 1);
        EXPECT_EQ(hex(sent()), hex(module_frame({0x09})));
        // The 0xEE filling makes a write visible: after a refused reply neither the count nor the
        // first payload byte may have changed.
        uint8_t payload[31], count = 0xEE;
        std::fill(std::begin(payload), std::end(payload), 0xEE);
        EXPECT_EQ(WReadFromBtDevice(h, payload, &count), c.read);
        if (c.read) {
            // The payload is everything behind the lead, the check byte included, so the
            // three-byte reply 01 01 00 gives a count of 2.
            EXPECT_EQ(Bytes(payload, payload + count), c.payload);
        } else {
            EXPECT_EQ(count, 0xEE);
            EXPECT_EQ(payload[0], 0xEE);
        }
    }
}

TEST_F(BluetoothTest, LongestReplyFillsThirtyOnePayloadBytes) {
    Bytes reply{0x01};
    // One lead, 30 data bytes and one check byte fill the 32 data bytes of a frame. Without the
    // lead, 31 remain for the caller.
    for (uint8_t i = 0; i < 30; ++i) reply.push_back(static_cast<uint8_t>(0x40 + i));
    uint8_t x = 0;
    for (uint8_t b : reply) x ^= b;
    reply.push_back(x);
    answer_module_with(reply);
    const uint8_t message[] = {0x10};
    ASSERT_EQ(WWriteToBTDevice(h, message, 1), 1);
    uint8_t payload[32], count = 0;
    // A guard one past the 31 bytes the call may fill; it must still hold 0xEE at the end.
    payload[31] = 0xEE;
    ASSERT_EQ(WReadFromBtDevice(h, payload, &count), 1);
    EXPECT_EQ(count, 31);
    EXPECT_EQ(Bytes(payload, payload + 31), Bytes(reply.begin() + 1, reply.end()));
    EXPECT_EQ(payload[31], 0xEE);
}

TEST_F(BluetoothTest, MessagesThatDoNotFitAFrameAreRefusedUnsent) {
    Bytes message(31, 0x0C);
    mark();
    // The library adds a lead and a check byte, so 30 message bytes make 32 data bytes, the most a
    // frame takes, and 35 bytes on the wire with the three of the header.
    EXPECT_EQ(WWriteToBTDevice(h, message.data(), 30), 1);
    EXPECT_EQ(sent().size(), 3u + 32u);
    uint8_t payload[31], count = 0;
    // Takes in the reply to the 30-byte message, so that it is not left waiting for a later call.
    EXPECT_EQ(WReadFromBtDevice(h, payload, &count), 1);

    mark();
    EXPECT_EQ(WWriteToBTDevice(h, message.data(), 31), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComWrite, err::length_overflow));
    // 254 is chosen because 254 + 2 is 256, which becomes 0 in eight bits. A length sum kept in
    // one byte would look as if it fitted.
    EXPECT_EQ(WSendToBTDeviceAndReceiveAck(h, message.data(), 254), 0);
    EXPECT_EQ(elapsed_ms(), 0);
    EXPECT_TRUE(sent().empty());

    // The command byte 0x0C goes in front of the caller's bytes and uses up one place, so the
    // limit here is 29 and not 30.
    EXPECT_EQ(WSendHCICommand(h, message.data(), 29), 1);
    EXPECT_EQ(bt().hci_commands.back().size(), 29u);
    mark();
    EXPECT_EQ(WSendHCICommand(h, message.data(), 30), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComWrite, err::length_overflow));
    EXPECT_EQ(elapsed_ms(), 0);
    EXPECT_TRUE(sent().empty());
}

TEST_F(BluetoothTest, FirmwareAndAddressDecodeOnlyWhatCameBeforeTheCheckByte) {
    bt().firmware = {0x11223344, 0x55667788, 0x99AABBCC};
    uint32_t words[3] = {};
    ASSERT_EQ(WReadFirmware(h, words), 1);
    EXPECT_EQ(words[0], 0x11223344u);
    EXPECT_EQ(words[1], 0x55667788u);
    EXPECT_EQ(words[2], 0x99AABBCCu);
    uint32_t address = 0;
    ASSERT_EQ(WGetBdDataAddress(h, &address), 1);
    EXPECT_EQ(address, bt().data_address);

    // One byte short each: the last field would be the check byte and beyond.
    Bytes firmware{0x01, 0x01};
    // Eleven bytes stand where three words of four bytes need twelve. The check byte added below
    // comes out as 0x0B and must not be taken for the twelfth.
    for (uint8_t i = 0; i < 11; ++i) firmware.push_back(i);
    // Three address bytes of four. Their check byte is 0x40, and reading it as the missing one
    // would turn a short reply into a plausible address.
    Bytes short_address{0x01, 0x00, 0x00, 0x41};
    for (Bytes *reply : {&firmware, &short_address}) {
        uint8_t x = 0;
        for (uint8_t b : *reply) x ^= b;
        reply->push_back(x);
    }
    // The sevens show that a refused reply leaves the caller's variable as it was.
    uint32_t kept[3] = {7, 7, 7};
    answer_module_with(firmware);
    EXPECT_EQ(WReadFirmware(h, kept), 0);
    EXPECT_EQ(kept[0], 7u);
    address = 7;
    answer_module_with(short_address);
    EXPECT_EQ(WGetBdDataAddress(h, &address), 0);
    EXPECT_EQ(address, 7u);
}

TEST_F(BluetoothTest, ConfigurationGoesToTheModulesAreaInPiecesThenTheModuleTakesItOver) {
    Bytes data(59);
    std::iota(data.begin(), data.end(), uint8_t{0x80});
    const uint32_t a = bt().data_address;
    ASSERT_EQ(WWriteDataToBtDevice(h, data.data()), 1);
    // Builds the expected write to phone memory: 0x01, the address low byte first, the byte count,
    // a zero, then the bytes. Those seven bytes in front leave 25 of a frame's 32 for data, which
    // is why 59 bytes go out as 25, 25 and 9.
    auto poke = [](uint32_t address, const Bytes &bytes) {
        Bytes d{0x01, 0, 0, 0, 0, static_cast<uint8_t>(bytes.size()), 0};
        for (int i = 0; i < 4; ++i) d[1 + i] = static_cast<uint8_t>(address >> (8 * i));
        d.insert(d.end(), bytes.begin(), bytes.end());
        return frame(0x02, d);
    };
    const auto at = [&](size_t from, size_t n) {
        return Bytes(data.begin() + static_cast<std::ptrdiff_t>(from),
                     data.begin() + static_cast<std::ptrdiff_t>(from + n));
    };
    // The order is part of the check: the module is asked for its address first, the pieces follow
    // at rising addresses, and the take-over message comes last.
    EXPECT_EQ(sent_hex(), frames_hex({module_frame({0x13}), poke(a, at(0, 25)),
                                      poke(a + 25, at(25, 25)), poke(a + 50, at(50, 9)),
                                      module_frame({0x0F})}));
    EXPECT_EQ(Bytes(bt().data.begin(), bt().data.begin() + 59), data);

    // No address: nothing written.
    answer_module_with({0x01, 0x01, 0x00});
    mark();
    // The reply has a correct check byte but only one byte where an address of four is needed, so
    // the call stops after its first request.
    EXPECT_EQ(WWriteDataToBtDevice(h, data.data()), 0);
    EXPECT_EQ(sent_hex(), hex(module_frame({0x13})));

    // A failed poke still tells the module to take the data over.
    phone->override_answer(0x02, 0x01, [](sim::Phone &, const sim::Frame &) {});
    mark();
    // The handler above answers nothing, so the first piece fails. The other two are not sent, but
    // 0x0F still is, and the call reports failure.
    EXPECT_EQ(WWriteDataToBtDevice(h, data.data()), 0);
    EXPECT_EQ(sent_hex(), frames_hex({module_frame({0x13}), poke(a, at(0, 25)), module_frame({0x0F})}));
}

TEST_F(BluetoothTest, PhoneServiceRequestsWaitTwoSecondsAndCheckTheEcho) {
    bt().self_test_result = 0x1234;
    uint32_t result = 0;
    mark();
    ASSERT_EQ(WBlueToothTest(h, &result), 1); // the self test takes longer than 250 ms
    EXPECT_EQ(result, 0x1234u);
    EXPECT_EQ(sent_hex(), hex(frame(0x05, {0x72, 0x03})));
    EXPECT_GE(elapsed_ms(), 1200);

    // Each wrong answer differs from the right one in a single respect: a value, the second byte,
    // or one byte too many. In the case with argument 2 the answer carries 2 while 0 was sent, so
    // the echo is held against what went out, not against the argument.
    struct Case {
        const char *name;
        std::function<int32_t(QvxHandle)> call;
        Bytes request;
        Bytes wrong_answer;
    } cases[] = {
        {"switch on", [](QvxHandle h) { return WSwitchBlueTooth(h, 1); }, {0x72, 0x05, 0x01}, {0x72, 0x05, 0x00}},
        {"switch 2 sends 0", [](QvxHandle h) { return WSwitchBlueTooth(h, 2); }, {0x72, 0x05, 0x00}, {0x72, 0x05, 0x02}},
        {"wave", [](QvxHandle h) { return WBlueToothContinuousWaveApp(h, 39); }, {0x72, 0x06, 39}, {0x72, 0x06, 38}},
        {"dut", WBlueToothDUTMode, {0x72, 0x07}, {0x72, 0x07, 0x00}},
        {"test", [&](QvxHandle h) { return WBlueToothTest(h, &result); }, {0x72, 0x03}, {0x72, 0x04, 0x00, 0x00}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        mark();
        EXPECT_EQ(c.call(h), 1);
        EXPECT_EQ(sent_hex(), hex(frame(0x05, c.request)));
        // Replaces the next answer to a 0x72 request, so the same call that has just succeeded
        // must now fail and leave result alone.
        phone->script(0x05, 0x72, {sim::Frame{0x05, c.wrong_answer}});
        result = 7;
        EXPECT_EQ(c.call(h), 0);
        EXPECT_EQ(result, 7u);
        phone->silent = true;
        mark();
        EXPECT_EQ(c.call(h), 0);
        EXPECT_EQ(elapsed_ms(), 2000);
        EXPECT_EQ(port_timeout(), 250u);
        phone->silent = false;
    }
    // The case with argument 2 ran after the one that switched on, and its 0 is what the model
    // kept.
    EXPECT_FALSE(bt().switched_on);
    EXPECT_EQ(bt().wave_channel, 39);
    EXPECT_TRUE(bt().dut_mode);

    // A request that does not go out waits for nothing.
    phone->wire().pc_faults.write = true;
    mark();
    EXPECT_EQ(WBlueToothDUTMode(h), 0);
    EXPECT_EQ(elapsed_ms(), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComWrite, err::write_failed));
    phone->wire().pc_faults.write = false;

    // The write fault has to be cleared before this request can go out. The 10 ms let its five
    // bytes arrive before the wire and the model are looked at.
    mark();
    EXPECT_EQ(WActivateBluetoothMapper(h), 1);
    phone->clock().advance(sim::from_ms(10));
    EXPECT_EQ(sent_hex(), "05 02 07 72 01");
    EXPECT_TRUE(bt().mapper_active);
}

TEST_F(BluetoothTest, TimeOutThatCannotBeSetSendsNothing) {
    phone->wire().pc_faults.timeouts = true;
    // Both calls need a wait other than 250 ms. When the port refuses the new time-out they must
    // give up before sending, as a request sent then would be awaited for the wrong time.
    EXPECT_EQ(WInitDevice(h), 0);
    EXPECT_EQ(WCallToTester(h, 10), 0);
    EXPECT_TRUE(sent().empty());
}

TEST_F(BluetoothTest, BlockTwoEighteenWholeAndItsAddressBytes) {
    Bytes data(60);
    std::iota(data.begin(), data.end(), uint8_t{1});
    ASSERT_EQ(WWriteBtDataToEeLite(h, data.data()), 1);
    ASSERT_EQ(eelite().blocks.count(218), 1u);
    EXPECT_EQ(eelite().blocks[218].bytes, data);
    EXPECT_EQ(eelite().blocks[218].version, 1);

    const uint8_t address[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    ASSERT_EQ(WWriteBtAddressToEelite(h, address), 1);
    // Only the first six bytes may change; the other 54 have to survive the address write.
    Bytes expected = data;
    std::copy(std::begin(address), std::end(address), expected.begin());
    EXPECT_EQ(eelite().blocks[218].bytes, expected);

    // Four bytes more than the block, so that a write past the 60th shows.
    uint8_t buffer[64];
    std::fill(std::begin(buffer), std::end(buffer), 0xEE);
    ASSERT_EQ(WReadBtDataFromEeLite(h, buffer), 1);
    EXPECT_EQ(Bytes(buffer, buffer + 60), expected);
    EXPECT_EQ(buffer[60], 0xEE);

    // A block larger than the caller's 60 bytes is refused before anything is copied.
    eelite().put(218, 1, Bytes(61, 0x77));
    std::fill(std::begin(buffer), std::end(buffer), 0xEE);
    EXPECT_EQ(WReadBtDataFromEeLite(h, buffer), 0);
    EXPECT_EQ(GiveLastEeError(), 5u);
    EXPECT_EQ(buffer[0], 0xEE);
    EXPECT_EQ(buffer[60], 0xEE);

    // Writing the address alters an existing block, so without block 218 it fails instead of
    // creating one.
    eelite().blocks.erase(218);
    EXPECT_EQ(WWriteBtAddressToEelite(h, address), 0);
}

} // namespace
} // namespace qvx::testing

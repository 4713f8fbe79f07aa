/*
 * Runs the calls that query or switch the phone's operating mode, send its security strings, and
 * store or check the block numbered 5163. Tests compare return values, the bytes on the wire since
 * the last mark() and the state the simulated phone ended up in. Refusals are staged with
 * override_answer(), which replaces the answer to one command; go_silent() ends answering
 * altogether and so stands at the end of a test. Some output variables are preset to -1 to show
 * that a failed call leaves them alone.
 */
#include "connection/connection_test.h"
#include "sim/services/connection/security.h"
#include "sim/services/stores/block_stores.h"

namespace qvx::testing {
namespace {

using sim::connection::Software;

class ModesTest : public ConnectionTest {};

TEST_F(ModesTest, ServiceModeFlagFollowsTheModeWord) {
    int32_t in_service = -1;
    EXPECT_EQ(WTestServiceMode(h, &in_service), 1);
    EXPECT_EQ(in_service, 1);
    EXPECT_EQ(sent(), frame(0x05, {0x3F}));
    EXPECT_EQ(received(), frame(0x05, {0x3F, 0x01, 0x00}));

    // Mode 7 is still a valid answer: the return value reports that the exchange worked,
    // in_service what the mode word said.
    life().mode = 7;
    EXPECT_EQ(WTestServiceMode(h, &in_service), 1);
    EXPECT_EQ(in_service, 0);

    // Only a word of exactly two bytes counts.
    phone->override_answer(0x05, 0x3F, [](sim::Phone &p, const sim::Frame &) { p.reply(0x05, {0x3F, 0x01}); });
    in_service = -1;
    EXPECT_EQ(WTestServiceMode(h, &in_service), 0);
    EXPECT_EQ(in_service, -1);
}

TEST_F(ModesTest, SubModeSwitchesSendOneCommandByte) {
    struct Case {
        int32_t (*fn)(QvxHandle);
        uint8_t command;
        Software software;
    } cases[] = {
        {WSwitchFromSMIToNormalMode, 0x3D, Software::normal},
        {WSwitchFromSMIToGsmMode, 0x65, Software::service},
        {WSwitchFromSMIToTdmaMode, 0x66, Software::tdma_service},
        {WSwitchSMI, 0x67, Software::service},
    };
    // WSwitchFromSMIToGsmMode and WSwitchSMI both end in Software::service, so the command byte,
    // 0x65 or 0x67, is what tells them apart. The mark() in the loop keeps earlier frames out of
    // sent().
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.command));
        mark();
        EXPECT_EQ(c.fn(h), 1);
        EXPECT_EQ(sent(), frame(0x05, {c.command}));
        EXPECT_EQ(life().software, c.software);
    }
    phone->go_silent();
    for (const Case &c : cases) EXPECT_EQ(c.fn(h), 0);
}

TEST_F(ModesTest, SecurityModeIsARefusedMemoryRead) {
    int32_t secured = -1;
    EXPECT_EQ(WTestQVXSecurityMode(h, &secured), 1);
    EXPECT_EQ(secured, 0);
    // A peek of 10 bytes from address 0 after the ping.
    ASSERT_EQ(sent_frames().size(), 2u);
    EXPECT_EQ(sent_frames()[1], frame(0x02, {0x02, 0, 0, 0, 0, 10, 0}));

    // The read is swallowed while the ping before it is still answered, and that pair counts as a
    // secured phone. Total silence, further down, fails the ping too, so the call returns 0 and
    // leaves secured alone.
    phone->override_answer(0x02, 0x02, [](sim::Phone &, const sim::Frame &) {});
    EXPECT_EQ(WTestQVXSecurityMode(h, &secured), 1);
    EXPECT_EQ(secured, 1);

    phone->go_silent();
    secured = -1;
    EXPECT_EQ(WTestQVXSecurityMode(h, &secured), 0);
    EXPECT_EQ(secured, -1);
}

TEST_F(ModesTest, RccpModeAnswersAtCommandsAt19200) {
    EXPECT_EQ(WTestRCCPMode(h), 0); // a QVX phone does not answer plain AT commands
    EXPECT_EQ(phone->wire().pc_uart.baud_rate, 115200u);

    mark();
    EXPECT_EQ(WSetRccpMode(h), 1);
    EXPECT_EQ(sent(), frame(0x06, concat({Bytes{0xF0}, text("AT^SQWE=2\r")})));
    EXPECT_EQ(received(), frame(0x06, concat({Bytes{0xF0}, text("\r\nOK\r\n")})));
    EXPECT_TRUE(life().rccp);

    mark();
    EXPECT_EQ(WTestRCCPMode(h), 1);
    // The probe is bare text without a frame header, whereas the switch request above carries its
    // AT command behind 0xF0 in a frame for 0x06.
    EXPECT_EQ(sent(), text("at&f\rat\r"));
    EXPECT_EQ(phone->wire().pc_uart.baud_rate, 115200u);
}

TEST_F(ModesTest, RccpSwitchNeedsOkInTheAnswerText) {
    phone->override_answer(0x06, 0xF0, [](sim::Phone &p, const sim::Frame &) {
        p.reply(0x06, concat({Bytes{0xF0}, text("\r\nERROR\r\n")}));
    });
    EXPECT_EQ(WSetRccpMode(h), 0);
    // "OK" in the first data byte is not part of the text.
    phone->override_answer(0x06, 0xF0, [](sim::Phone &p, const sim::Frame &) { p.reply(0x06, {'O', 'K'}); });
    EXPECT_EQ(WSetRccpMode(h), 0);
    // Of a full frame the last data byte is not part of the text.
    for (const auto &[ok_at, result] : {std::pair{29, 1}, std::pair{30, 0}}) {
        SCOPED_TRACE(ok_at);
        // Of 32 data bytes the text covers indices 1 to 30. With ok_at 29 the letters sit at 29
        // and 30 and are found; with 30 the 'K' lands on 31 and is cut off. The init-capture is
        // there because a structured binding cannot be captured by name before C++20.
        phone->override_answer(0x06, 0xF0, [ok_at = ok_at](sim::Phone &p, const sim::Frame &) {
            Bytes data(32, ' ');
            data[0] = 0xF0;
            data[static_cast<size_t>(ok_at)] = 'O';
            data[static_cast<size_t>(ok_at) + 1] = 'K';
            p.reply(0x06, data);
        });
        EXPECT_EQ(WSetRccpMode(h), result);
    }
    phone->go_silent();
    EXPECT_EQ(WSetRccpMode(h), 0);
}

class SecurityStringTest : public ConnectionTest {
  protected:
    sim::connection::SecurityStrings &security() { return phone->state<sim::connection::SecurityStrings>(); }
};

TEST_F(SecurityStringTest, LengthRules) {
    const std::string longest(31, 'k');
    EXPECT_EQ(WSendOpenSecurityString(h, longest.c_str()), 1);
    EXPECT_EQ(sent(), frame(0x0B, text(longest)));

    mark();
    const std::string too_long(32, 'k');
    EXPECT_EQ(WSendOpenSecurityString(h, too_long.c_str()), 0);
    EXPECT_EQ(WSendCloseSecurityString(h, too_long.c_str()), 0);
    EXPECT_EQ(WSendOpenSecurityStringwithDelayValue(h, too_long.c_str()), -1);
    EXPECT_TRUE(sent().empty());

    EXPECT_EQ(WSendOpenSecurityString(h, ""), 1);
    // A frame without data is just its three-byte header: address 0x0B, length 0 and the XOR of
    // the two, 0x0B.
    EXPECT_EQ(sent(), (Bytes{0x0B, 0x00, 0x0B}));
    EXPECT_EQ(WSendOpenSecurityString(h, nullptr), 0);
}

TEST_F(SecurityStringTest, OpenAndCloseStringsReachThePhone) {
    security().opening = {"open sesame"};
    security().closing = {"close sesame"};
    EXPECT_EQ(WSendOpenSecurityString(h, "open sesame"), 1);
    EXPECT_TRUE(security().open);
    EXPECT_EQ(WSendCloseSecurityString(h, "close sesame"), 1);
    EXPECT_FALSE(security().open);

    // Opening ignores a missing answer, closing does not.
    phone->go_silent();
    EXPECT_EQ(WSendOpenSecurityString(h, "open sesame"), 1);
    EXPECT_EQ(WSendCloseSecurityString(h, "close sesame"), 0);
}

TEST_F(SecurityStringTest, DelayValueAfterTheOpenString) {
    security().opening = {"open sesame"};
    EXPECT_EQ(WSendOpenSecurityStringwithDelayValue(h, "open sesame"), 1);

    security().delay_after_open = 200;
    EXPECT_EQ(WSendOpenSecurityStringwithDelayValue(h, "open sesame"), 200);

    // std::nullopt stands where a command byte would, as this frame's data begins with the string
    // itself. The second answer is a bare 'W' with no number behind it, which the call turns into
    // -1.
    phone->override_answer(0x0B, std::nullopt, [](sim::Phone &p, const sim::Frame &) {
        p.reply(0x0B, {0x01});
        p.reply(0x0B, {'W'});
    });
    EXPECT_EQ(WSendOpenSecurityStringwithDelayValue(h, "open sesame"), -1);
}

class SucBlockTest : public ConnectionTest {
  protected:
    sim::stores::BlockStore &eefull() { return phone->state<sim::stores::StoreModel>().eefull; }
};

TEST_F(SucBlockTest, RequestBlockIsTaggedCheckedAndVersionedByItsFirstByte) {
    uint8_t block[64];
    // Byte 0 becomes 3, the version expected in the store, and byte 1 becomes 10, so the 0xA7
    // found there later was written by the call. WSUCSetReq() changes the caller's buffer in
    // place, which is why block can be compared with the store.
    for (int i = 0; i < 64; ++i) block[i] = static_cast<uint8_t>(i * 7 + 3);
    ASSERT_EQ(WSUCSetReq(h, block), 1);
    EXPECT_EQ(block[1], 0xA7);
    uint8_t x = 0;
    for (uint8_t b : block) x ^= b;
    EXPECT_EQ(x, 0);
    ASSERT_EQ(eefull().blocks.count(5163), 1u);
    EXPECT_EQ(eefull().blocks[5163].bytes, Bytes(block, block + 64));
    EXPECT_EQ(eefull().blocks[5163].version, block[0]);

    uint8_t back[64] = {};
    EXPECT_EQ(WSUCCheckAbort(h, back), 1);
    EXPECT_EQ(Bytes(back, back + 64), Bytes(block, block + 64));
}

TEST_F(SucBlockTest, AnySingleChangedByteFailsTheCheck) {
    uint8_t block[64] = {};
    ASSERT_EQ(WSUCSetReq(h, block), 1);
    const Bytes good = eefull().blocks[5163].bytes;
    for (size_t i = 0; i < 64; ++i) {
        Bytes bad = good;
        // One flipped bit turns the XOR over the block from 0 into 0x10, whichever byte holds it;
        // at index 1 it spoils the tag as well.
        bad[i] ^= 0x10;
        eefull().put(5163, 0, bad);
        uint8_t back[64];
        EXPECT_EQ(WSUCCheckAbort(h, back), 0) << "byte " << i;
    }
    // A block of another size is no request block, and a larger one is not even read into
    // the caller's 64 bytes.
    eefull().put(5163, 0, Bytes(good.begin(), good.begin() + 32));
    uint8_t back[64];
    EXPECT_EQ(WSUCCheckAbort(h, back), 0);
    Bytes larger = good;
    // Zero padding keeps the XOR at 0 and the tag in place, so the size of 96 alone causes the
    // refusal. The 0xEE bytes from index 64 on reveal a write past the caller's block.
    larger.resize(96, 0);
    eefull().put(5163, 0, larger);
    uint8_t guarded[80];
    std::fill(std::begin(guarded), std::end(guarded), 0xEE);
    EXPECT_EQ(WSUCCheckAbort(h, guarded), 0);
    for (size_t i = 64; i < 80; ++i) EXPECT_EQ(guarded[i], 0xEE);
    eefull().blocks.erase(5163);
    EXPECT_EQ(WSUCCheckAbort(h, back), 0);
}

} // namespace
} // namespace qvx::testing

/*
 * Sends AT commands through the library to a simulated phone and checks the bytes on the line, the
 * simulated time spent, the port's time-out afterwards and the last error word. The AT fixture
 * starts the normal software at 115200 baud and then calls mark(), so bytes and times are counted
 * from there or from a later mark(). Tests switch the phone off to measure pure waiting. The two
 * smaller fixtures use the plain connection set-up, for sync scripts sent in 0x02 frames and for
 * calls that read or write numbered blocks in the phone's store.
 */
#include "connection/connection_test.h"
#include "sim/services/stores/block_stores.h"

namespace qvx::testing {
namespace {

using sim::connection::AtChannel;
using sim::connection::AtReply;

class AtChannelTest : public ConnectionTest {
  protected:
    void SetUp() override {
        ConnectionTest::SetUp();
        run_normal_software(115200);
        mark();
    }
    uint32_t timeout() {
        uint32_t ms = 0;
        WComGetTimeOut(h, &ms);
        return ms;
    }
    // A command that fails `failures` times, then succeeds.
    void add_flaky_command(const std::string &name, int failures) {
        // The counter lives in the handler's own copy, hence the mutable lambda. With failures = 2
        // the calls see 2, 1 and 0, so the third is the first to succeed, and later ones go on
        // succeeding. Adding the same name again starts a new count.
        at().add(name, [left = failures](sim::Phone &, const std::string &, AtChannel) mutable {
            return AtReply{{}, left-- <= 0, {}};
        });
    }
};

TEST_F(AtChannelTest, CommandLineEchoAndOk) {
    // The length includes the string's closing zero: 9 characters give 10, and "AT" gives 3. On
    // the line a carriage return takes the zero's place.
    EXPECT_EQ(WExecATCommand(h, "AT^SQWE=1", 10, 1), 1);
    EXPECT_EQ(sent(), text("AT^SQWE=1\r"));
    EXPECT_EQ(received(), text("AT^SQWE=1\r\r\nOK\r\n"));
    EXPECT_EQ(timeout(), 250u);
    // The phone took the command and speaks QVX now.
    EXPECT_EQ(phone->mode(), sim::Mode::service);
    EXPECT_EQ(WPingMobileFast(h), 1);
}

TEST_F(AtChannelTest, ErrorAnswerIsAFailureWithoutErrorWord) {
    const uint32_t before = WComGetLastError();
    EXPECT_EQ(WExecATCommand(h, "AT+NOSUCH", 10, 1), 0);
    EXPECT_EQ(received(), text("AT+NOSUCH\r\r\nERROR\r\n"));
    EXPECT_EQ(WComGetLastError(), before);
    EXPECT_EQ(timeout(), 250u);
    // The whole line was read: nothing is left for the next command.
    EXPECT_EQ(WExecATCommand(h, "AT", 3, 1), 1);
}

TEST_F(AtChannelTest, SilenceCostsTheEchoReadAnd21AnswerReads) {
    switch_off();
    mark();
    const uint32_t before = WComGetLastError();
    EXPECT_EQ(WExecATCommand(h, "AT^SQWE=1", 10, 1), 0);
    // One 50 ms read for the echo and 21 for the answer, 1100 ms in all.
    EXPECT_EQ(elapsed_ms(), 50 + 21 * 50);
    EXPECT_EQ(timeout(), 250u);
    EXPECT_EQ(WComGetLastError(), before);

    // Without an answer wanted only the echo is awaited, and it need not come.
    mark();
    EXPECT_EQ(WExecATCommand(h, "AT^SQWE=1", 10, 0), 1);
    EXPECT_EQ(elapsed_ms(), 50);
    EXPECT_EQ(timeout(), 250u);
}

TEST_F(AtChannelTest, AnswerLineWithoutLineFeedEndsAfter16Reads) {
    switch_off();
    // The switched-off phone sends nothing by itself, so echo and answer are put on the line
    // before the call. The missing line feed is what costs 16 reads of 50 ms, 800 ms, before the
    // "OK" is accepted.
    phone->send_raw(text("AT\r" "OK"));
    mark();
    EXPECT_EQ(WExecATCommand(h, "AT", 3, 1), 1);
    EXPECT_EQ(elapsed_ms(), 16 * 50);

    // Noise that never holds a line feed is cut off just the same.
    phone->send_raw(text("AT\r" "ERROR"));
    phone->send_raw(Bytes(100, 'z'));
    mark();
    EXPECT_EQ(WExecATCommand(h, "AT", 3, 1), 0);
    phone->wire().pc_purge();
}

TEST_F(AtChannelTest, FailingLineStoresIdentifierTwo) {
    phone->wire().pc_faults.write = true;
    EXPECT_EQ(WExecATCommand(h, "AT", 3, 1), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComWrite, err::write_failed));
    EXPECT_EQ(WInitAutoBauding(h), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComWrite, err::write_failed));

    phone->wire().pc_faults.write = false;
    phone->wire().pc_faults.read = true;
    EXPECT_EQ(WExecATCommand(h, "AT", 3, 1), 0);
    // A failed read is stored under WComWrite's identifier too; only the code tells it from a
    // failed write.
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComWrite, err::read_failed));
    EXPECT_EQ(timeout(), 250u);
    EXPECT_EQ(WInitAutoBauding(h), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComWrite, err::read_failed));
    EXPECT_EQ(timeout(), 250u);
}

TEST_F(AtChannelTest, DirectChannelStaysOutOfTheTrace) {
    const std::string path = ::testing::TempDir() + "at_channel_trace-" + std::to_string(::getpid()) + ".txt";
    ASSERT_EQ(WComStartDebugging(h, path.c_str()), 1);
    EXPECT_EQ(WExecATCommand(h, "AT", 3, 1), 1);
    EXPECT_EQ(WInitAutoBauding(h), 1);
    ASSERT_EQ(WComStopDebugging(h), 1);
    std::FILE *f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string content;
    for (int c; (c = std::fgetc(f)) != EOF;) content.push_back(static_cast<char>(c));
    std::fclose(f);
    std::remove(path.c_str());
    EXPECT_EQ(content.find("41"), std::string::npos) << content; // no 'A' of "AT"
    EXPECT_EQ(content.find("61"), std::string::npos) << content; // no 'a' of the wake-up
}

TEST_F(AtChannelTest, RetriesWithAtLeast100msBetweenAttempts) {
    add_flaky_command("+FLAKY", 2);
    // The result is the number of failed attempts before the success, here 2. Ten failures in a
    // row give -1, as the silent phone shows below.
    EXPECT_EQ(W_ATCommand(h, "AT+FLAKY", 0), 2);
    EXPECT_EQ(sent(), text("AT+FLAKY\rAT+FLAKY\rAT+FLAKY\r"));
    // Two ERROR answers, each followed by the shortest pause.
    const int64_t without_pauses = elapsed_ms() - 200;
    add_flaky_command("+FLAKY", 2);
    mark();
    EXPECT_EQ(W_ATCommand(h, "AT+FLAKY", 250), 2);
    // Two pauses of 250 ms make 500. The remainder equals that of the first run, so a requested
    // pause of 0 was raised to 100 while 250 was used as given.
    EXPECT_EQ(elapsed_ms() - 500, without_pauses);

    switch_off();
    mark();
    EXPECT_EQ(W_ATCommand(h, "AT", 0), -1);
    EXPECT_EQ(sent(), text("AT\rAT\rAT\rAT\rAT\rAT\rAT\rAT\rAT\rAT\r"));
}

TEST_F(AtChannelTest, AutoBaudingSendsLowerCaseAAndCarriageReturn) {
    EXPECT_EQ(WInitAutoBauding(h), 1);
    EXPECT_EQ(sent(), text("a\r"));
    EXPECT_EQ(timeout(), 250u);
    // It reads one byte of the echo only; the rest is left on the line.
    switch_off();
    // The rest of the echo gets 5 ms to arrive and is then thrown away; left on the line, it could
    // end the next one-byte read at once and spoil the 50 ms below.
    let_time_pass(5);
    phone->wire().pc_purge();
    mark();
    EXPECT_EQ(WInitAutoBauding(h), 1);
    // No echo came, yet the call returned 1: the echo is awaited but not required.
    EXPECT_EQ(elapsed_ms(), 50);
}

class ModuleSyncTest : public ConnectionTest {};

TEST_F(ModuleSyncTest, PokeScriptsCarryTheLevelByte) {
    phone->serve(0x02, 0x75, [](sim::Phone &p, const sim::Frame &) { p.reply(0x02, {0x75}); });
    // Only the eighth byte depends on the level. It is not a sum: level 5 turns 0xAE into 0xAF,
    // not into 0xB3.
    struct Case {
        int32_t (*test)(QvxHandle, int32_t);
        int32_t level;
        Bytes data;
    } cases[] = {
        {WTestYJ17_Sync, 0, {0x75, 0xD1, 0x80, 0xAE, 0x96, 0xAF, 0xE7, 0xAE, 0xE6, 0xDB, 0x00}},
        {WTestYJ17_Sync, 5, {0x75, 0xD1, 0x80, 0xAE, 0x96, 0xAF, 0xE7, 0xAF, 0xE6, 0xDB, 0x00}},
        {WTestXJ17_Sync, 0, {0x75, 0xD1, 0x80, 0x7E, 0x96, 0x7F, 0xE7, 0x7E, 0xE6, 0xDB, 0x00}},
        {WTestXJ17_Sync, 1, {0x75, 0xD1, 0x80, 0x7E, 0x96, 0x7F, 0xE7, 0x7F, 0xE6, 0xDB, 0x00}},
    };
    for (const Case &c : cases) {
        mark();
        EXPECT_EQ(c.test(h, c.level), 1);
        EXPECT_EQ(sent(), frame(0x02, c.data)) << hex(sent());
    }
    phone->go_silent();
    EXPECT_EQ(WTestYJ17_Sync(h, 0), 0);
}

class EefullAccessorTest : public ConnectionTest {
  protected:
    // Reaches the phone's store directly, so a test can prepare or inspect a block without going
    // through the library.
    sim::stores::BlockStore &eefull() { return phone->state<sim::stores::StoreModel>().eefull; }
};

TEST_F(EefullAccessorTest, MaximumTerminalSpeedBlock) {
    EXPECT_EQ(WSetTerminalMaxBaud115K(h), 1);
    // Checked before the block is indexed, because indexing a missing key would create an empty
    // one.
    ASSERT_EQ(eefull().blocks.count(5066), 1u);
    EXPECT_EQ(eefull().blocks[5066].bytes, (Bytes{0x01}));
    EXPECT_EQ(eefull().blocks[5066].version, 0);
}

TEST_F(EefullAccessorTest, OperatingAndTalkTime) {
    // Both times are stored low byte first: 10 27 00 00 is 0x2710, or 10000, and 2C 01 00 80 is
    // 0x8000012C, whose top bit must survive. The ninth byte, 0xEE, belongs to neither.
    eefull().put(5011, 3, {0x10, 0x27, 0x00, 0x00, 0x2C, 0x01, 0x00, 0x80, 0xEE});
    uint32_t operating = 0, talk = 0;
    EXPECT_EQ(WReadOperateAndTalkTime(h, &operating, &talk), 1);
    EXPECT_EQ(operating, 10000u);
    EXPECT_EQ(talk, 0x8000012Cu);

    eefull().blocks.erase(5011);
    // The preset 7 shows that a failed read leaves both outputs untouched.
    operating = talk = 7;
    EXPECT_EQ(WReadOperateAndTalkTime(h, &operating, &talk), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WReadOperateAndTalkTime, err::operating_time_failed));
    EXPECT_EQ(operating, 7u);
    EXPECT_EQ(talk, 7u);
}

} // namespace
} // namespace qvx::testing

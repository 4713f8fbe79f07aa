/*
 * Checks how a switched-off phone is started over the cable and how running software answers
 * pings. The order is fixed: the line is set for the boot ROM, the trigger raises DTR and sends
 * 0x55 until the ROM answers 0xA0, and then the boot block goes out and is acknowledged with 0xA5.
 * Times are compared on the simulated clock, in places to the exact byte time, so a changed wait
 * or an extra byte makes a test fail. The ping tests need none of this and use the plain
 * connection set-up.
 */
#include "connection/connection_test.h"

namespace qvx::testing {
namespace {

using sim::connection::Software;

class BootRomTest : public ConnectionTest {
  protected:
    void SetUp() override {
        ConnectionTest::SetUp();
        switch_off();
        line_for_boot_rom();
        mark();
    }
};

TEST_F(BootRomTest, TriggerAnsweredAtTheThirdWakeUpByte) {
    life().rom.answer_from = 3;
    const sim::Time start = phone->clock().now();
    EXPECT_EQ(WSendTriggerAndWaitForAck(h), 1);
    EXPECT_EQ(sent(), (Bytes{0x55, 0x55, 0x55}));
    EXPECT_EQ(received(), (Bytes{0xA0}));
    // 55 ms after DTR, two silent 45 ms waits, then the third byte and its answer.
    EXPECT_EQ(phone->clock().now() - start,
              sim::from_ms(55 + 45 + 45) + rom_byte_ns + turnaround_ns + rom_byte_ns);
    ASSERT_EQ(dtr_edges.size(), 2u);
    EXPECT_TRUE(dtr_edges[0].high);
    EXPECT_EQ(dtr_edges[0].time, start);
    // The log stamps a byte when it has fully crossed the line, hence one byte time on top of the
    // 55 ms.
    EXPECT_EQ(phone->wire().log().at(log_start()).time - start, sim::from_ms(55) + rom_byte_ns);
    EXPECT_FALSE(phone->wire().dtr);
    EXPECT_EQ(phone->mode(), sim::Mode::boot_rom);
}

TEST_F(BootRomTest, SilentRomGetsTwoPassesOfEightWith550msBetween) {
    life().rom.answer_from = 0;
    const sim::Time start = phone->clock().now();
    EXPECT_EQ(WSendTriggerAndWaitForAck(h), 0);
    EXPECT_EQ(sent(), Bytes(16, 0x55));
    EXPECT_TRUE(received().empty());
    // A pass is 55 ms after DTR plus eight waits of 45 ms, 415 ms. Each byte goes out within its
    // own wait and adds nothing. Two passes and the 550 ms between them make 1380 ms.
    const sim::Time pass = sim::from_ms(55 + 8 * 45);
    ASSERT_EQ(dtr_edges.size(), 4u);
    EXPECT_EQ(dtr_edges[1].time - dtr_edges[0].time, pass);
    EXPECT_EQ(dtr_edges[2].time - dtr_edges[1].time, sim::from_ms(550));
    EXPECT_EQ(dtr_edges[3].time - dtr_edges[2].time, pass);
    EXPECT_FALSE(dtr_edges[3].high);
    EXPECT_EQ(phone->clock().now() - start, 2 * pass + sim::from_ms(550));
    EXPECT_EQ(life().wakeups, 2);
    EXPECT_EQ(phone->mode(), sim::Mode::off);
}

TEST_F(BootRomTest, OtherByteIsLetFinishBeforeTheNextWakeUpByte) {
    // A phone that is already running babbles at the trigger: each stray byte costs 45 ms more.
    sim::connection::run_software(*phone, Software::unknown_block);
    phone->on_bytes(sim::Mode::starting, [](sim::Phone &p, uint8_t) { p.send_raw({0x00}); });
    // The phone has to listen with the trigger's own line settings, or it would not take in the
    // 0x55 bytes properly and the times below would not hold.
    phone->listen(19200, 2);
    EXPECT_EQ(WSendTriggerAndWaitForAck(h), 0);
    EXPECT_EQ(sent(), Bytes(16, 0x55));
    ASSERT_EQ(dtr_edges.size(), 4u);
    const sim::Time answer = rom_byte_ns; // the stray byte, sent the moment the 0x55 arrived
    EXPECT_EQ(dtr_edges[1].time - dtr_edges[0].time,
              sim::from_ms(55) + 8 * (rom_byte_ns + answer + sim::from_ms(45)));
    EXPECT_FALSE(phone->wire().dtr);
}

TEST_F(BootRomTest, FailedIgnitionLowersDtrAndSendsNothing) {
    phone->wire().pc_faults.dtr = true;
    EXPECT_EQ(WSendTriggerAndWaitForAck(h), 0);
    EXPECT_TRUE(sent().empty());
    // Neither the 55 ms after DTR nor the 550 ms before a second pass is spent once DTR has
    // failed.
    EXPECT_EQ(elapsed_ms(), 0);
}

TEST_F(BootRomTest, BootBlockCarriesParametersAndXorAndStartsTheSoftware) {
    ASSERT_EQ(WSendTriggerAndWaitForAck(h), 1);
    mark();
    EXPECT_EQ(WBoot(h, 7, 128, 1), 1);
    const Bytes block = boot_block(7, 128, 1);
    EXPECT_EQ(sent(), boot_transfer(block)) << hex(sent());
    // 0x68 is 104, the length of the block. With this byte in front and the check behind, 106
    // bytes cross the line, the number used for the time below.
    EXPECT_EQ(sent().front(), 0x68);
    EXPECT_EQ(received(), (Bytes{0xA5}));
    // The whole transfer at 19200 8E1, then the acknowledgement within the first 20 ms wait.
    EXPECT_EQ(phone->clock().now() - mark_time(), 106 * rom_byte_ns + turnaround_ns + rom_byte_ns);
    ASSERT_EQ(life().boot_blocks.size(), 1u);
    EXPECT_EQ(life().boot_blocks[0], block);

    // The service software answers pings once it has started, at its own line settings.
    ASSERT_EQ(WComParity(h, 0), 1);
    ASSERT_EQ(WComConfigure(h, 115200), 1);
    // The acknowledgement only confirms the block. The software is still starting, so a ping sent
    // right after a successful WBoot fails.
    EXPECT_EQ(WPingMobileFast(h), 0);
    let_time_pass(200);
    EXPECT_EQ(WPingMobileFast(h), 1);
    EXPECT_EQ(life().software, Software::service);
}

TEST_F(BootRomTest, ParametersSelectTheSoftwareAndStayInTheProcessWideBlock) {
    struct Case {
        uint8_t a, b, c;
        Software software;
    } cases[] = {
        {7, 129, 1, Software::tdma_service}, {11, 128, 1, Software::co_processor},
        {2, 128, 1, Software::normal},       {12, 128, 0, Software::keypress},
        {8, 128, 1, Software::burn_in},      {99, 128, 1, Software::unknown_block},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.a));
        switch_off();
        ASSERT_EQ(WSendTriggerAndWaitForAck(h), 1);
        mark();
        EXPECT_EQ(WBoot(h, c.a, c.b, c.c), 1);
        // The expected block is built from this case's three values alone, so a value left over
        // from the case before would show.
        EXPECT_EQ(sent(), boot_transfer(boot_block(c.a, c.b, c.c)));
        let_time_pass(300);
        EXPECT_EQ(life().software, c.software);
    }
}

TEST_F(BootRomTest, SmallBlockAndWrongAcknowledgement) {
    ASSERT_EQ(WSendTriggerAndWaitForAck(h), 1);
    mark();
    const uint8_t block[] = {0x01, 0x02, 0x07};
    EXPECT_EQ(WSendBootBlock(h, 3, block), 1);
    // The length, the data, then the XOR of the data: 01 ^ 02 ^ 07 = 04. The length is not part of
    // the check; with it the last byte would be 07.
    EXPECT_EQ(sent(), (Bytes{0x03, 0x01, 0x02, 0x07, 0x04}));

    // A ROM acknowledging with another byte: three 20 ms waits, then 0.
    switch_off();
    life().rom.ack = 0x5A;
    ASSERT_EQ(WSendTriggerAndWaitForAck(h), 1);
    mark();
    EXPECT_EQ(WSendBootBlock(h, 3, block), 0);
    EXPECT_EQ(received(), (Bytes{0x5A}));
    // The wrong byte ends the first wait early. Only the other two waits last their full 20 ms,
    // hence 40 and not 60.
    EXPECT_EQ(phone->clock().now() - mark_time(), 5 * rom_byte_ns + turnaround_ns + rom_byte_ns +
                                                      sim::from_ms(20 + 20));
}

TEST_F(BootRomTest, BootBlockOnAFailingLineStopsAtTheFirstByte) {
    phone->wire().pc_faults.write = true;
    const uint8_t block[] = {0x01};
    EXPECT_EQ(WSendBootBlock(h, 1, block), 0);
    EXPECT_EQ(WBoot(h, 7, 128, 1), 0);
    EXPECT_TRUE(sent().empty());
    // The failed write is reported at once, without waiting for an acknowledgement.
    EXPECT_EQ(elapsed_ms(), 0);
}

class PingTest : public ConnectionTest {};

TEST_F(PingTest, AnswerMustCarryAA) {
    EXPECT_EQ(WPingMobile(h), 1);
    EXPECT_EQ(sent(), frame(0x02, {0x14}));
    EXPECT_EQ(received(), (Bytes{0x02, 0x02, 0x00, 0x14, 0xAA}));

    // A well-formed answer with the wrong second byte does not count. WPingMobile then sends its
    // request three times in all, WPingMobileFast only once.
    phone->override_answer(0x02, 0x14, [](sim::Phone &p, const sim::Frame &) { p.reply(0x02, {0x14, 0xAB}); });
    mark();
    EXPECT_EQ(WPingMobile(h), 0);
    EXPECT_EQ(sent_frames(), std::vector<Bytes>(3, frame(0x02, {0x14})));
    mark();
    EXPECT_EQ(WPingMobileFast(h), 0);
    EXPECT_EQ(sent_frames(), std::vector<Bytes>(1, frame(0x02, {0x14})));
}

TEST_F(PingTest, SilentPhoneCostsThreeTimeOuts) {
    phone->silent = true;
    EXPECT_EQ(WPingMobile(h), 0);
    EXPECT_EQ(sent_frames().size(), 3u);
    EXPECT_EQ(elapsed_ms(), 3 * 250);
}

TEST_F(PingTest, ApplicationPing) {
    EXPECT_EQ(WPingApp(h), 1);
    EXPECT_EQ(sent(), frame(0x02, {0x80, 0x01}));
    EXPECT_EQ(received(), frame(0x02, {0x80, 0x01, 0xAA}));
    // The 0xAA alone is not enough: it must follow 80 01, and here the 01 is missing.
    phone->override_answer(0x02, 0x80, [](sim::Phone &p, const sim::Frame &) { p.reply(0x02, {0x80, 0xAA}); });
    EXPECT_EQ(WPingApp(h), 0);
}

} // namespace
} // namespace qvx::testing

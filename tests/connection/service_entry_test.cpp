/*
 * Takes a switched-off phone through the boot ROM into service, TDMA service or co-processor
 * software, and restarts service software that already runs. A full entry wakes the ROM during a
 * DTR pulse, sends the boot block, pings until the new software answers and then loads and starts
 * the DSP program. The second argument of the entry calls selects draining of incoming bytes, the
 * third is a delay in ms ahead of the pings. Start-up time, ROM answers and DSP refusal are set on
 * the simulated phone before the call, and the frames, timing and line settings are checked after
 * it.
 */
#include "connection/connection_test.h"
#include "sim/services/dsp_sensors/dsp_model.h"
#include "sim/services/memory/phone_memory.h"

namespace qvx::testing {
namespace {

using sim::connection::Software;

const Bytes ping = frame(0x02, {0x14});
// Closes a complete entry. Tests compare it with the last frame sent, which also proves that
// nothing follows the DSP start.
const Bytes dsp_start = frame(0x05, {0x30, 0x02, 0x00, 0x0B, 0x00, 0x01, 0x00});

class ServiceEntryTest : public ConnectionTest {
  protected:
    void SetUp() override {
        ConnectionTest::SetUp();
        switch_off();
        mark();
    }
    sim::DspModel &dsp() { return phone->state<sim::DspModel>(); }
    sim::PhoneMemory &memory() { return phone->state<sim::PhoneMemory>(); }
    size_t count_sent(const Bytes &f) {
        size_t n = 0;
        for (const Bytes &s : sent_frames()) n += s == f;
        return n;
    }
    // The frames the PC sent after the unframed boot-ROM dialogue of a service-mode entry.
    std::vector<Bytes> frames_after_boot_block() {
        const Bytes all = sent();
        // The transfer is a length byte, the 104-byte block and a check byte, 106 in all. These
        // 107 bytes have no frame headers and must be cut off before splitting. At least that many
        // must have been sent, or the iterators run past the end, and a second wake-up byte would
        // shift the cut.
        const size_t rom_part = 1 + 106; // one wake-up byte, then the boot block transfer
        return split_frames(Bytes(all.begin() + static_cast<std::ptrdiff_t>(rom_part), all.end()));
    }
    void expect_line_restored(uint32_t baud = 115200) {
        EXPECT_EQ(phone->wire().pc_uart.baud_rate, baud);
        EXPECT_EQ(phone->wire().pc_uart.parity, 0);
        EXPECT_FALSE(phone->wire().dtr);
    }
    // Staging the DSP image allocates memory in the phone; the entry has to free it exactly once,
    // whether the DSP boots or not.
    void expect_no_leak() {
        EXPECT_TRUE(memory().allocations().empty());
        EXPECT_EQ(memory().bad_frees(), 0u);
    }
    // The DSP loader never answers its boot command.
    void refuse_dsp_boot() {
        phone->override_answer(0x05, 0x13, [](sim::Phone &, const sim::Frame &) {});
    }
};

TEST_F(ServiceEntryTest, SwitchedOffPhoneToServiceModeWithTheDspProgramRunning) {
    ASSERT_EQ(WInitServiceMode(h, 0, 0), 1);

    // Boot ROM at 19200 8E1: one wake-up byte during the DTR pulse, answered by 0xA0, then
    // the boot block with its parameters, acknowledged by 0xA5.
    ASSERT_EQ(dtr_edges.size(), 2u);
    EXPECT_TRUE(dtr_edges[0].high);
    const Bytes all = sent();
    // Guards the iterator arithmetic below, which reaches 107 bytes into the buffer.
    ASSERT_GT(all.size(), 107u);
    EXPECT_EQ(all[0], 0x55);
    EXPECT_EQ(Bytes(all.begin() + 1, all.begin() + 107), boot_transfer(boot_block(7, 128, 1)));
    const Bytes answers = received();
    EXPECT_EQ(Bytes(answers.begin(), answers.begin() + 2), (Bytes{0xA0, 0xA5}));
    const auto &log = phone->wire().log();
    // The log stamps a byte when its last bit is through, hence one byte time on top of the 55 ms
    // hold.
    EXPECT_EQ(log[log_start()].time - dtr_edges[0].time, sim::from_ms(55) + rom_byte_ns);
    // Log entries 0 and 1 are the wake-up byte and its answer, 2 and 3 the first two bytes of the
    // transfer. One byte time between them means the PC sends without gaps, at start, eight data,
    // parity and stop bit.
    EXPECT_EQ(log[log_start() + 3].time - log[log_start() + 2].time, rom_byte_ns); // 11 bits
    EXPECT_LT(dtr_edges[1].time, log[log_start() + 2].time); // DTR low before the block
    EXPECT_EQ(life().boot_blocks, std::vector<Bytes>{boot_block(7, 128, 1)});

    // Then pings until the started software answers (the first falls into its start-up),
    // and the DSP image staged, booted, freed and started.
    const auto frames = frames_after_boot_block();
    ASSERT_GE(frames.size(), 4u);
    EXPECT_EQ(frames[0], ping);
    EXPECT_EQ(frames[1], ping);
    EXPECT_EQ(frames[2][0], 0x07); // allocation for the image
    EXPECT_EQ(frames.back(), dsp_start);
    ASSERT_TRUE(dsp().loaded.has_value());
    EXPECT_TRUE(dsp().running);
    expect_no_leak();

    expect_line_restored();
    EXPECT_EQ(life().software, Software::service);
    int32_t in_service = 0;
    ASSERT_EQ(WTestServiceMode(h, &in_service), 1);
    EXPECT_EQ(in_service, 1);
}

TEST_F(ServiceEntryTest, FlushDrainsAtMost16BytesAndDoesNotPing) {
    // Software that babbles as soon as it runs, before the line is restored.
    life().rom.startup = sim::from_ms(50);
    // The 50 ms start-up ends well within the line restore, which takes 10 ms for parity and 102
    // ms for speed, so all 40 bytes are waiting when the drain begins. It takes 16 and leaves 24.
    phone->on_mode_change([](sim::Phone &p, sim::Mode, sim::Mode to) {
        if (to == sim::Mode::service) p.send_raw(Bytes(40, 0x00));
    });
    EXPECT_EQ(WInitServiceMode(h, 1, 0), 1);
    EXPECT_EQ(sent().size(), 1u + 106u); // the wake-up byte and the boot block only
    EXPECT_EQ(phone->wire().pc_pending(), 40u - 16u);
    expect_line_restored();
}

TEST_F(ServiceEntryTest, TdmaAndCoProcessorEntries) {
    struct Case {
        int32_t (*entry)(QvxHandle, int32_t, uint16_t);
        uint8_t a, b;
        Software software;
    } cases[] = {
        {WInitTdmaServiceMode, 7, 129, Software::tdma_service},
        {WInitCoProcessorMode, 11, 128, Software::co_processor},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.a));
        switch_off();
        mark();
        EXPECT_EQ(c.entry(h, 0, 0), 1);
        // boot_blocks keeps growing over the loop, so the newest entry is the one that belongs to
        // this case.
        EXPECT_EQ(life().boot_blocks.back(), boot_block(c.a, c.b, 1));
        EXPECT_EQ(life().software, c.software);
        EXPECT_EQ(frames_after_boot_block().back(), dsp_start);
        expect_line_restored();
    }
}

TEST_F(ServiceEntryTest, TdmaFlushWaitsForAFirstByteThenDrainsAtMost32) {
    EXPECT_EQ(WInitTdmaServiceMode(h, 1, 0), 1);
    // This being the last byte in the log also shows that the flush variant sends no ping or DSP
    // frame. The silent phone then costs 10 + 102 + 2000 + 250 = 2362 ms.
    const sim::Time after_block = phone->wire().log().back().time; // the 0xA5
    // Restore (10 ms parity, 102 ms speed), 2000 ms for a first byte, one silent read.
    EXPECT_EQ(phone->clock().now() - after_block, sim::from_ms(10 + 102 + 2000 + 250));

    switch_off();
    life().rom.startup = sim::from_ms(50);
    // Co-processor software also runs under sim::Mode::service, so the callback fires for this
    // entry too. The byte waited for is read separately from the drain: 50 - 1 - 32 leaves 17
    // pending.
    phone->on_mode_change([](sim::Phone &p, sim::Mode, sim::Mode to) {
        if (to == sim::Mode::service) p.send_raw(Bytes(50, 0x00));
    });
    EXPECT_EQ(WInitCoProcessorMode(h, 1, 0), 1);
    EXPECT_EQ(phone->wire().pc_pending(), 50u - 1u - 32u);
}

TEST_F(ServiceEntryTest, DelayComesBeforeThePings) {
    // A start-up of 900 ms fits into the 1000 ms delay, so the first ping is answered and the next
    // frame is already part of the DSP load.
    life().rom.startup = sim::from_ms(900);
    EXPECT_EQ(WInitServiceMode(h, 0, 1000), 1);
    const auto frames = frames_after_boot_block();
    EXPECT_EQ(frames[0], ping);
    EXPECT_NE(frames[1], ping); // started before the first ping went out
}

TEST_F(ServiceEntryTest, FailuresRestoreTheLineAndNameTheirStep) {
    struct Case {
        const char *name;
        int32_t (*entry)(QvxHandle, int32_t, uint16_t);
        void (*setup)(sim::connection::Lifecycle &);
        // Holds the whole word because the identifier varies: the co-processor entry reports under
        // WInitTdmaServiceMode.
        uint32_t error;
    } cases[] = {
        {"silent ROM", WInitServiceMode, [](sim::connection::Lifecycle &l) { l.rom.answer_from = 0; },
         error_word(fid::WInitServiceMode, err::start_communication_failed)},
        {"no ack", WInitServiceMode, [](sim::connection::Lifecycle &l) { l.rom.ack = 0x00; },
         error_word(fid::WInitServiceMode, err::boot_string_failed)},
        {"TDMA silent ROM", WInitTdmaServiceMode, [](sim::connection::Lifecycle &l) { l.rom.answer_from = 0; },
         error_word(fid::WInitTdmaServiceMode, err::start_communication_failed)},
        {"co-processor no ack", WInitCoProcessorMode, [](sim::connection::Lifecycle &l) { l.rom.ack = 0x00; },
         error_word(fid::WInitTdmaServiceMode, err::boot_string_failed)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        switch_off();
        life().rom = {};
        c.setup(life());
        mark();
        EXPECT_EQ(c.entry(h, 0, 0), 0);
        EXPECT_EQ(WComGetLastError(), c.error);
        expect_line_restored();
        for (const Bytes &f : sent_frames()) EXPECT_NE(f, ping);
    }
}

TEST_F(ServiceEntryTest, RestoreStopsAtTheFirstStepThatFails) {
    // DTR cannot be changed: the trigger fails, lowering DTR fails, and parity and speed
    // stay as the boot ROM needed them.
    phone->wire().pc_faults.dtr = true;
    EXPECT_EQ(WInitServiceMode(h, 0, 0), 0);
    // The word still names the failed start; the restore that fails after it does not overwrite
    // it.
    EXPECT_EQ(WComGetLastError(), error_word(fid::WInitServiceMode, err::start_communication_failed));
    EXPECT_EQ(phone->wire().pc_uart.baud_rate, 19200u);
    EXPECT_EQ(phone->wire().pc_uart.parity, 2);
}

TEST_F(ServiceEntryTest, SilentSoftwareGetsTenPingRounds) {
    // One minute of start-up outlasts the whole ping phase; its 30 pings are ten rounds of three.
    life().rom.startup = sim::from_ms(60000);
    const uint32_t before = WComGetLastError();
    EXPECT_EQ(WInitServiceMode(h, 0, 0), 0);
    EXPECT_EQ(count_sent(ping), 30u);
    EXPECT_NE(WComGetLastError(), before); // the frame layer's word, none of the entry's own
    EXPECT_NE(WComGetLastError() >> 16, fid::WInitServiceMode);
    expect_line_restored();
}

TEST_F(ServiceEntryTest, DspFailureTriesTwiceForServiceModeOnceForTdma) {
    refuse_dsp_boot();
    EXPECT_EQ(WInitServiceMode(h, 0, 0), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WInitServiceMode, err::boot_dsp_failed));
    // Boot commands carry the image's address after their command byte.
    size_t boots = 0;
    // Three header bytes come first, so f[3] is the command byte, and the size test keeps frames
    // without data from being read past their end. Counting by command avoids depending on the
    // image address, which the phone hands out.
    for (const Bytes &f : sent_frames()) boots += f.size() > 3 && f[0] == 0x05 && f[3] == 0x13;
    EXPECT_EQ(boots, 2u);
    expect_no_leak();

    switch_off();
    mark();
    EXPECT_EQ(WInitTdmaServiceMode(h, 0, 0), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WInitTdmaServiceMode, err::boot_dsp_failed));
    boots = 0;
    for (const Bytes &f : sent_frames()) boots += f.size() > 3 && f[0] == 0x05 && f[3] == 0x13;
    EXPECT_EQ(boots, 1u);
    expect_no_leak();
}

class FastEntryTest : public ServiceEntryTest {
  protected:
    void SetUp() override {
        ServiceEntryTest::SetUp();
        // The fast entry leaves the speed alone, so the started software and the PC's port must
        // both already use the ROM's 19200. Parity is the one UART setting left to switch and
        // restore.
        life().software_uart = {19200, 0};
        ASSERT_EQ(WComConfigure(h, 19200), 1);
        mark();
    }
};

TEST_F(FastEntryTest, KeepsTheSpeedAndPingsTwice) {
    ASSERT_EQ(WInitServiceModeFast(h, 0, 0), 1);
    EXPECT_EQ(life().boot_blocks.back(), boot_block(7, 128, 1));
    const auto frames = frames_after_boot_block();
    // First loop: one ping into the start-up, one answered; second loop: answered at once.
    ASSERT_GE(frames.size(), 4u);
    EXPECT_EQ(frames[0], ping);
    EXPECT_EQ(frames[1], ping);
    EXPECT_EQ(frames[2], ping);
    EXPECT_EQ(frames.back(), dsp_start);
    expect_line_restored(19200);
}

TEST_F(FastEntryTest, FailuresRestoreOnlyParity) {
    life().rom.answer_from = 0;
    EXPECT_EQ(WInitServiceModeFast(h, 0, 0), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WInitServiceMode, err::start_communication_failed));
    expect_line_restored(19200);

    switch_off();
    life().rom = {};
    life().rom.startup = sim::from_ms(60000);
    EXPECT_EQ(WInitServiceModeFast(h, 0, 0), 0);
    // Unlike WInitServiceMode(), which leaves the frame layer's word after unanswered pings, the
    // fast entry sets ping_failed itself, under the same identifier.
    EXPECT_EQ(WComGetLastError(), error_word(fid::WInitServiceMode, err::ping_failed));

    switch_off();
    life().rom = {};
    phone->on_mode_change([](sim::Phone &p, sim::Mode, sim::Mode to) {
        if (to == sim::Mode::service) p.send_raw(Bytes(20, 0x00));
    });
    mark();
    EXPECT_EQ(WInitServiceModeFast(h, 1, 0), 1);
    EXPECT_FALSE(frames_after_boot_block().empty()); // the first ping loop runs before the drain
}

// Built on ConnectionTest and not on ServiceEntryTest, as a restart needs a running phone. There
// is no boot-ROM dialogue, so sent_frames() can split the log from its first byte.
class RestartTest : public ConnectionTest {};

TEST_F(RestartTest, RestartThenPingsAndOneDspTry) {
    EXPECT_EQ(WRestartSMI(h, 0, 0), 1);
    const auto frames = sent_frames();
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ(frames[0], frame(0x05, {0x68}));
    EXPECT_EQ(frames[1], ping);
    EXPECT_EQ(frames.back(), dsp_start);

    phone->override_answer(0x05, 0x13, [](sim::Phone &, const sim::Frame &) {});
    EXPECT_EQ(WRestartSMI(h, 0, 0), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WInitServiceMode, err::boot_dsp_failed));

    // The DSP boot is still refused at this point, yet the call succeeds: with 1 as second
    // argument it sends the restart command and nothing more.
    mark();
    EXPECT_EQ(WRestartSMI(h, 1, 0), 1);
    EXPECT_EQ(sent_frames(), std::vector<Bytes>{frame(0x05, {0x68})});

    phone->go_silent();
    EXPECT_EQ(WRestartSMI(h, 0, 0), 0);
}

} // namespace
} // namespace qvx::testing

// The simulated cable: line time per byte, garbage when the two ends disagree about baud
// rate or parity, and the modem lines the phone sees.
#include "support/library_test.h"
#include "transport/errors.h"

namespace qvx::testing {
namespace {

class SimWireTest : public PhoneTest {
  protected:
    // Sets the PC's end only; the phone's end is set with listen(). Both calls let virtual time
    // pass, so mark_now() belongs after this one.
    void set_pc(uint32_t baud, uint8_t parity) {
        ASSERT_EQ(WComConfigure(h, baud), 1);
        ASSERT_EQ(WComParity(h, parity), 1);
    }
    // Gaps between consecutive bytes one way since mark(), in ns.
    std::vector<sim::Time> gaps(sim::Direction direction) const {
        std::vector<sim::Time> out;
        // A value of -1 means no byte seen yet. The first byte only sets the starting point, so n
        // bytes give n - 1 gaps.
        sim::Time last = -1;
        for (const sim::WireByte &b : phone->wire().log()) {
            if (b.direction != direction || b.time < mark_time) continue;
            if (last >= 0) out.push_back(b.time - last);
            last = b.time;
        }
        return out;
    }
    // gaps() filters by time and needs the moment itself, so it is kept here besides the base
    // fixture's own mark.
    void mark_now() {
        mark();
        mark_time = phone->clock().now();
    }
    bool ping_answered() {
        const uint8_t ping = 0x14;
        EXPECT_EQ(WComWrite(h, 0x02, 1, &ping), 1);
        uint8_t type = 0, n = 0, data[32];
        return WComReceive(h, 0x02, 0x14, &type, &n, data) == 1;
    }
    sim::Time mark_time = 0;
};

TEST_F(SimWireTest, EachByteTakes10BitsOr11WithParity) {
    struct Case {
        uint32_t baud;
        uint8_t parity;
        sim::Time byte_ns;
    };
    // The times are bits divided by baud, rounded to a nanosecond: 10 / 115200 s is 86806 ns, and
    // with parity 11 / 19200 s is 572917 ns.
    for (const Case c : {Case{115200, 0, 86806}, Case{19200, 2, 572917}, Case{9600, 0, 1041667},
                         Case{406000, 1, 27094}}) {
        SCOPED_TRACE(c.baud);
        set_pc(c.baud, c.parity);
        phone->listen(c.baud, c.parity);
        mark_now();
        const uint8_t bytes[] = {1, 2, 3, 4};
        ASSERT_EQ(WComSendString(h, 4, bytes), 1);
        phone->send_raw({5, 6, 7});
        // Long enough for the slowest case, four bytes of about 1.04 ms. Seven bytes have then
        // crossed in all, which is why the first of them sits at size() - 7 in the log.
        phone->clock().advance(sim::from_ms(100));
        EXPECT_EQ(gaps(sim::Direction::to_phone), std::vector<sim::Time>(3, c.byte_ns));
        EXPECT_EQ(gaps(sim::Direction::to_pc), std::vector<sim::Time>(2, c.byte_ns));
        // The first byte is there one byte time after it was sent.
        EXPECT_EQ(phone->wire().log()[phone->wire().log().size() - 7].time - mark_time,
                  c.byte_ns);
    }
}

TEST_F(SimWireTest, AReadWaitsForTheBytesLineTime) {
    set_pc(9600, 0);
    phone->listen(9600);
    mark();
    phone->send_raw(frame(0x05, Bytes(32, 0x11))); // 35 bytes of 1.0417 ms
    uint8_t type = 0, n = 0, data[32];
    ASSERT_EQ(WComRead(h, &type, &n, data), 1);
    // 35 bytes of 1041667 ns make 36458 µs. The read returns on the last byte and does not sit out
    // its time-out.
    EXPECT_EQ(elapsed_us(), 36458); // the last byte's arrival
}

TEST_F(SimWireTest, MismatchedSettingsGiveGarbageBothWays) {
    struct Case {
        uint32_t pc_baud;
        uint8_t pc_parity;
        uint32_t phone_baud;
        uint8_t phone_parity;
        bool understood;
    };
    // The limit lies between 196100, which is 1.95% below 200000, and 195000, which is 2.5% below.
    // Parity has to match exactly, even at equal speeds.
    const Case cases[] = {
        {115200, 0, 115200, 0, true},  {199219, 0, 200000, 0, true},
        {203000, 0, 200000, 0, true},  {398438, 0, 400000, 0, true},
        {196100, 0, 200000, 0, true},  // just inside 2%
        {195000, 0, 200000, 0, false}, {57600, 0, 115200, 0, false},
        {19200, 0, 19200, 2, false},   {19200, 2, 19200, 2, true},
        {19200, 1, 19200, 2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.pc_baud) + "/" + std::to_string(c.pc_parity) + " to " +
                     std::to_string(c.phone_baud) + "/" + std::to_string(c.phone_parity));
        set_pc(c.pc_baud, c.pc_parity);
        phone->listen(c.phone_baud, c.phone_parity);
        // Counted before the ping, since the list grows from case to case. A garbled ping must not
        // show up as a request.
        const size_t requests = phone->requests().size();
        EXPECT_EQ(ping_answered(), c.understood);
        EXPECT_EQ(phone->requests().size(), requests + (c.understood ? 1 : 0));
        // The other way: a frame from the phone is garbage to a PC that does not understand.
        phone->clock().advance(sim::from_ms(100));
        // Drops whatever the ping left in the PC's buffer, so the read below can only see the new
        // frame.
        phone->wire().pc_purge();
        phone->send_frame(0x05, {0x3F});
        // Zeroed so that an unfilled buffer cannot hold 0x3F by chance.
        uint8_t type = 0, n = 0, data[32] = {};
        const bool read = WComRead(h, &type, &n, data) == 1 && type == 0x05 && data[0] == 0x3F;
        EXPECT_EQ(read, c.understood);
    }
}

TEST_F(SimWireTest, GarbageIsDeterministicAndNeverTheByteSent) {
    // Each call builds a fresh wire with ends at 57600 and 115200, on a clock that has moved on
    // since the last call. Equal results therefore depend on the bytes sent, not on the time or an
    // earlier wire.
    auto garbled = [](const Bytes &bytes) {
        sim::Wire wire(sim::virtual_clock());
        wire.pc_uart = {57600, 0};
        wire.phone_uart = {115200, 0};
        Bytes seen;
        wire.on_phone_byte = [&](uint8_t b) { seen.push_back(b); };
        wire.pc_write(bytes.data(), bytes.size());
        // 256 bytes at 57600 baud need about 44 ms, so all have arrived by then.
        sim::virtual_clock().advance(sim::from_ms(100));
        return seen;
    };
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
    const Bytes first = garbled(all);
    ASSERT_EQ(first.size(), all.size());
    EXPECT_EQ(garbled(all), first);
    for (int i = 0; i < 256; ++i) EXPECT_NE(first[i], all[i]) << i;
}

TEST_F(SimWireTest, ThePhoneSeesDtrAndRts) {
    std::vector<std::pair<bool, bool>> seen;
    // Registered after the fixture's open, so the raising of RTS there is not in the list.
    phone->on_modem_lines([&](sim::Phone &, bool dtr, bool rts) { seen.emplace_back(dtr, rts); });
    EXPECT_TRUE(phone->wire().rts); // raised by WComOpen
    EXPECT_FALSE(phone->wire().dtr);
    ASSERT_EQ(WSetIgnition(h), 1);
    ASSERT_EQ(WResetIgnition(h), 1);
    ASSERT_EQ(WComClose(h), 1);
    // The pairs are DTR then RTS. Setting the ignition raises DTR, resetting it lowers DTR, and
    // closing the port drops RTS, with one report for each change.
    EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{true, true}, {false, true}, {false, false}}));
}

} // namespace
} // namespace qvx::testing

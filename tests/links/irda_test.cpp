/*
 * Runs the infrared loop tests over two ports: h is the service line to the phone and a is the
 * line to the adapter. A start message on h puts the phone into a loop, patterns sent on a come
 * back as an echo, each echo is scored, and a close message ends the loop. The echo can be altered
 * on its way through the damage hook, which is how bad links are produced. One extra pattern
 * follows the scored ones and may still be travelling when a call returns, so tests let time pass
 * between runs.
 */
#include "sim/services/links/irda_model.h"
#include "support/library_test.h"
#include "transport/errors.h"

#include <functional>

namespace qvx::testing {
namespace {

using sim::IrdaModel;

// Ten begin flags 0xC0, forty pairs 48 FF and five end flags 0xC1: 95 bytes, with the pairs at
// positions 10 to 89.
Bytes forward_pattern() {
    Bytes p(10, 0xC0);
    for (int i = 0; i < 40; ++i) p.insert(p.end(), {0x48, 0xFF});
    p.insert(p.end(), 5, 0xC1);
    return p;
}

// Keeps the begin flags and the pairs, 90 bytes, drops the end flags, and puts five pairs of r and
// 0xFF in before adding them again. That makes 105 bytes.
Bytes reverse_pattern(uint8_t r) {
    Bytes p = forward_pattern();
    p.resize(90);
    for (int i = 0; i < 5; ++i) p.insert(p.end(), {r, 0xFF});
    p.insert(p.end(), 5, 0xC1);
    return p;
}

// Zero repetitions give an empty sequence.
Bytes repeated(const Bytes &b, int times) {
    Bytes out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), b.begin(), b.end());
    return out;
}

// The third byte is type exclusive-or length, 08 with 02 giving 0A. The last byte is the action
// the model records: '3' starts loop 1, '2' closes, and '4' and '9' appear below as other starts.
const Bytes loop_message_start = {0x08, 0x02, 0x0A, 0x4C, 0x33};
const Bytes loop_message_close = {0x08, 0x02, 0x0A, 0x4C, 0x32};

// Adds the adapter's line to the phone fixture. Both lines end in the same simulated phone, so the
// loop opened over h decides what comes back on a.
class IrdaTest : public PhoneTest {
  protected:
    void SetUp() override {
        PhoneTest::SetUp();
        // The line has to be plugged in before the port is opened. The lambda holds its own copy
        // of the phone pointer and does not depend on the fixture.
        sim::plug_line("COM2", [p = phone] { return sim::adapter_line(p); });
        a = WComOpen(1, 9600);
        ASSERT_NE(a, QVX_INVALID_HANDLE);
        ASSERT_EQ(WInitIrDA(a), 1);
        // Both marks are set after WInitIrDA, so nothing that opening and initialising put on
        // either line counts as test traffic.
        mark();
        adapter_mark = adapter().log().size();
    }
    IrdaModel &ir() { return phone->state<IrdaModel>(); }
    sim::Wire &adapter() { return ir().adapter(*phone); }
    // What the PC sent the adapter since SetUp, with what is still on its way.
    Bytes to_adapter() const {
        // Bytes still in flight are added to those that arrived, because the extra pattern has
        // usually not landed when a test call returns.
        const sim::Wire &wire = *phone->state<IrdaModel>().adapter_wire;
        return concat({wire.bytes(sim::Direction::to_phone, adapter_mark), wire.pc_in_flight()});
    }
    // Lets the extra pattern of a finished test go by before the next one.
    void settle() { phone->clock().advance(sim::from_ms(500)); }
    // Every echo comes back as `echo` gives it.
    void echo_as(std::function<Bytes(const Bytes &)> echo) {
        // The hook keeps its own copy of the function, so a temporary lambda may be passed. It
        // stays in force until it is replaced or cleared.
        ir().damage = [echo](Bytes &b) { b = echo(b); };
    }
    uint32_t port_timeout(QvxHandle handle) {
        uint32_t ms = 0;
        EXPECT_EQ(WComGetTimeOut(handle, &ms), 1);
        return ms;
    }
    // The ports read with their own time-outs again: a silent read waits 250 ms.
    void expect_own_timeouts() {
        // Asks for the setting and also measures it. The loop first empties the port, then runs
        // into one silent read, which must last 250 ms; bytes coming in meanwhile would make it
        // longer.
        for (QvxHandle handle : {h, a}) {
            EXPECT_EQ(port_timeout(handle), 250u);
            const int64_t before = now_ms();
            uint8_t b = 0;
            while (WComGet(handle, &b)) {}
            EXPECT_EQ(now_ms() - before, 250);
        }
    }

    QvxHandle a = QVX_INVALID_HANDLE;
    // Index into the adapter's log at which this test's own traffic begins.
    size_t adapter_mark = 0;
};

TEST_F(IrdaTest, PerfectLinkScoresZeroAndSendsOneMorePatternBeforeTheClose) {
    // Starting from 7 shows that a score of 0 was really written.
    uint32_t sum = 7;
    ASSERT_EQ(WTestIrDA(h, a, 5, 1000, &sum, 0), 1);
    EXPECT_EQ(sum, 0u);
    EXPECT_EQ(hex(sent()), hex(concat({loop_message_start, loop_message_close})));
    // Six forward patterns for five scored passes: the score's 5 is taken before the stop's 8.
    EXPECT_EQ(hex(to_adapter()), hex(repeated(forward_pattern(), 6)));
    // The model saw the start and the close, one each, and the loop is off again afterwards.
    EXPECT_EQ(ir().actions, (Bytes{'3', '2'}));
    EXPECT_EQ(ir().loop, IrdaModel::Loop::off);
    expect_own_timeouts();
}

// A pass scores the missing symbols times 100 over 82, rounded down. Eight missing give 800 / 82 =
// 9, and ten passes give 90. Rounding happens in each pass, since rounding the total would give
// 97.
TEST_F(IrdaTest, TenPassesSumTheirScores) {
    struct Case {
        const char *name;
        std::function<Bytes(const Bytes &)> echo;
        uint32_t sum;
    } cases[] = {
        {"perfect", [](const Bytes &b) { return b; }, 0},
        {"8 of 80 pattern bytes damaged",
         [](const Bytes &b) {
             Bytes d = b;
             // Positions 10, 20 and so on to 80 all hold a 0x48, so eight bytes of one kind are
             // lost and the flags stay whole.
             for (int i = 0; i < 8; ++i) d[10 + 10 * i] = 0x00;
             return d;
         },
         90},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        echo_as(c.echo);
        uint32_t sum = 7;
        EXPECT_EQ(WTestIrDA(h, a, 10, 1000, &sum, 0), 1);
        EXPECT_EQ(sum, c.sum);
        settle();
    }
}

// One pass of each echo, scored: the result is that pass's share of the error sum.
TEST_F(IrdaTest, ScoringOfOnePass) {
    const Bytes p = forward_pattern();
    // The 80 pair bytes without any flags, used to build echoes whose beginning is missing.
    const Bytes pairs(p.begin() + 10, p.begin() + 90);
    // The figures follow from 82 symbols, 80 pair bytes and one for each kind of flag. With all
    // pairs present but no begin flag, 1 of 82 is missing, and 100 / 82 rounds down to 1. With
    // flags only, 8000 / 82 gives 97.
    struct Case {
        const char *name;
        Bytes echo;
        uint32_t sum;
    } cases[] = {
        {"perfect", p, 0},
        {"nothing", {}, 100},
        {"only the flags", concat({Bytes(10, 0xC0), Bytes(5, 0xC1)}), 97}, // 80 of 82 missing
        {"no begin flags, pairs from byte 0", concat({pairs, Bytes(5, 0xC1)}), 1},
        {"no begin flags, pairs after one byte", concat({{0x00}, pairs, Bytes(5, 0xC1)}), 1},
        {"no begin flags, a pair byte only at the end", {0x00, 0x00, 0x48}, 100},
        {"no begin flags, 0xC1 after the pair byte", {0x00, 0x48, 0xC1, 0x48, 0xFF}, 100},
        // The search for a pair byte reaches the end: nothing is read past what came.
        {"no begin flags, no pair byte", Bytes(3, 0x00), 100},
        {"no begin flags, 200 bytes without a pair byte", Bytes(200, 0x00), 100},
        // A longer echo has more pair bytes than the pattern: no symbol is less than missing.
        {"forward echo of 100 pairs", concat({Bytes(10, 0xC0), repeated({0x48, 0xFF}, 90), Bytes(5, 0xC1)}), 0},
        {"a begin flag at position 0 only", concat({{0xC0}, pairs, Bytes(5, 0xC1)}), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The echo ignores what was sent and returns the case's bytes. One pass is asked for, so
        // sum is the score of just this echo.
        echo_as([&c](const Bytes &) { return c.echo; });
        uint32_t sum = 7;
        EXPECT_EQ(WTestIrDA(h, a, 1, 1000, &sum, 0), 1);
        EXPECT_EQ(sum, c.sum);
        // The extra pattern of this run must be gone before the next echo is set, or it could be
        // scored in the wrong case.
        settle();
    }
}

TEST_F(IrdaTest, NoEchoWithLimitHundredStopsAfterTheFirstPass) {
    echo_as([](const Bytes &) { return Bytes{}; });
    uint32_t sum = 0;
    // Fifty passes are asked for, but the first empty echo scores 100 and reaching the limit is
    // enough to stop. Two patterns go out: the scored one and the extra one.
    ASSERT_EQ(WTestIrDA(h, a, 50, 100, &sum, 0), 1);
    EXPECT_EQ(sum, 100u);
    EXPECT_EQ(hex(to_adapter()), hex(repeated(forward_pattern(), 2)));
}

TEST_F(IrdaTest, LoopTwoSendsReversePatternsCarryingTheirPredecessorsMissingCount) {
    echo_as([](const Bytes &b) {
        Bytes d = b;
        for (int i = 0; i < 8; ++i) d[10 + 10 * i] = 0x00;
        return d;
    });
    uint32_t sum = 0;
    ASSERT_EQ(WTestIrDA(h, a, 3, 1000, &sum, 1), 1);
    // Three passes with eight missing symbols each score 9, as in loop 1.
    EXPECT_EQ(sum, 27u);
    EXPECT_EQ(hex(sent()), hex(concat({{0x08, 0x02, 0x0A, 0x4C, 0x34}, loop_message_close})));
    // The first pattern carries 0 because nothing came before it. Each later one, the extra one
    // included, carries the 8 missing from the echo before it.
    EXPECT_EQ(hex(to_adapter()), hex(concat({reverse_pattern(0), reverse_pattern(8), reverse_pattern(8),
                                             reverse_pattern(8)})));
    EXPECT_EQ(ir().reported_r, (Bytes{0, 8, 8})); // the fourth is still on its way
}

TEST_F(IrdaTest, RpcFormSendsItsMessagesAsFrames) {
    uint32_t sum = 7;
    // Same test and scoring as WTestIrDA; what differs is the service line, where type 0x05 frames
    // with 0x8A in front take the place of the 0x08 messages.
    ASSERT_EQ(WTestIrDA_RPC(h, a, 2, 1000, &sum, 0), 1);
    EXPECT_EQ(sum, 0u);
    EXPECT_EQ(sent_hex(), frames_hex({frame(0x05, {0x8A, 0x4C, 0x33}), frame(0x05, {0x8A, 0x4C, 0x32})}));
    // Two scored patterns and the extra one, 95 bytes each.
    EXPECT_EQ(to_adapter().size(), 3 * 95u);
}

TEST_F(IrdaTest, ModeTwoStartsWithoutAcknowledgmentAndTheChoiceIsKept) {
    uint32_t sum = 7;
    ASSERT_EQ(WTestIrDA(h, a, 2, 1000, &sum, 2), 1);
    EXPECT_EQ(sum, 0u);
    // No close message in this mode; the first pattern leaves 391 ms after the start.
    EXPECT_EQ(hex(sent()), "08 02 0A 4C 39");
    const auto &log = adapter().log();
    // The search starts at adapter_mark, so earlier traffic on that line cannot be mistaken for
    // the first pattern.
    const auto first_pattern = std::find_if(log.begin() + adapter_mark, log.end(), [](const sim::WireByte &w) {
        return w.direction == sim::Direction::to_phone;
    });
    ASSERT_NE(first_pattern, log.end());
    const sim::Time start_sent = phone->wire().log()[0].time; // the message's first byte
    // Nothing on the service line triggers the first pattern in this mode, so its timing is
    // checked directly, within a window of 3 ms.
    EXPECT_GE(first_pattern->time - start_sent, sim::from_ms(391));
    EXPECT_LT(first_pattern->time - start_sent, sim::from_ms(394));

    // The order of these calls matters, since each depends on the mode remembered from before.
    // Values outside 0 to 2 fall back on it. Mode 1 runs loop 2 once without replacing a
    // remembered 2, as the -1 after it shows, while mode 0 does replace it.
    struct Case {
        int32_t mode;
        Bytes messages;
    } calls[] = {
        {7, {0x08, 0x02, 0x0A, 0x4C, 0x39}},                          // keeps mode 2
        {1, concat({{0x08, 0x02, 0x0A, 0x4C, 0x34}, loop_message_close})}, // loop 2 closes as it must
        {-1, {0x08, 0x02, 0x0A, 0x4C, 0x39}},                         // still mode 2
        {0, concat({loop_message_start, loop_message_close})},
        {9, concat({loop_message_start, loop_message_close})},
    };
    for (const Case &c : calls) {
        SCOPED_TRACE(c.mode);
        // Waiting comes before mark(), so leftovers of the previous call are not compared with
        // this one's messages.
        settle();
        mark();
        EXPECT_EQ(WTestIrDA(h, a, 1, 1000, &sum, c.mode), 1);
        EXPECT_EQ(hex(sent()), hex(c.messages));
    }
    // A freshly loaded library starts with mode 0.
    reset_library_state();
    // The reset drops ports and handles along with the remembered mode, so both lines are plugged
    // in again and both handles opened anew.
    sim::plug("COM1", phone);
    sim::plug_line("COM2", [p = phone] { return sim::adapter_line(p); });
    h = WComOpen(0, 115200);
    a = WComOpen(1, 9600);
    ASSERT_EQ(WInitIrDA(a), 1);
    phone->clock().advance(sim::from_ms(200));
    mark();
    // Mode 5 names nothing valid and nothing is remembered yet, so the run must look like mode 0.
    EXPECT_EQ(WTestIrDA(h, a, 1, 1000, &sum, 5), 1);
    EXPECT_EQ(hex(sent()), hex(concat({loop_message_start, loop_message_close})));
}

TEST_F(IrdaTest, UnacknowledgedStartsCloseAndOverflowsAbort) {
    // In ms, -1 means that the duration is not checked. An unacknowledged start is sent three
    // times with 3520 ms of waiting each, 10560 ms in all.
    struct Case {
        const char *name;
        std::function<void()> setup;
        int32_t mode;
        uint16_t error;
        Bytes messages;
        int64_t ms;
    } cases[] = {
        {"start of loop 1", [this] { ir().unacknowledged = {'3'}; }, 0, err::no_start_loop_1,
         repeated(loop_message_start, 3), 3 * 3520},
        {"start of loop 2", [this] { ir().unacknowledged = {'4'}; }, 1, err::no_start_loop_2,
         repeated({0x08, 0x02, 0x0A, 0x4C, 0x34}, 3), 3 * 3520},
        {"201 bytes back in one pass",
         [this] { echo_as([](const Bytes &) { return concat({Bytes(200, 0x48), {0xC1}}); }); }, 0,
         err::irda_input_overflow, loop_message_start, -1},
        {"a service-line frame of 151 data bytes",
         [this] {
             // The header announces 255 data bytes, 08 with FF giving F7, and 151 follow. They
             // arrive 20 ms into the run, while the test is already listening.
             phone->send_raw_after(sim::from_ms(20), concat({{0x08, 0xFF, 0xF7}, Bytes(151, 0x11)}));
         },
         0, err::qvx_input_overflow, loop_message_start, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.setup();
        mark();
        uint32_t sum = 7;
        EXPECT_EQ(WTestIrDA(h, a, 5, 1000, &sum, c.mode), 0);
        EXPECT_EQ(WComGetLastError(), error_word(fid::WTestIrDA, c.error));
        // After an overflow only the start message is on the wire; no close follows it.
        EXPECT_EQ(hex(sent()), hex(c.messages));
        if (c.ms >= 0) {
            EXPECT_GE(elapsed_ms(), c.ms);
            EXPECT_LE(elapsed_ms(), c.ms + 5);
        }
        // An aborted run must also hand both ports back with their usual time-outs.
        expect_own_timeouts();
        settle();
        ir().unacknowledged.clear();
        ir().damage = nullptr;
        // Without a close message the model is still in its loop, so it is switched off by hand
        // before the next case.
        ir().loop = IrdaModel::Loop::off;
    }
}

TEST_F(IrdaTest, CloseUnacknowledgedFailsAfterItsWait) {
    ir().unacknowledged = {'2'};
    uint32_t sum = 7;
    EXPECT_EQ(WTestIrDA(h, a, 1, 1000, &sum, 0), 0);
    // The score is complete before the close is attempted, so sum holds 0 although the call
    // reports failure.
    EXPECT_EQ(sum, 0u);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WTestIrDA, err::no_close_loop));
    const auto &log = phone->wire().log();
    // Searching backwards finds the last byte sent to the phone, the end of the close message. The
    // wait is measured from there and must be 3520 ms, give or take one.
    const auto close = std::find_if(log.rbegin(), log.rend(), [](const sim::WireByte &w) {
        return w.direction == sim::Direction::to_phone;
    });
    EXPECT_GE(phone->clock().now() - close->time, sim::from_ms(3519));
    EXPECT_LE(phone->clock().now() - close->time, sim::from_ms(3521));
}

TEST_F(IrdaTest, JunkOnTheServiceLineIsNotAnAcknowledgment) {
    // A frame of length 0 and other frames around the real acknowledgment.
    phone->inject_before_next_answer(concat({{0x08, 0x00, 0x08}, frame(0x05, {0x6F}), {0x55, 0x08}}));
    adapter().phone_send(Bytes(30, 0xC1)); // light before any pattern is dropped
    uint32_t sum = 7;
    ASSERT_EQ(WTestIrDA(h, a, 2, 1000, &sum, 0), 1);
    EXPECT_EQ(sum, 0u);
}

TEST_F(IrdaTest, HandlesWithoutAPortAreRefusedBeforeSending) {
    uint32_t sum = 7;
    // Each handle is made invalid in turn, once in each form of the call. The 7 in sum has become
    // 0 by the end, so a refused call still writes it.
    EXPECT_EQ(WTestIrDA(h, a + 1000, 1, 1000, &sum, 0), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WTestIrDA, err::invalid_handle));
    EXPECT_EQ(WTestIrDA_RPC(h + 1000, a, 1, 1000, &sum, 0), 0);
    EXPECT_EQ(sum, 0u);
    // Gives anything wrongly sent time to arrive, so the empty logs mean something.
    phone->clock().advance(sim::from_ms(10));
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(to_adapter().empty());
}

TEST_F(IrdaTest, WithoutDtrAndRtsNoLightPasses) {
    WResetIgnition(a); // DTR low: the adapter is unpowered
    uint32_t sum = 0;
    // A dead link is a result and not an error: the call succeeds, and three empty echoes add up
    // to 300.
    ASSERT_EQ(WTestIrDA(h, a, 3, 1000, &sum, 0), 1);
    EXPECT_EQ(sum, 300u);
    EXPECT_TRUE(ir().received.empty());
}

// Does not use the fixture, whose SetUp would already have initialised the adapter port before a
// fault could be set.
TEST(IrdaInit, AppliesTheReportedConfigurationThreeTimesAndStopsAtAFailure) {
    struct Case {
        const char *name;
        std::function<void(sim::Wire &)> fault;
        int32_t result;
        uint32_t error;
        std::vector<std::pair<bool, bool>> lines; // after WComOpen raised RTS
    } cases[] = {
        {"all well", [](sim::Wire &) {}, 1, 0, {{true, true}, {true, false}, {true, true}}},
        {"driver buffers", [](sim::Wire &w) { w.pc_faults.buffer_sizes = true; }, 0, 0, {}},
        {"configuration unreadable", [](sim::Wire &w) { w.pc_faults.read_configuration = true; }, 0,
         error_word(fid::WInitIrDA, err::read_config_failed), {}},
        {"first apply", [](sim::Wire &w) { w.pc_faults.configurations_before_failure = 0; }, 0,
         error_word(fid::WInitIrDA, err::configure_failed), {}},
        {"third apply", [](sim::Wire &w) { w.pc_faults.configurations_before_failure = 2; }, 0,
         error_word(fid::WInitIrDA, err::configure_failed), {{true, true}, {true, false}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reset_library_state();
        auto phone = std::make_shared<sim::Phone>();
        sim::plug_line("COM2", [phone] { return sim::adapter_line(phone); });
        const QvxHandle a = WComOpen(1, 9600);
        ASSERT_NE(a, QVX_INVALID_HANDLE);
        auto &ir = phone->state<IrdaModel>();
        // Opening the port changes the modem lines too. Those entries are dropped, so the list
        // holds only what WInitIrDA did.
        ir.modem_lines.clear();
        // The fault is set after opening, so it strikes inside WInitIrDA.
        c.fault(ir.adapter(*phone));
        EXPECT_EQ(WInitIrDA(a), c.result);
        EXPECT_EQ(WComGetLastError(), c.error);
        // Each configuration that was applied leaves one entry. With the third one failing two
        // remain, and with the first one failing none.
        EXPECT_EQ(ir.modem_lines, c.lines);
        // The slot keeps its own settings.
        uint32_t ms = 0;
        EXPECT_EQ(WComGetTimeOut(a, &ms), 1);
        EXPECT_EQ(ms, 250u);
    }
    reset_library_state();
}

TEST_F(IrdaTest, EchoFrameComesBackWholeOrFails) {
    ASSERT_EQ(WTestIrDA_Z9(h, a), 1);
    const Bytes sent_frame = to_adapter();
    // The content is the 95-byte forward pattern. Its 15 flag bytes each become two, C0 as 7D E0
    // and C1 as 7D E1, giving 110; one flag at each end and two check bytes make 114.
    ASSERT_EQ(sent_frame.size(), 114u);
    EXPECT_EQ(hex(Bytes(sent_frame.begin(), sent_frame.begin() + 5)), "C0 7D E0 7D E0");
    // The check goes out low byte first: 2B 26 stands for 0x262B, computed over the pattern before
    // the flag bytes were replaced.
    EXPECT_EQ(hex(Bytes(sent_frame.end() - 14, sent_frame.end())), "FF 7D E1 7D E1 7D E1 7D E1 7D E1 2B 26 C1");
    EXPECT_EQ(sent_hex(), frames_hex({frame(0x05, {0x8A, 0x33}), frame(0x05, {0x8A, 0x32})}));
    EXPECT_EQ(ir().loop, IrdaModel::Loop::off);

    // A frame that comes back wrong and no frame at all are told apart by their error. One byte
    // fewer than 114 counts as wrong, not as silence.
    struct Case {
        const char *name;
        std::function<Bytes(const Bytes &)> echo;
        uint16_t error;
    } cases[] = {
        {"a byte changed", [](const Bytes &b) { Bytes d = b; d[50] ^= 0x01; return d; }, err::unexpected_response},
        {"113 bytes", [](const Bytes &b) { return Bytes(b.begin(), b.end() - 1); }, err::unexpected_response},
        {"silence", [](const Bytes &) { return Bytes{}; }, err::level1_bad_response},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        echo_as(c.echo);
        // Lets the remains of the run before pass ahead of the new mark.
        phone->clock().advance(sim::from_ms(50));
        mark();
        EXPECT_EQ(WTestIrDA_Z9(h, a), 0);
        EXPECT_EQ(WComGetLastError(), error_word(fid::WTestIrDA_Z9, c.error));
        // The loop is closed whatever came back.
        EXPECT_EQ(sent_hex(), frames_hex({frame(0x05, {0x8A, 0x33}), frame(0x05, {0x8A, 0x32})}));
    }

    // The fault sits on the service line, so the start message cannot go out and the call ends
    // with the send error.
    phone->wire().pc_faults.write = true;
    EXPECT_EQ(WTestIrDA_Z9(h, a), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WTestIrDA_Z9, err::level1_send_failed));
}

} // namespace
} // namespace qvx::testing

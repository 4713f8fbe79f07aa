// The simulated phone's own behaviour: its frame parser, its dispatcher and the controls a
// test uses to make it misbehave.
#include "support/library_test.h"
#include "transport/errors.h"

#include <functional>

namespace qvx::testing {
namespace {

class SimPhoneTest : public PhoneTest {
  protected:
    // Sends a ping and lets the phone's answer (or its absence) play out.
    void ping_and_wait() {
        const uint8_t ping = 0x14;
        ASSERT_EQ(WComWrite(h, 0x02, 1, &ping), 1);
        phone->clock().advance(sim::from_ms(500));
    }
    // When the last byte from the phone arrived, in µs since mark().
    int64_t last_answer_byte_us() const {
        for (auto it = phone->wire().log().rbegin(); it != phone->wire().log().rend(); ++it)
            if (it->direction == sim::Direction::to_pc && it->time >= mark_time)
                return (it->time - mark_time) / 1000;
        return -1;
    }
    sim::Time mark_time = 0;
};

// 02 01 03 14 takes 4 byte times at 115200 (86.806 µs each), the turnaround 500 µs and the
// answer 02 02 00 14 AA five more byte times.
constexpr int64_t request_us = 347, answer_us = 434, on_time_us = request_us + 500 + answer_us;

TEST_F(SimPhoneTest, AnswerFaultsShapeTheNextAnswerOnly) {
    const std::string answer = "02 02 00 14 AA";
    struct Case {
        const char *name;
        std::function<void(sim::Phone &)> arrange;
        std::string received;
        int64_t last_byte_us; // of the faulty answer
    };
    const Case cases[] = {
        {"untouched", [](sim::Phone &) {}, answer, on_time_us},
        {"dropped", [](sim::Phone &p) { p.drop_next_answers(); }, "", -1},
        {"check byte corrupted", [](sim::Phone &p) { p.corrupt_next_answer(); }, "02 02 FF 14 AA",
         on_time_us},
        {"data byte corrupted", [](sim::Phone &p) { p.corrupt_next_answer(4, 0x01); },
         "02 02 00 14 AB", on_time_us},
        {"delayed", [](sim::Phone &p) { p.delay_next_answer(sim::from_ms(120)); }, answer,
         on_time_us + 120000},
        {"split after the header",
         [](sim::Phone &p) { p.split_next_answer(3, sim::from_ms(80)); }, answer,
         on_time_us + 80000},
        {"duplicated", [](sim::Phone &p) { p.duplicate_next_answer(); },
         answer + " | " + answer, on_time_us + answer_us},
        {"unwanted frame injected before",
         [](sim::Phone &p) { p.inject_before_next_answer(frame(0x05, {0x3F})); },
         "05 01 04 3F | " + answer, on_time_us + 347},
        {"silent", [](sim::Phone &p) { p.go_silent(); }, "", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        phone->clear_faults();
        phone->silent = false;
        c.arrange(*phone);
        mark();
        mark_time = phone->clock().now();
        ping_and_wait();
        EXPECT_EQ(received_hex(), c.received);
        EXPECT_EQ(last_answer_byte_us(), c.last_byte_us);
        // The next request is answered normally again.
        phone->silent = false;
        mark();
        mark_time = phone->clock().now();
        ping_and_wait();
        EXPECT_EQ(received_hex(), answer);
        EXPECT_EQ(last_answer_byte_us(), on_time_us);
    }
}

TEST_F(SimPhoneTest, ScriptsAnswerInOrderThenFallBackToTheService) {
    phone->script(0x02, 0x14, {{0x02, {0x14, 0x01}}, {0x02, {0x14, 0x02}}});
    phone->script_raw(0x02, 0x14, {0x02, 0x00, 0x02});
    const std::string expected[] = {"02 02 00 14 01", "02 02 00 14 02", "02 00 02",
                                    "02 02 00 14 AA"};
    for (const std::string &answer : expected) {
        mark();
        ping_and_wait();
        EXPECT_EQ(received_hex(), answer);
    }
    EXPECT_EQ(phone->requests().size(), 4u);
}

TEST_F(SimPhoneTest, OverrideReplacesTheServiceUntilCleared) {
    phone->override_answer(0x02, 0x14, [](sim::Phone &p, const sim::Frame &) {
        p.reply(0x02, {0x14, 0x55});
    });
    ping_and_wait();
    EXPECT_EQ(received_hex(), "02 02 00 14 55");
    phone->clear_overrides();
    mark();
    ping_and_wait();
    EXPECT_EQ(received_hex(), "02 02 00 14 AA");
}

TEST_F(SimPhoneTest, ParserResynchronisesOnGarbageBeforeARequest) {
    // Noise, a header that fails its check, then a valid ping: only the ping is understood.
    const Bytes noise = {0xFF, 0x00, 0x13, 0x02, 0x05, 0x09};
    ASSERT_EQ(WComSendString(h, static_cast<uint8_t>(noise.size()), noise.data()), 1);
    ping_and_wait();
    ASSERT_EQ(phone->requests().size(), 1u);
    EXPECT_EQ(phone->requests()[0].type, 0x02);
    EXPECT_EQ(phone->requests()[0].data, Bytes{0x14});
    EXPECT_EQ(received_hex(), "02 02 00 14 AA");
}

TEST_F(SimPhoneTest, WireLogReadsAsFramesInOrder) {
    const uint8_t peek[] = {0x02, 0x00, 0xE0, 0x00, 0x00, 0x04};
    const uint8_t ping = 0x14;
    ASSERT_EQ(WComWrite(h, 0x02, 1, &ping), 1);
    ASSERT_EQ(WComWrite(h, 0x02, sizeof peek, peek), 1);
    ASSERT_EQ(WComWrite(h, 0x0B, 0, nullptr), 1);
    EXPECT_EQ(sent_hex(), "02 01 03 14 | 02 06 04 02 00 E0 00 00 04 | 0B 00 0B");
    EXPECT_EQ(sent_hex(), frames_hex({frame(0x02, {0x14}), frame(0x02, Bytes(peek, peek + 6)),
                                      frame(0x0B, {})}));
}

} // namespace
} // namespace qvx::testing

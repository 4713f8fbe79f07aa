// The speed-change request and answer of every phone speed code are pinned to the frames in
// tests/data on both ends of the cable: the library sends those requests and accepts those
// answers; the phone accepts those requests and answers with those frames.
#include "sim/services/transport/line_speed.h"
#include "support/known_answers.h"
#include "support/library_test.h"

#include <string>

namespace qvx::testing {
namespace {

class LineSpeedKnownAnswers : public PhoneTest {
  protected:
    void SetUp() override {
        PhoneTest::SetUp();
        // The phone answers but stays at this speed, so that every row talks at 115200.
        phone->state<sim::LineSpeedModel>().stay_at_old_speed = true;
        rows = known_answers("transport/speed_requests.txt");
        ASSERT_EQ(rows.size(), 16u);
    }
    // What crossed the wire since mark() after the phone had time to answer.
    void settle() { phone->clock().advance(sim::from_ms(20)); }
    std::map<std::string, KnownFields> rows;
};

TEST_F(LineSpeedKnownAnswers, LibrarySendsTheRequestsAndAcceptsTheAnswers) {
    for (const auto &[speed, fields] : rows) {
        SCOPED_TRACE(speed);
        ASSERT_EQ(fields.size(), 2u);
        mark();
        ASSERT_EQ(WConfigureRequest(h, static_cast<uint32_t>(std::stoul(speed))), 1);
        settle();
        EXPECT_EQ(hex(sent()), hex(fields[0]));

        Bytes answer(fields[1].begin() + 3, fields[1].end()); // the frame's data
        EXPECT_EQ(WTestCRC(static_cast<int32_t>(answer.size()), answer.data()), 1);
        answer[0] = 0xCC;
        answer.back() ^= 0x01;
        EXPECT_EQ(WTestCRC(static_cast<int32_t>(answer.size()), answer.data()), 0);
    }
}

TEST_F(LineSpeedKnownAnswers, PhoneAcceptsTheRequestsAndAnswersWithTheFrames) {
    for (const auto &[speed, fields] : rows) {
        SCOPED_TRACE(speed);
        ASSERT_EQ(fields.size(), 2u);
        const Bytes request(fields[0].begin() + 3, fields[0].end());
        mark();
        ASSERT_EQ(WComWrite(h, 0x01, static_cast<uint8_t>(request.size()), request.data()), 1);
        settle();
        EXPECT_EQ(hex(received()), hex(fields[1]));

        // The same request with a check byte off by one bit is refused.
        Bytes damaged = request;
        damaged.back() ^= 0x01;
        mark();
        ASSERT_EQ(WComWrite(h, 0x01, static_cast<uint8_t>(damaged.size()), damaged.data()), 1);
        settle();
        EXPECT_EQ(hex(received()), hex(frame(0x01, {0xCF})));
    }
}

} // namespace
} // namespace qvx::testing

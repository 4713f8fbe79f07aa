// The level-1 row every full operation is built on: its length rules, echoes, error pairs per
// failure kind (or none), temporary time-out and drain, against scripted answers of the phone.
#include "commands/level1.h"
#include "commands/message.h"
#include "support/library_test.h"
#include "transport/errors.h"

#include <optional>

namespace qvx::testing {
namespace {

// A request no service of the phone answers, so that only the scripted bytes come back.
constexpr commands::Request probe{commands::frame::service, 0xEE};
// Borrowed only as a recognisable function number for error pairs; no test here calls that
// function.
constexpr uint16_t probe_id = fid::WSetAFC;
// Stored before an exchange as a sentinel: finding it afterwards proves that neither the row nor
// the transport wrote an error.
constexpr uint32_t untouched = error_word(fid::WComOpen, err::open_failed);

class Level1Test : public PhoneTest {
  protected:
    // Gives the send result that exchange() takes as its third argument. As an argument it is
    // evaluated first, so the request is already out when exchange() begins.
    int32_t send_probe() { return commands::send(h, probe); }
    // Prepares the raw bytes the phone returns to the probe. They may hold several frames, which
    // the drain test relies on.
    void answer_with(const Bytes &frames) { phone->script_raw(probe.type, probe.command, frames); }
};

// One answer measured against one row. The echoed bytes are those expected after the command byte
// 0xEE, and length counts that command byte too.
struct RowCase {
    const char *name;
    level1::Length length;
    std::initializer_list<uint8_t> echoed;
    std::optional<Bytes> answer; // nullopt: the phone stays silent
    uint16_t error;              // 0: the answer passes
};

// Runs each case with and without error pairs; whether the exchange passes must not depend on
// them. Length is judged before the echo: 0xEE, 8, 0 against exactly(2) and echo 7 breaks both
// rules and gives err::incomplete. A cut echo and a missing answer both give
// err::level1_bad_response.
TEST_F(Level1Test, EachFailureKindStoresItsOwnPairOrNone) {
    const RowCase cases[] = {
        {"any length", level1::any_length(), {}, Bytes{0xEE}, 0},
        {"exactly met", level1::exactly(3), {}, Bytes{0xEE, 1, 2}, 0},
        {"exactly, one short", level1::exactly(3), {}, Bytes{0xEE, 1}, err::incomplete},
        {"exactly, one long", level1::exactly(3), {}, Bytes{0xEE, 1, 2, 3}, err::incomplete},
        {"at least met", level1::at_least(2), {}, Bytes{0xEE, 1, 2, 3, 4}, 0},
        {"at least, echo alone", level1::at_least(2), {}, Bytes{0xEE}, err::incomplete},
        {"range, lowest", level1::between(2, 32), {}, Bytes{0xEE, 1}, 0},
        {"range, full frame", level1::between(2, 32), {}, Bytes(32, 0xEE), 0},
        {"range, below", level1::between(2, 32), {}, Bytes{0xEE}, err::incomplete},
        {"echo matches", level1::any_length(), {7, 8}, Bytes{0xEE, 7, 8, 9}, 0},
        {"echo differs", level1::any_length(), {7, 8}, Bytes{0xEE, 7, 9}, err::level1_bad_response},
        {"echo cut short", level1::any_length(), {7, 8}, Bytes{0xEE, 7}, err::level1_bad_response},
        {"length before echo", level1::exactly(2), {7}, Bytes{0xEE, 8, 0}, err::incomplete},
        {"no answer", level1::any_length(), {}, std::nullopt, err::level1_bad_response},
    };
    for (const RowCase &c : cases) {
        for (const bool with_errors : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (with_errors ? "" : ", no pairs"));
            const level1::Row row{
                .request = probe,
                .length = c.length,
                .errors = with_errors ? level1::errors(probe_id, err::incomplete)
                                      : level1::no_errors(),
            };
            // Set in both directions, since the silence of one case would otherwise carry over to
            // the next.
            phone->silent = !c.answer;
            if (c.answer) answer_with(frame(probe.type, *c.answer));
            set_error(fid::WComOpen, err::open_failed);
            level1::Answer answer;
            const bool ok = level1::exchange(h, row, send_probe(), answer, c.echoed);
            EXPECT_EQ(ok, c.error == 0);
            if (ok) {
                // The accepted answer must be handed over whole, command byte included.
                EXPECT_EQ(Bytes(answer.bytes(0), answer.bytes(answer.length)), *c.answer);
            }
            // Without pairs of its own the row leaves what the transport stored, if anything.
            const uint32_t left = c.answer ? untouched : error_word(fid::WComRead, err::no_header);
            // For "exactly, one short" this is the probe's pair with err::incomplete, or the
            // sentinel in the run without pairs. With no answer the transport has already stored
            // its own word, which a row with pairs replaces and one without leaves standing. An
            // accepted answer keeps the sentinel in both runs.
            EXPECT_EQ(WComGetLastError(), c.error && with_errors ? error_word(probe_id, c.error) : left);
        }
    }
}

// A send result of 0 means there is nothing to wait for, so exchange() must return at once instead
// of running into the time-out.
TEST_F(Level1Test, AnUnsentRequestWaitsForNothing) {
    const level1::Row row{.request = probe, .errors = level1::errors(probe_id)};
    mark();
    EXPECT_FALSE(level1::exchange(h, row, 0));
    EXPECT_EQ(WComGetLastError(), error_word(probe_id, err::level1_send_failed));
    // Measured in microseconds, so that even one short wait would show.
    EXPECT_EQ(elapsed_us(), 0);

    set_error(fid::WComOpen, err::open_failed);
    // A row given only its request has no error pairs, so the sentinel stays.
    EXPECT_FALSE(level1::exchange(h, {.request = probe}, 0));
    EXPECT_EQ(WComGetLastError(), untouched);
}

// A row's timeout_ms replaces the port's time-out for one exchange only. The port's 250 ms must be
// back after a time-out as well as after an answer, or later calls would wait for the wrong time.
TEST_F(Level1Test, TemporaryTimeOutCountsFromTheWriteAndIsRestoredOnEveryPath) {
    ASSERT_EQ(WComSetTimeOut(h, 250), 1);
    const level1::Row own_wait{.request = probe};
    const level1::Row patient{.request = probe, .timeout_ms = 1000};

    phone->go_silent();
    mark();
    EXPECT_FALSE(level1::exchange(h, own_wait, send_probe()));
    // Serves as the baseline: it holds the 250 ms together with the time the request itself takes.
    const int64_t port_wait = elapsed_ms();
    mark();
    EXPECT_FALSE(level1::exchange(h, patient, send_probe()));
    // Subtracting the baseline cancels the sending time common to both runs and leaves 1000 - 250
    // = 750 ms.
    EXPECT_EQ(elapsed_ms() - port_wait, 1000 - 250);
    uint32_t timeout = 0;
    ASSERT_EQ(WComGetTimeOut(h, &timeout), 1);
    EXPECT_EQ(timeout, 250u);

    // The second path, on which the exchange ends early with an answer.
    phone->silent = false;
    answer_with(frame(probe.type, {0xEE, 1}));
    EXPECT_TRUE(level1::exchange(h, patient, send_probe()));
    ASSERT_EQ(WComGetTimeOut(h, &timeout), 1);
    EXPECT_EQ(timeout, 250u);
}

// Draining discards frames that follow the answer. The bound counts dropped frames of the answer's
// type only, and the drain ends when the bound is reached or a wait runs out.
TEST_F(Level1Test, DrainDropsAtMostItsBoundOfFurtherFramesOfTheAnswersType) {
    ASSERT_EQ(WComSetTimeOut(h, 250), 1);
    const Bytes answer_and_three = concat({frame(0x05, {0xEE, 1}), frame(0x05, {0x70, 2}),
                                           frame(0x02, {0x14, 0xAA}), frame(0x05, {0x71, 3}),
                                           frame(0x05, {0x72, 4})});
    level1::Answer answer;

    // Two of the three type-0x05 frames go; the frame of another type is skipped on the way.
    answer_with(answer_and_three);
    // Drops 0x70 and 0x71 and passes over the 0x02 frame between them, which leaves 0x72.
    EXPECT_TRUE(level1::exchange(h, {.request = probe, .drain = 2}, send_probe(), answer));
    // The dropped frames must not overwrite the answer already received.
    EXPECT_EQ(answer.length, 2);
    EXPECT_EQ(answer.byte(1), 1);
    level1::Answer left;
    // This row names command 0x00 yet receives 0x72: receive() picks the frame by its type and
    // leaves the command byte to the caller.
    ASSERT_TRUE(level1::receive(h, {.request = {0x05, 0x00}}, left));
    EXPECT_EQ(left.byte(0), 0x72);

    // A bound above what comes ends at the first frame that does not arrive.
    answer_with(answer_and_three);
    mark();
    // Only three frames of the type follow, so the fourth wait runs out after the port's 250 ms
    // and the exchange still succeeds.
    EXPECT_TRUE(level1::exchange(h, {.request = probe, .drain = 5}, send_probe(), answer));
    const int64_t drained = elapsed_ms();
    answer_with(frame(0x05, {0xEE, 1}));
    mark();
    // The same exchange without a drain, as the time to compare with.
    EXPECT_TRUE(level1::exchange(h, {.request = probe}, send_probe(), answer));
    // A lower bound, because the drained run also spends line time on the additional frames.
    EXPECT_GE(drained - elapsed_ms(), 250);
    // Nothing may be left over from the drained run.
    EXPECT_FALSE(level1::receive(h, {.request = {0x05, 0x00}}, left));
}

} // namespace
} // namespace qvx::testing

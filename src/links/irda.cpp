// The infrared link test: the phone loops infrared back through an adapter on a second PC
// port while the library sends a test pattern and scores what returns; and the single-frame
// echo test. Both ports are polled by one event loop whose state table is data below.
#include "commands/level1.h"
#include "commands/message.h"
#include "commands/protocol.h"
#include "core/crc16.h"
#include "core/reset.h"
#include "platform/platform.h"
#include "qvx/qvx.h"
#include "transport/boundary.h"
#include "transport/errors.h"
#include "transport/serial_port.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <optional>

namespace qvx::links {
namespace {

// ---- Patterns ---------------------------------------------------------------------------------

constexpr uint8_t begin_flag = 0xC0, end_flag = 0xC1, escape = 0x7D;
// Neither byte equals a flag or the escape byte, so pair bytes cannot be taken for the begin or
// end of a pattern.
constexpr uint8_t pair_first = 0x48, pair_second = 0xFF;
constexpr size_t begin_run = 10, pairs = 40, end_run = 5, report_pairs = 5;
constexpr size_t forward_size = begin_run + 2 * pairs + end_run;                      // 95
constexpr size_t reverse_size = begin_run + 2 * pairs + 2 * report_pairs + end_run; // 105
// A run counts as one symbol however many of its bytes arrive, so 1 + 80 + 1 = 82.
constexpr int pattern_symbols = 82; // the run of 0xC0, the 80 pair bytes, the run of 0xC1
constexpr int pair_symbols = 2 * pairs;

// Built at compile time: ten 0xC0, forty times 0x48 0xFF, five 0xC1. The scorer, the reverse
// pattern and the echo frame all rely on this layout.
constexpr std::array<uint8_t, forward_size> forward_pattern = [] {
    std::array<uint8_t, forward_size> p{};
    size_t i = 0;
    for (size_t k = 0; k < begin_run; ++k) p[i++] = begin_flag;
    for (size_t k = 0; k < pairs; ++k) {
        p[i++] = pair_first;
        p[i++] = pair_second;
    }
    for (size_t k = 0; k < end_run; ++k) p[i++] = end_flag;
    return p;
}();

// The reverse pattern reports, in R, how many symbols the previous reverse pass missed.
std::array<uint8_t, reverse_size> reverse_pattern(uint8_t r) {
    std::array<uint8_t, reverse_size> p{};
    // Takes the first 90 bytes of the forward pattern, without its end run, because the report has
    // to stand before the end flags.
    std::copy_n(forward_pattern.begin(), begin_run + 2 * pairs, p.begin());
    size_t i = begin_run + 2 * pairs;
    for (size_t k = 0; k < report_pairs; ++k) {
        // The value is a missing count from 0 to 82, so it cannot look like the end flag 0xC1. It
        // can look like a pair byte, as 72 is 0x48, and the second byte always does, which is why
        // the scorer leaves the report out.
        p[i++] = r;
        p[i++] = pair_second;
    }
    for (size_t k = 0; k < end_run; ++k) p[i++] = end_flag;
    return p;
}

// The echo frame: 0xC0, the pattern with its flags escaped, its check sequence, 0xC1.
constexpr size_t echo_frame_size = 1 + forward_size + begin_run + end_run + 2 + 1; // 114
// The pattern's 15 flag bytes take two places each, which gives 1 + 95 + 15 + 2 + 1 = 114. Between
// the outer flags a 0xC0 of the pattern travels as 7D E0 and a 0xC1 as 7D E1.
constexpr std::array<uint8_t, echo_frame_size> echo_frame = [] {
    std::array<uint8_t, echo_frame_size> f{};
    size_t i = 0;
    f[i++] = begin_flag;
    for (uint8_t b : forward_pattern) {
        if (b == begin_flag || b == end_flag) {
            f[i++] = escape;
            f[i++] = static_cast<uint8_t>(b ^ 0x20);
        } else {
            f[i++] = b;
        }
    }
    // The check sequence covers the 95 pattern bytes before escaping and is appended low byte
    // first.
    const uint16_t fcs = fcs16(forward_pattern.data(), forward_pattern.size());
    f[i++] = static_cast<uint8_t>(fcs);
    f[i++] = static_cast<uint8_t>(fcs >> 8);
    f[i++] = end_flag;
    return f;
}();

// ---- Scoring a pass -------------------------------------------------------------------------------

struct Score {
    int received = 0;
    // A score starts with everything missing, and symbols are taken off as they are found.
    int missing = pattern_symbols;
};

// Counts which of the 82 symbols came back. A complete forward pass has both flags and 80 pair
// bytes, so 82 received and 0 missing; with one pair byte lost it is 81 and 1. The order of the
// pair bytes is not checked.
Score score_pass(const uint8_t *b, size_t m, bool reverse) {
    // Must come first: the code below reads b[0] and computes m - 1.
    if (m == 0) return {0, pattern_symbols};
    // Used when no usable start is found. Its total is 80 instead of 82, which still makes a loss
    // of 100 percent.
    const Score nothing_found{0, pair_symbols};
    int missing = pattern_symbols;
    const uint8_t *end = b + m;
    const uint8_t *first_begin = std::find(b, end, begin_flag);
    if (first_begin != end) --missing;
    if (std::find(b, end, end_flag) != end) --missing;

    size_t start = 0;
    if (first_begin != end) {
        // A flag at position 0 counts as found at position 1.
        start = std::max<size_t>(static_cast<size_t>(first_begin - b), 1);
        while (start < m && b[start] == begin_flag) ++start;
    } else if (b[0] != pair_first) {
        // There is no begin flag and the first byte is no 0x48, so leading noise is skipped up to
        // a pair byte or an end flag. When b[0] is 0x48, counting starts at 0 instead.
        size_t i = 1;
        while (i < m && b[i] != pair_first && b[i] != pair_second && b[i] != end_flag) ++i;
        // A search that reaches the end stops at the last collected byte.
        if (i >= m - 1 || b[i + 1] == end_flag) return nothing_found;
        start = i;
    }
    // A reverse pass looks at no more than the 80 pair bytes: its report pairs do not count.
    size_t stop = reverse ? std::min(m, start + pair_symbols) : m;
    // Counting ends at the first end flag. The guard on missing keeps noise that looks like pair
    // bytes from driving the count below zero in a forward pass, which has no limit of 80.
    for (size_t i = start; i < stop && b[i] != end_flag; ++i)
        if ((b[i] == pair_first || b[i] == pair_second) && missing > 0) --missing;
    return {pattern_symbols - missing, missing};
}

// ---- The loop test ----------------------------------------------------------------------------------

enum Event : uint8_t {
    // No row of the table takes acknowledged_too, so handle drops it; the next posted right behind
    // it is what moves the test on.
    timer_expired = 1, acknowledged_too = 2, start_loop_1 = 3, start_loop_2 = 4, next = 5,
    end_of_frame = 6, stop_requested = 8,
};
// The values run from 2 to 7 without a gap, and handle relies on that for its range check.
enum State : uint8_t { idle = 2, loop_1 = 3, forward_pass = 4, loop_2 = 5, reverse_pass = 6, closing = 7 };
enum class Action : uint8_t {
    start_1, start_2, send_forward, send_reverse, score_forward, score_reverse,
    stop_timer_score_forward, stop_timer_score_reverse, stop, loop_1_timeout, retry,
    no_close_acknowledgment, done,
};

// The next state is entered before the action runs, so an action can still choose another one, as
// loop_1_timeout does.
struct Transition {
    State state;
    Event event;
    Action action;
    State next;
};

// clang-format off
constexpr Transition transitions[] = {
    {idle,         start_loop_1,   Action::start_1,                  loop_1},
    {idle,         start_loop_2,   Action::start_2,                  loop_2},
    {idle,         stop_requested, Action::stop,                     closing},
    {loop_1,       timer_expired,  Action::loop_1_timeout,           loop_1}, // or idle
    {loop_1,       start_loop_1,   Action::start_1,                  loop_1},
    {loop_1,       start_loop_2,   Action::start_2,                  loop_2},
    {loop_1,       next,           Action::send_forward,             forward_pass},
    {loop_1,       stop_requested, Action::stop,                     closing},
    {forward_pass, timer_expired,  Action::score_forward,            loop_1},
    {forward_pass, end_of_frame,   Action::stop_timer_score_forward, loop_1},
    {forward_pass, stop_requested, Action::stop,                     closing},
    {loop_2,       timer_expired,  Action::retry,                    idle},
    {loop_2,       start_loop_1,   Action::start_1,                  loop_1},
    {loop_2,       start_loop_2,   Action::start_2,                  loop_2},
    {loop_2,       next,           Action::send_reverse,             reverse_pass},
    {loop_2,       stop_requested, Action::stop,                     closing},
    {reverse_pass, timer_expired,  Action::score_reverse,            loop_2},
    {reverse_pass, end_of_frame,   Action::stop_timer_score_reverse, loop_2},
    {reverse_pass, stop_requested, Action::stop,                     closing},
    {closing,      timer_expired,  Action::no_close_acknowledgment,  closing},
    {closing,      next,           Action::done,                     closing},
};
// clang-format on

constexpr uint32_t start_timeout_ms = 3520;
// In mode 2 nobody answers the start, so the expiry of this time is the normal way into the first
// pass and not an error.
constexpr uint32_t unacknowledged_start_ms = 391;
// Ends a pass whose end flag never arrives. It is scored with whatever has been collected.
constexpr uint32_t pass_timeout_ms = 880;
constexpr uint32_t close_timeout_ms = 3520;
// Counted over the whole run and not per loop: after the first attempt, two more are made.
constexpr int max_retries = 2;
constexpr size_t max_frame_data = 150;
// The longest pattern has 105 bytes, which leaves room for noise. One byte more than 200 in a pass
// aborts the test.
constexpr size_t collector_size = 200;
constexpr size_t mode_2_drain = 950;
// Reached after 640 passes that lost everything, at 100 each. A limit above it never ends the
// test, which then runs its full number of passes.
constexpr uint32_t error_sum_cap = 64000;
// Deeper than any run fills: one pass's 200 collected bytes may each be an 0xC1.
constexpr size_t queue_size = 256;

// The actions are the character codes of digits, so '3' goes out as 0x33.
constexpr uint8_t action_start_1 = '3', action_start_2 = '4', action_close = '2',
                  action_start_unacknowledged = '9';

// 0: loop 1 with acknowledgment, 1: loop 2, 2: loop 1 started without acknowledgment.
// The choice between 0 and 2 that other modes keep, for every pair of ports; atomic, as
// pairs may be tested on threads of their own.
std::atomic<uint8_t> g_loop_1_mode{0};
// A reset brings back loop 1 with acknowledgment, which is also the choice in force before any
// test.
const ResetHook reset_mode([] { g_loop_1_mode = 0; });

// Decides how start and close messages reach the phone. The patterns and the scoring are the same
// for both.
enum class Messages : uint8_t { bytewise, rpc };

// Both ports read with 1 ms time-outs while the loop runs; each slot's own time-out goes
// back on every exit.
class FastReads {
  public:
    FastReads(QvxHandle phone, QvxHandle adapter) {
        for (QvxHandle h : {phone, adapter}) {
            const transport::PortSlot *slot = transport::slot_of(h);
            ports_[count_++] = {h, slot ? slot->timeout_ms : 0};
            // The short time-out keeps one silent port from holding up the loop that serves both.
            if (slot) platform::set_timeouts(h, 1, slot->timeout_ms);
        }
    }
    ~FastReads() {
        for (size_t i = 0; i < count_; ++i)
            platform::set_timeouts(ports_[i].handle, ports_[i].ms, ports_[i].ms);
    }
    // A copy would put the time-outs back when it is destroyed, possibly while the loop is still
    // running.
    FastReads(const FastReads &) = delete;
    FastReads &operator=(const FastReads &) = delete;

  private:
    struct Port {
        QvxHandle handle;
        uint32_t ms;
    };
    std::array<Port, 2> ports_{};
    size_t count_ = 0;
};

// One object serves one run. Port polling and the timer post events into a queue, handle looks
// them up in the transition table, and perform carries out the action, which may post again or
// start the single timer. Passes alternate between sending a pattern and scoring what was
// collected until the pass count or the error limit posts a stop.
class LoopTest {
  public:
    LoopTest(QvxHandle phone, QvxHandle adapter, uint32_t passes, uint32_t limit, uint8_t mode,
             Messages messages)
        : phone_(phone), adapter_(adapter), passes_(passes), limit_(limit), mode_(mode),
          messages_(messages) {}

    int32_t run(uint32_t *error_sum) {
        // Lives until run returns, so the time-outs go back after an abort as well as after a
        // normal end.
        const FastReads fast(phone_, adapter_);
        post(mode_ == 1 ? start_loop_2 : start_loop_1);
        while (!done_) {
            if (aborted_) return 0;
            poll_phone();
            poll_adapter();
            // The timer is switched off before its event is posted, so one expiry gives one event
            // and not one per round.
            if (timer_active_ && now() >= deadline_) {
                timer_active_ = false;
                post(timer_expired);
            }
            // One event per round, so that both ports are polled between any two actions.
            if (queue_count_) handle(take());
            // The stop is posted once. It queues behind the next that the last score has posted,
            // so one more pattern goes out before the loop is closed, and that pass is not scored.
            // With 0 passes or a limit of 0 the stop already comes in the first round.
            if (!stop_posted_ && !aborted_ && (passes_done_ == passes_ || sum_ >= limit_)) {
                stop_posted_ = true;
                post(stop_requested);
            }
        }
        // Handed out on success only; after an abort the caller keeps the 0 that loop_test stored.
        if (error_sum) *error_sum = sum_;
        return 1;
    }

  private:
    uint64_t now() { return platform::monotonic_ms(phone_); }
    // There is a single timer, so starting it replaces any deadline still running.
    void start_timer(uint32_t ms) {
        timer_active_ = true;
        deadline_ = now() + ms;
    }

    void abort(uint16_t error) {
        // The first error stands; later ones are ignored. Nothing is unwound here: run leaves at
        // its next check.
        if (aborted_) return;
        aborted_ = true;
        set_error(fid::WTestIrDA, error);
    }

    void post(uint8_t event) {
        if (queue_count_ == queue_size) return abort(err::memory_allocation_failed);
        // The queue is a ring: with the head at 250 and 10 events waiting, the next one goes to
        // 260 % 256 = 4.
        queue_[(queue_head_ + queue_count_) % queue_size] = event;
        ++queue_count_;
    }
    uint8_t take() {
        // Needs a waiting event, which run checks before it calls.
        const uint8_t event = queue_[queue_head_];
        queue_head_ = (queue_head_ + 1) % queue_size;
        --queue_count_;
        return event;
    }

    // The service line, one byte per round: type, length, check byte (sliding by one byte
    // while it does not check out), then the data.
    void poll_phone() {
        uint8_t byte = 0;
        // Without a byte the parser keeps its place, so a frame may arrive spread over many
        // rounds.
        if (!WComGet(phone_, &byte)) return;
        switch (parsed_) {
        case 0:
            frame_type_ = byte;
            parsed_ = 1;
            return;
        case 1:
            frame_length_ = byte;
            parsed_ = 2;
            return;
        case 2:
            // After 11 05 the check byte would be 14. If 02 comes instead, 05 becomes the type and
            // 02 the length, and a following 07 completes a valid header, so the parser finds its
            // way back into step after stray bytes.
            if (byte != static_cast<uint8_t>(frame_type_ ^ frame_length_)) {
                frame_type_ = frame_length_;
                frame_length_ = byte;
                return;
            }
            parsed_ = 3;
            frame_count_ = 0;
            break;
        default:
            // Tested before storing: the length byte may announce up to 255, but the buffer holds
            // 150.
            if (frame_count_ == max_frame_data) return abort(err::qvx_input_overflow);
            frame_data_[frame_count_++] = byte;
            break;
        }
        // Reached from the check byte as well, so a frame without data is complete right there.
        if (frame_count_ < frame_length_) return;
        parsed_ = 0;
        const auto ack = commands::request::irda_loop_acknowledgment;
        // The length is tested first because frame_data_ may still hold the command byte of an
        // earlier frame. Other frames are dropped without an event.
        if (frame_type_ == ack.type && frame_length_ > 0 && frame_data_[0] == ack.command) {
            post(acknowledged_too);
            post(next);
        }
    }

    // Everything waiting on the adapter port, at once.
    void poll_adapter() {
        size_t waiting = 0;
        if (!platform::bytes_waiting(adapter_, waiting) || waiting == 0) return;
        std::array<uint8_t, 256> chunk;
        while (waiting > 0 && !aborted_) {
            size_t got = 0;
            if (!platform::read(adapter_, chunk.data(), std::min(waiting, chunk.size()), got) ||
                got == 0)
                return;
            waiting -= std::min(waiting, got);
            // Between passes the bytes are still read but not kept, so late echoes do not pile up
            // on the port.
            for (size_t i = 0; i < got && collecting_; ++i) {
                if (collected_count_ == collector_size) return abort(err::irda_input_overflow);
                collected_[collected_count_++] = chunk[i];
                // The end run can post this up to five times. The first one scores the pass; the
                // others find no row in the loop state and are dropped, ahead of the next that
                // score queues behind them.
                if (chunk[i] == end_flag) post(end_of_frame);
            }
        }
    }

    void handle(uint8_t event) {
        if (event > stop_requested || state_ < idle || state_ > closing)
            return abort(err::automation_error);
        // A pair of state and event without a row is ignored on purpose. Values outside the known
        // ranges are an error instead.
        for (const Transition &t : transitions) {
            if (t.state != state_ || t.event != event) continue;
            state_ = t.next;
            perform(t.action);
            return;
        }
    }

    void send_control(uint8_t action) {
        if (messages_ == Messages::bytewise) {
            const auto loop = commands::request::irda_loop;
            const uint8_t length = 2;
            // The frame is written by hand in the form poll_phone reads: type, length, their XOR,
            // then the two data bytes. Whether the bytes went out is not checked here; a phone
            // that heard nothing shows up as a time-out.
            for (uint8_t b : {loop.type, length, static_cast<uint8_t>(loop.type ^ length),
                              loop.command, action})
                WComPut(phone_, b);
        } else {
            commands::send(phone_, commands::request::irda_loop_rpc,
                           commands::request::irda_loop.command, action);
        }
    }

    void start(uint8_t action, uint32_t timeout_ms) {
        if (collecting_) return;
        // A retry starts the test anew, so passes and error sum from before it do not count.
        passes_done_ = 0;
        sum_ = 0;
        send_control(action);
        start_timer(timeout_ms);
    }

    // A template because the two patterns have different lengths, 95 and 105 bytes.
    template <size_t N> void send_pattern(const std::array<uint8_t, N> &pattern) {
        collecting_ = true;
        for (uint8_t b : pattern) WComPut(adapter_, b);
        // Only what came back before the pattern left goes; the pattern's bytes still queued
        // for the adapter go out.
        platform::purge_receive(adapter_);
        collected_count_ = 0;
        // Started after the last pattern byte has been handed over, so the time spent writing does
        // not count.
        start_timer(pass_timeout_ms);
    }

    void score(bool reverse) {
        // Collecting stops first, so bytes that come late cannot enter the next pass.
        collecting_ = false;
        const Score s = score_pass(collected_.data(), collected_count_, reverse);
        // The loss in whole percent, rounded down: 1 missing of 82 adds 1, 8 missing add 800 / 82
        // = 9, and an empty pass adds 100. The divisor is 82 or 80, never zero.
        const uint32_t add =
            static_cast<uint32_t>(s.missing * 100 / (s.received + s.missing));
        sum_ = std::min(sum_ + add, error_sum_cap);
        ++passes_done_;
        // The next reverse pattern carries this count to the phone; a forward pass leaves it
        // alone.
        if (reverse) r_ = static_cast<uint8_t>(s.missing);
        post(next);
    }

    void retry(uint16_t error, Event again) {
        // Since the counter is never reset, the third time-out of a run aborts it with the given
        // error.
        if (retries_ >= max_retries) return abort(error);
        ++retries_;
        post(again);
    }

    void perform(Action action) {
        switch (action) {
        case Action::start_1:
            if (mode_ == 2) return start(action_start_unacknowledged, unacknowledged_start_ms);
            return start(action_start_1, start_timeout_ms);
        case Action::start_2:
            return start(action_start_2, start_timeout_ms);
        case Action::send_forward:
            return send_pattern(forward_pattern);
        case Action::send_reverse:
            return send_pattern(reverse_pattern(r_));
        case Action::stop_timer_score_forward:
            // The end flag came before the deadline. Left running, the timer would fire in the
            // loop state, where an expiry means a failed start.
            timer_active_ = false;
            [[fallthrough]];
        case Action::score_forward:
            return score(false);
        case Action::stop_timer_score_reverse:
            timer_active_ = false;
            [[fallthrough]];
        case Action::score_reverse:
            return score(true);
        case Action::stop:
            if (mode_ == 2) {
                // Nobody acknowledges in this mode: what the phone said is dropped.
                std::array<uint8_t, mode_2_drain> dropped;
                uint32_t got = 0;
                WComGetData(phone_, mode_2_drain, dropped.data(), &got);
                // The next takes the place of the phone's acknowledgment and leads from closing to
                // done.
                return post(next);
            }
            send_control(action_close);
            // The acknowledgment posts next and ends the run with success; an expiry aborts it
            // even though the passes were scored.
            return start_timer(close_timeout_ms);
        case Action::loop_1_timeout:
            // The state stays loop_1, where next sends the first forward pattern.
            if (mode_ == 2) return post(next);
            // Overrides the state from the table, so that the new start begins from idle just as a
            // loop 2 retry does.
            state_ = idle;
            return retry(err::no_start_loop_1, start_loop_1);
        case Action::retry:
            return retry(err::no_start_loop_2, start_loop_2);
        case Action::no_close_acknowledgment:
            return abort(err::no_close_loop);
        case Action::done:
            done_ = true;
            return;
        }
    }

    const QvxHandle phone_, adapter_;
    const uint32_t passes_, limit_;
    const uint8_t mode_;
    const Messages messages_;

    State state_ = idle;
    std::array<uint8_t, queue_size> queue_{};
    size_t queue_head_ = 0, queue_count_ = 0;
    bool timer_active_ = false;
    uint64_t deadline_ = 0;
    int retries_ = 0;
    // The service line's frame being parsed: 0 type, 1 length, 2 check byte, 3 data.
    int parsed_ = 0;
    uint8_t frame_type_ = 0, frame_length_ = 0;
    size_t frame_count_ = 0;
    std::array<uint8_t, max_frame_data> frame_data_{};
    std::array<uint8_t, collector_size> collected_{};
    size_t collected_count_ = 0;
    bool collecting_ = false;
    uint32_t passes_done_ = 0;
    uint32_t sum_ = 0;
    // Still 0 in the first reverse pattern, as no reverse pass has been scored by then.
    uint8_t r_ = 0;
    bool done_ = false, aborted_ = false, stop_posted_ = false;
};

int32_t loop_test(QvxHandle phone, QvxHandle adapter, uint32_t passes, uint32_t limit,
                  uint32_t *error_sum, int32_t mode, Messages messages) {
    // Cleared before the handles are checked, so the caller finds 0 after any failure.
    if (error_sum) *error_sum = 0;
    if (!transport::slot_of(phone) || !transport::slot_of(adapter))
        return fail(fid::WTestIrDA, err::invalid_handle);
    // Modes 0 and 2 are remembered for later calls, while mode 1 holds for this call alone. After
    // a call with 2, a call with 5 runs in mode 2, even if a call with 1 came between them.
    uint8_t effective = g_loop_1_mode;
    if (mode == 0 || mode == 2) g_loop_1_mode = effective = static_cast<uint8_t>(mode);
    else if (mode == 1) effective = 1;
    LoopTest test(phone, adapter, passes, limit, effective, messages);
    return test.run(error_sum);
}

// ---- The echo test ------------------------------------------------------------------------------

constexpr level1::Row loop_rpc_row{
    .request = commands::request::irda_loop_rpc,
    .errors = {.function_id = fid::WTestIrDA_Z9, .send_failed = err::level1_send_failed},
};

bool rpc_control(QvxHandle phone, uint8_t action) {
    // The result tells whether the request was sent, not whether the phone agreed to it.
    const int32_t sent = commands::send(phone, loop_rpc_row.request, action);
    level1::exchange(phone, loop_rpc_row, sent); // only a failed send counts
    return sent != 0;
}

} // namespace
} // namespace qvx::links

using namespace qvx;
using namespace qvx::links;

extern "C" QVX_API int32_t QVX_CALL WInitIrDA(QvxHandle adapter) QVX_GUARD {
    constexpr uint32_t driver_buffer = 1024;
    if (!platform::set_buffer_sizes(adapter, driver_buffer, driver_buffer)) return 0;
    platform::DeviceConfiguration configuration;
    // The port's present configuration is the starting point, so settings other than DTR and RTS
    // stay as they are.
    if (!platform::read_configuration(adapter, configuration))
        return fail(fid::WInitIrDA, err::read_config_failed);
    // DTR and RTS on, RTS off, RTS on: the adapter wakes up on the last edge.
    for (bool rts : {true, false, true}) {
        configuration.dtr_control = true;
        configuration.rts_control = rts;
        if (!platform::apply_configuration(adapter, configuration))
            return fail(fid::WInitIrDA, err::configure_failed);
    }
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WTestIrDA(QvxHandle phone, QvxHandle adapter, uint32_t passes,
                                              uint32_t error_limit, uint32_t *error_sum,
                                              int32_t mode) QVX_GUARD {
    transport::hold_in_slot_order(phone, adapter);
    return loop_test(phone, adapter, passes, error_limit, error_sum, mode, Messages::bytewise);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WTestIrDA_RPC(QvxHandle phone, QvxHandle adapter,
                                                  uint32_t passes, uint32_t error_limit,
                                                  uint32_t *error_sum, int32_t mode) QVX_GUARD {
    transport::hold_in_slot_order(phone, adapter);
    // Runs the same test as WTestIrDA, and its errors are recorded under that function too.
    return loop_test(phone, adapter, passes, error_limit, error_sum, mode, Messages::rpc);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WTestIrDA_Z9(QvxHandle phone, QvxHandle adapter) QVX_GUARD {
    transport::hold_in_slot_order(phone, adapter);
    // If the start cannot be sent, there is no loop to close, so this is the one failure that
    // returns at once.
    if (!rpc_control(phone, action_start_1)) return 0;
    // Bytes left over from before would shift the echo and spoil the comparison.
    platform::purge(adapter);
    std::array<uint8_t, echo_frame_size> echo{};
    uint32_t got = 0;
    // A failed transfer is only noted here, because the close must still be sent before returning.
    std::optional<uint16_t> failure;
    if (!WComSendString(adapter, static_cast<uint8_t>(echo_frame.size()), echo_frame.data()))
        failure = err::level1_send_failed;
    else if (!WComGetData(adapter, echo_frame_size, echo.data(), &got))
        failure = err::level1_bad_response;
    // The loop is closed whatever came back, so that the phone leaves it.
    const bool closed = rpc_control(phone, action_close);
    platform::purge(adapter);
    // The transfer's failure takes precedence over a failed close, as it came first.
    if (failure) return fail(fid::WTestIrDA_Z9, *failure);
    if (!closed) return 0;
    // Unlike the loop test this one allows no loss: all 114 bytes must come back unchanged.
    if (got < echo_frame_size || echo != echo_frame)
        return fail(fid::WTestIrDA_Z9, err::unexpected_response);
    return 1;
} QVX_GUARD_END

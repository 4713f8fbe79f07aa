/*
 * Drives the library's dialling and monitor calls against a simulated phone that takes AT commands
 * in frames of type 0x06 whose first data byte is 0xF0. The tests compare the command frames sent
 * with the expected text, and check the answer text, lengths and result handed back. Answers come
 * from the phone's own interpreter, from script() for one request at a time, or from
 * answer_next(), which falls back to the interpreter once its frames are used. at_frame() builds a
 * whole frame with its header, for comparing with what was sent; line() builds only the data, for
 * feeding answers.
 */
#include "sim/services/peripherals/calls_model.h"
#include "support/library_test.h"
#include "transport/errors.h"

#include <cstring>
#include <string>

namespace qvx::testing {
namespace {

class CallTest : public PhoneTest {
  protected:
    sim::peripherals::Calls &calls() { return phone->state<sim::peripherals::Calls>(); }
    void settle() { phone->clock().advance(sim::from_ms(10)); }
    // The next AT command gets these frames (data as given) instead of the interpreter's answer.
    void answer_next(std::vector<Bytes> frames) {
        // The list is held by shared pointer because the handler outlives this call and must empty
        // the list from a lambda whose captures are const.
        auto pending = std::make_shared<std::vector<Bytes>>(std::move(frames));
        phone->override_answer(0x06, 0xF0, [pending](sim::Phone &p, const sim::Frame &request) {
            // After the first command the list is empty and the interpreter answers again, so
            // at+cpin? after a replaced at^moni answer gets its usual reply.
            if (pending->empty()) return p.serve_normally(request);
            for (const Bytes &f : *pending) p.reply(0x06, f);
            pending->clear();
        });
    }
};

Bytes at_frame(const std::string &text) {
    Bytes data{0xF0};
    data.insert(data.end(), text.begin(), text.end());
    return frame(0x06, data);
}
Bytes line(const std::string &text) {
    Bytes data{0xF0};
    data.insert(data.end(), text.begin(), text.end());
    return data;
}

TEST_F(CallTest, DialTextOnTheWire) {
    ASSERT_EQ(WStartCall(h, "112"), 1);
    // Type 06, length 09 for 0xF0 and the eight characters of ATD112; with its carriage return,
    // then 0F, which is 06 XOR 09.
    EXPECT_EQ(hex(sent_frames()[0]), "06 09 0F F0 41 54 44 31 31 32 3B 0D");
    EXPECT_EQ(calls().dialled, std::vector<std::string>{"112"});

    // 26 digits fill a whole frame; 27 are refused before anything is sent.
    const std::string longest(26, '7');
    mark();
    ASSERT_EQ(WStartCall(h, longest.c_str()), 1);
    EXPECT_EQ(sent_frames()[0].size(), 3u + 32u);
    EXPECT_EQ(hex(sent_frames()[0]), hex(at_frame("ATD" + longest + ";\r")));
    mark();
    EXPECT_EQ(WStartCall(h, (longest + "7").c_str()), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComWrite, err::length_overflow));
    EXPECT_EQ(WStartCall(h, nullptr), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComWrite, err::null_pointer));
    settle();
    EXPECT_EQ(sent(), Bytes{});

    // The _Bln calls prepare the phone first, whatever the number.
    mark();
    EXPECT_EQ(WStartCall_Bln(h, (longest + "7").c_str()), 0);
    EXPECT_EQ(sent_hex(), hex(at_frame("at^sm20=0\r")));
    mark();
    ASSERT_EQ(WStartCall_Bln(h, "0301234"), 1);
    EXPECT_EQ(sent_hex(), hex(at_frame("at^sm20=0\r")) + " | " + hex(at_frame("ATD0301234;\r")));
    // Both calls count, the refused one too: its preparation had gone out before the number was
    // refused.
    EXPECT_EQ(calls().sm20_requests, 2);
}

TEST_F(CallTest, DialAnswerHandedOut) {
    phone->script(0x06, 0xF0, {sim::Frame{0x06, {0xF0, 'O', 'K'}}}); // at^sm20=0
    phone->script(0x06, 0xF0, {sim::Frame{0x06, {0xF0, '1', '2'}}});
    uint8_t length = 99;
    // The extra byte lies past the size the call is promised, so an overrun would replace its 'x'.
    char answer[QVX_CALL_ANSWER_SIZE + 1];
    std::memset(answer, 'x', sizeof answer);
    ASSERT_EQ(WStartCall_Bln_Return(h, "112", &length, answer), 1);
    // The dial's answer: its 3 bytes and a zero.
    EXPECT_EQ(length, 3);
    EXPECT_EQ(Bytes(answer, answer + 5), (Bytes{0xF0, '1', '2', 0, 'x'}));

    // A full answer frame: 32 bytes and the zero fill the buffer.
    const Bytes full = line(std::string(31, 'A'));
    phone->script(0x06, 0xF0, {sim::Frame{0x06, {0xF0, 'O', 'K'}}});
    phone->script(0x06, 0xF0, {sim::Frame{0x06, full}});
    std::memset(answer, 'x', sizeof answer);
    ASSERT_EQ(WStartCall_Bln_Return(h, "112", &length, answer), 1);
    EXPECT_EQ(length, 32);
    EXPECT_EQ(Bytes(answer, answer + 32), full);
    EXPECT_EQ(answer[32], '\0');
    EXPECT_EQ(answer[33], 'x');

    phone->go_silent();
    // The preset of 99 shows that the failing call itself writes the 0.
    length = 99;
    EXPECT_EQ(WStartCall_Bln_Return(h, "112", &length, answer), 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(WStartCall(h, "112"), 0);
}

TEST_F(CallTest, MonitorReportAndPinState) {
    // The simulated phone's report: two long lines continued over frames of 30 characters,
    // then OK.
    uint8_t monitor_length = 0, pin_length = 0;
    char monitor[QVX_MONITOR_TEXT_SIZE], pin[QVX_CALL_ANSWER_SIZE];
    mark();
    ASSERT_EQ(WStartMoni_Bln_Return(h, &monitor_length, &pin_length, monitor, pin), 1);
    std::string expected;
    uint8_t expected_length = 0;
    // Rebuilds the text the call should join: every piece of up to 30 characters keeps its 0xF0. A
    // line of 40 characters would become 44 with its line ends, be cut into 30 and 14, and add 31
    // + 15 = 46 to the length.
    for (const std::string &l : calls().monitor_lines) {
        const std::string framed = "\r\n" + l + "\r\n";
        for (size_t at = 0; at < framed.size(); at += 30) {
            const std::string part = framed.substr(at, 30);
            expected += "\xF0" + part;
            expected_length = static_cast<uint8_t>(expected_length + 1 + part.size());
        }
    }
    expected += "\xF0\r\nOK\r\n";
    expected_length = static_cast<uint8_t>(expected_length + 7);
    EXPECT_EQ(std::string(monitor), expected);
    EXPECT_EQ(monitor_length, expected_length);
    EXPECT_EQ(std::string(pin), "\xF0\r\n+CPIN: READY\r\n");
    EXPECT_EQ(pin_length, 17);
    const auto frames = sent_frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(hex(frames[0]), hex(at_frame("at^moni\r")));
    EXPECT_EQ(hex(frames[1]), hex(at_frame("at+cpin?\r")));

    // Three frames, the last with OK: joined, lengths summed.
    answer_next({line("ab"), line("cd"), line("OK")});
    ASSERT_EQ(WStartMoni_Bln_Return(h, &monitor_length, &pin_length, monitor, pin), 1);
    // The literal is split because a hex escape takes in all the hex digits that follow it;
    // unsplit, \xF0ab would be read as one number.
    EXPECT_EQ(std::string(monitor), "\xF0" "ab\xF0" "cd\xF0OK");
    EXPECT_EQ(monitor_length, 9);

    // No SIM: the PIN query's ERROR is handed out with result 1.
    calls().sim_present = false;
    ASSERT_EQ(WStartMoni_Bln_Return(h, &monitor_length, &pin_length, monitor, pin), 1);
    EXPECT_EQ(std::string(pin), "\xF0\r\nERROR\r\n");
    EXPECT_EQ(pin_length, 10);
}

TEST_F(CallTest, PinStateWithoutItsOk) {
    calls().monitor_lines = {};
    phone->script(0x06, 0xF0, {sim::Frame{0x06, line("\r\nOK\r\n")}}); // at^moni
    // The first frame has the state and the second would have to bring the OK; only the first is
    // handed out as text.
    phone->script(0x06, 0xF0, {sim::Frame{0x06, line("\r\n+CPIN: SIM PIN\r\n")}, sim::Frame{0x06, line("\r\n")}});
    uint8_t monitor_length = 0, pin_length = 0;
    char monitor[QVX_MONITOR_TEXT_SIZE], pin[QVX_CALL_ANSWER_SIZE];
    EXPECT_EQ(WStartMoni_Bln_Return(h, &monitor_length, &pin_length, monitor, pin), 0);
    EXPECT_EQ(std::string(pin), "\xF0\r\n+CPIN: SIM PIN\r\n");
    // An OK only in byte 0's place does not count: the search starts at data byte 1.
    phone->script(0x06, 0xF0, {sim::Frame{0x06, line("\r\nOK\r\n")}});
    phone->script(0x06, 0xF0, {sim::Frame{0x06, line("+CPIN: READY")}, sim::Frame{0x06, {'O', 'K'}}});
    EXPECT_EQ(WStartMoni_Bln_Return(h, &monitor_length, &pin_length, monitor, pin), 0);
}

TEST_F(CallTest, SilentMonitorGivesUpAfterTenWaits) {
    phone->go_silent();
    uint8_t monitor_length = 9, pin_length = 9;
    // Old text and lengths are preset to show that the failing call clears all four outputs.
    char monitor[QVX_MONITOR_TEXT_SIZE] = "old", pin[QVX_CALL_ANSWER_SIZE] = "old";
    mark();
    EXPECT_EQ(WStartMoni_Bln_Return(h, &monitor_length, &pin_length, monitor, pin), 0);
    // Ten waits of the port's 250 ms, each followed by 50 ms of sleep.
    EXPECT_EQ(elapsed_ms(), 10 * (250 + 50));
    EXPECT_EQ(sent_hex(), hex(at_frame("at^moni\r")));
    EXPECT_EQ(monitor_length, 0);
    EXPECT_EQ(pin_length, 0);
    EXPECT_EQ(monitor[0], '\0');
    EXPECT_EQ(pin[0], '\0');
}

TEST_F(CallTest, MonitorReportWithoutItsOk) {
    calls().monitor_finishes = false;
    uint8_t monitor_length = 0, pin_length = 9;
    char monitor[QVX_MONITOR_TEXT_SIZE], pin[QVX_CALL_ANSWER_SIZE] = "old";
    mark();
    EXPECT_EQ(WStartMoni_Bln_Return(h, &monitor_length, &pin_length, monitor, pin), 0);
    // What did arrive is still counted in the monitor length, while the PIN outputs are cleared
    // although at+cpin? is never sent.
    EXPECT_GT(monitor_length, 0);
    EXPECT_EQ(pin_length, 0);
    EXPECT_EQ(pin[0], '\0');
    EXPECT_EQ(sent_hex(), hex(at_frame("at^moni\r")));
}

TEST_F(CallTest, LongMonitorReportStaysInsideItsBuffer) {
    // Ten full frames and no OK: 320 bytes counted, a length byte that stays at 255.
    std::vector<Bytes> frames(10, line(std::string(31, 'M')));
    answer_next(frames);
    uint8_t monitor_length = 0, pin_length = 0;
    char monitor[QVX_MONITOR_TEXT_SIZE + 1], pin[QVX_CALL_ANSWER_SIZE];
    std::memset(monitor, 'x', sizeof monitor);
    mark();
    EXPECT_EQ(WStartMoni_Bln_Return(h, &monitor_length, &pin_length, monitor, pin), 0);
    // The length sticks at 255, where a plain byte would have wrapped to 320 - 256 = 64. The text
    // ends with its zero at index 310, and index 311 keeps the filler.
    EXPECT_EQ(monitor_length, 255);
    EXPECT_EQ(std::strlen(monitor), 310u);
    EXPECT_EQ(monitor[311], 'x');
    EXPECT_EQ(sent_frames().size(), 1u);
}

} // namespace
} // namespace qvx::testing

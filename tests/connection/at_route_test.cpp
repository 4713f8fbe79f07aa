/*
 * Checks the calls that take a phone from its normal software into QVX with an AT command, most of
 * them by trying several line speeds. Each test picks the speed the phone listens at, or switches
 * it off, then looks at the bytes sent, the resulting mode and the port's speed. A try at a wrong
 * speed appears in sent() but not among the lines the phone's interpreter understood, so comparing
 * the two tells unheard tries from refused ones.
 */
#include "connection/connection_test.h"

namespace qvx::testing {
namespace {

using sim::connection::AtChannel;
using sim::connection::AtReply;

class AtRouteTest : public ConnectionTest {
  protected:
    // The plain command lines the phone's interpreter understood.
    std::vector<std::string> plain_commands() {
        std::vector<std::string> lines;
        for (const auto &[channel, line] : at().history)
            if (channel == AtChannel::plain) lines.push_back(line);
        return lines;
    }
    static Bytes repeated(const std::string &s, int n) {
        Bytes out;
        for (int i = 0; i < n; ++i) out.insert(out.end(), s.begin(), s.end());
        return out;
    }
};

TEST_F(AtRouteTest, FindsTheSpeedAndLeavesThePortAtItsEntrySpeed) {
    run_normal_software(57600);
    mark();
    EXPECT_EQ(WSetQVXMode(h), 1);
    // 19200 and 115200 went unheard (garbage to the phone), 57600 was understood.
    EXPECT_EQ(sent(), repeated("at^sqwe=1\r", 3));
    EXPECT_EQ(plain_commands(), std::vector<std::string>{"at^sqwe=1"});
    EXPECT_EQ(phone->mode(), sim::Mode::service);
    EXPECT_EQ(phone->wire().pc_uart.baud_rate, 115200u);
    EXPECT_EQ(phone->wire().pc_uart.parity, 0);
}

TEST_F(AtRouteTest, RunningSoftwareAtTheEntrySpeedEndsInQvx) {
    run_normal_software(115200);
    mark();
    ASSERT_EQ(WSetQVXMode(h), 1);
    // 19200 is tried first and goes unheard, then 115200 is answered. The port's present speed
    // gets no precedence.
    EXPECT_EQ(sent(), repeated("at^sqwe=1\r", 2));
    // The whole dialogue at the speed that worked: the echo and OK.
    const Bytes answer = text("at^sqwe=1\r\r\nOK\r\n");
    const Bytes got = received();
    ASSERT_GE(got.size(), answer.size());
    // Only the end is compared, since the try at the wrong speed may have left other bytes in
    // front.
    EXPECT_EQ(Bytes(got.end() - answer.size(), got.end()), answer);
    EXPECT_EQ(WPingMobile(h), 1);
    int32_t in_service = -1;
    ASSERT_EQ(WTestServiceMode(h, &in_service), 1);
    EXPECT_EQ(in_service, 0); // QVX on the normal software, not the service mode
}

TEST_F(AtRouteTest, TwoPieceFallbackAt19200) {
    run_normal_software(19200);
    // The phone now understands the command but refuses it. All four speeds are therefore tried,
    // although only the try at 19200 enters the history, and the other command follows in two
    // pieces.
    at().add("^SQWE", [](sim::Phone &, const std::string &, AtChannel) { return AtReply{{}, false, {}}; });
    mark();
    EXPECT_EQ(WSetQVXMode(h), 1);
    EXPECT_EQ(sent(), concat({repeated("at^sqwe=1\r", 4), text("at^sqvx=1\r")}));
    EXPECT_EQ(plain_commands(), (std::vector<std::string>{"at^sqwe=1", "at^sqvx=1"}));
    EXPECT_EQ(phone->mode(), sim::Mode::service);
    // The pieces go out 500 ms (and the reply read) apart.
    const auto &log = phone->wire().log();
    // The letter v ends the first piece, at^sqv, and x begins the second, x=1. Neither occurs in
    // at^sqwe=1, so the two times enclose exactly the pause.
    sim::Time v = 0, x = 0;
    for (const auto &b : log) {
        if (b.direction != sim::Direction::to_phone) continue;
        if (b.byte == 'v') v = b.time;
        if (b.byte == 'x') x = b.time;
    }
    EXPECT_GE(x - v, sim::from_ms(500));
    EXPECT_EQ(phone->wire().pc_uart.baud_rate, 115200u);
}

TEST_F(AtRouteTest, SilentPhoneStopsAtTheFirstPiece) {
    switch_off();
    mark();
    EXPECT_EQ(WSetQVXMode(h), 0);
    // With no reply to the first piece, the second, x=1, is not sent.
    EXPECT_EQ(sent(), concat({repeated("at^sqwe=1\r", 4), text("at^sqv")}));
    EXPECT_EQ(phone->wire().pc_uart.baud_rate, 115200u);
}

TEST_F(AtRouteTest, FailingSpeedChangeRestoresTheEntrySpeed) {
    run_normal_software(57600);
    phone->wire().pc_faults.apply = true;
    EXPECT_EQ(WSetQVXMode(h), 0);
    // The speed is set before the command is written, so a refused change means that nothing goes
    // out at all.
    EXPECT_TRUE(sent().empty());
    phone->wire().pc_faults.apply = false;
    uint32_t baud = 0;
    ASSERT_EQ(WGetComConfiguration(h, &baud), 1);
    EXPECT_EQ(baud, 115200u);
}

TEST_F(AtRouteTest, FastRouteAndSingleCommand) {
    run_normal_software(115200);
    mark();
    // One command is enough here, where WSetQVXMode needed two: this route does not begin at
    // 19200. Against silence it makes the same four tries but sends no two-piece command.
    EXPECT_EQ(WSetQVXModeFast(h), 1);
    EXPECT_EQ(sent(), text("at^sqwe=1\r"));

    run_normal_software(115200);
    mark();
    EXPECT_EQ(WSetComQVXMode(h), 1);
    EXPECT_EQ(sent(), text("AT^SQWE=1\r"));
    EXPECT_EQ(phone->mode(), sim::Mode::service);

    switch_off();
    mark();
    EXPECT_EQ(WSetQVXModeFast(h), 0);
    EXPECT_EQ(sent(), repeated("at^sqwe=1\r", 4));
    EXPECT_EQ(WSetComQVXMode(h), 0);
}

} // namespace
} // namespace qvx::testing

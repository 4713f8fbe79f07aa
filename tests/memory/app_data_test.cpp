/*
 * Exercises the requests that reach an application's own data in the phone: memory ranges, the OTP
 * and data fields, console text, ping, the board-to-board check and the speech group text. Tests
 * either preset the simulated phone and read through the library, or write through the library and
 * look at the phone's state. Buffers are filled with a marker such as 0xEE first, so a refused
 * answer or a byte written too far shows. Some writes return before the phone has answered, and
 * then the test has to pass time or collect the answer itself.
 */
#include "sim/services/memory/app_data.h"
#include "support/library_test.h"
#include "transport/errors.h"

#include <cstring>
#include <string>

namespace qvx::testing {
namespace {

using sim::ApplicationData;

class AppDataTest : public PhoneTest {
  protected:
    // The write functions do not wait for the phone's acknowledgement; take it off the
    // line as an application would before the next request of the same command.
    void take_acknowledgement(uint8_t command) {
        uint8_t data[32];
        ASSERT_EQ(WComReceive(h, 0x05, command, nullptr, nullptr, data), 1);
    }
    ApplicationData &app() { return phone->state<ApplicationData>(); }
    // Lets 10 ms of simulated time pass, so that the phone can take in a request whose sender did
    // not wait for it.
    void settle() { phone->clock().advance(sim::from_ms(10)); }
};

TEST_F(AppDataTest, RangesGoInPiecesThroughTheApplicationRequests) {
    Bytes data(62);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(0x40 + i);
    // The end address is exclusive. The 62 bytes go out as 25, 25 and 12, so the third piece
    // starts at 0x100 + 50 = 0x132 and its frame length is 7 + 12 = 19.
    ASSERT_EQ(WWriteAppData(h, 0x100, 0x100 + 62, data.data()), 1);
    auto frames = sent_frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(hex(Bytes(frames[2].begin(), frames[2].begin() + 10)),
              hex({0x02, 19, 0x02 ^ 19, 0x82, 0x32, 0x01, 0, 0, 12, 0}));
    EXPECT_EQ(app().area.get(0x100 + 61), data[61]);

    mark();
    Bytes back(62);
    // A read answer spends one byte on the command and has room for 31 of data, so the same range
    // needs only two requests, at 0x100 and 0x11F.
    ASSERT_EQ(WReadAppData(h, 0x100, 0x100 + 62, back.data()), 1);
    EXPECT_EQ(sent(), concat({frame(0x02, {0x81, 0x00, 0x01, 0, 0, 31, 0}),
                              frame(0x02, {0x81, 0x1F, 0x01, 0, 0, 31, 0})}));
    EXPECT_EQ(back, data);

    uint8_t byte = 0;
    EXPECT_EQ(WReadAppData(h, 5, 5, &byte), 0);
    // An empty range is reported under the id of the plain memory function, not under one for
    // application data.
    EXPECT_EQ(WComGetLastError(), error_word(fid::WPeekMemory, err::nothing_to_do));
    EXPECT_EQ(WWriteAppData(h, 6, 5, &byte), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WPokeMemory, err::nothing_to_do));
}

TEST_F(AppDataTest, ApplicationReadRefusesAnAnswerOfAnotherLength) {
    // Two bytes asked for need an answer of three, the command included; this one has four.
    phone->override_answer(0x02, 0x81, [](sim::Phone &p, const sim::Frame &) {
        p.reply(0x02, {0x81, 1, 2, 3});
    });
    Bytes buffer(2, 0xEE);
    EXPECT_EQ(WReadAppData(h, 0, 2, buffer.data()), 0);
    EXPECT_EQ(buffer, Bytes(2, 0xEE));
}

TEST_F(AppDataTest, OtpFields) {
    uint8_t otp[32] = {};
    app().t61_otp = {1, 2, 3};
    ASSERT_EQ(WRead_T61_Otp(h, otp), 1);
    // The command byte 0x75 stays at the front of this buffer, whereas WReadAppOtp below hands
    // over the text alone.
    EXPECT_EQ(Bytes(otp, otp + 5), (Bytes{0x75, 1, 2, 3, 0}));
    mark();
    ASSERT_EQ(WWrite_T61_Otp(h), 1);
    settle();
    EXPECT_EQ(sent(), frame(0x05, {0x76}));
    EXPECT_EQ(app().t61_otp_writes, 1u);

    mark();
    ASSERT_EQ(WWriteAppOtp(h, ""), 1);
    settle();
    EXPECT_EQ(sent(), (Bytes{0x05, 0x02, 0x07, 0x8B, 0x02}));
    take_acknowledgement(0x8B);
    ASSERT_EQ(WWriteAppOtp(h, "SN12"), 1);
    take_acknowledgement(0x8B);
    uint8_t buffer[30];
    std::memset(buffer, 0xEE, sizeof buffer);
    ASSERT_EQ(WReadAppOtp(h, buffer), 1);
    // No zero ends the text: the byte after it is 0xFF, so a caller cannot treat the buffer as a C
    // string.
    EXPECT_EQ(Bytes(buffer, buffer + 5), (Bytes{'S', 'N', '1', '2', 0xFF}));
    EXPECT_EQ(buffer[16], 0xEE); // 16 bytes came, nothing beyond

    // An answer whose byte 1 is not 0x01 is refused and the buffer left alone.
    phone->override_answer(0x05, 0x8B, [](sim::Phone &p, const sim::Frame &) {
        p.reply(0x05, {0x8B, 0x02, 0x11, 0x22});
    });
    std::memset(buffer, 0xEE, sizeof buffer);
    EXPECT_EQ(WReadAppOtp(h, buffer), 0);
    EXPECT_EQ(buffer[0], 0xEE);
}

TEST_F(AppDataTest, DataFieldIsTwentyBytesOrNothing) {
    ASSERT_EQ(WWriteAppDataField(h, "LINE-7 BOARD 42"), 1);
    take_acknowledgement(0x82);
    uint8_t field[24];
    std::memset(field, 0xEE, sizeof field);
    ASSERT_EQ(WReadAppDataField(h, field), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(field)), "LINE-7 BOARD 42");
    EXPECT_EQ(field[19], 0x00);
    EXPECT_EQ(field[20], 0xEE);

    // A good answer has 22 bytes, two leading ones and the 20 of the field. These miss it by one
    // on either side while the leading bytes are right, so the length alone causes the refusal.
    for (size_t length : {21u, 23u}) {
        phone->override_answer(0x05, 0x82, [length](sim::Phone &p, const sim::Frame &) {
            Bytes answer(length, 0x33);
            answer[0] = 0x82;
            answer[1] = 0x03;
            p.reply(0x05, answer);
        });
        std::memset(field, 0xEE, sizeof field);
        EXPECT_EQ(WReadAppDataField(h, field), 0) << length;
        EXPECT_EQ(field[0], 0xEE);
    }
}

TEST_F(AppDataTest, TextsLongerThanThirtyCharactersAreRefusedUnsent) {
    // Two bytes go ahead of the text, so 30 characters just fill the 32 data bytes of a frame.
    const std::string thirty(30, 'c'), thirty_one(31, 'c');
    ASSERT_EQ(WWriteAppTextConsole(h, thirty.c_str()), 1);
    EXPECT_EQ(app().console, thirty);
    mark();
    EXPECT_EQ(WWriteAppTextConsole(h, thirty_one.c_str()), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComWrite, err::length_overflow));
    EXPECT_EQ(WWriteAppOtp(h, thirty_one.c_str()), 0);
    EXPECT_EQ(WWriteAppDataField(h, thirty_one.c_str()), 0);
    EXPECT_EQ(WWriteAppDataField(h, nullptr), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComWrite, err::null_pointer));
    settle();
    EXPECT_EQ(sent(), Bytes{});
}

TEST_F(AppDataTest, ConsoleAndPingShareTheirFirstByte) {
    ASSERT_EQ(WWriteAppTextConsole(h, "hi"), 1);
    EXPECT_EQ(sent(), frame(0x02, {0x14, 0x02, 'h', 'i'}));
    EXPECT_EQ(received(), frame(0x02, {0x80, 0x02}));
    mark();
    ASSERT_EQ(WPing(h), 1);
    uint8_t n = 0, data[32];
    // WPing leaves the phone's answer on the line, and the caller collects it. The console still
    // holding "hi" afterwards shows that the phone tells the two requests apart by the byte after
    // 0x14.
    ASSERT_EQ(WComReceive(h, 0x02, 0x14, nullptr, &n, data), 1);
    EXPECT_EQ(Bytes(data, data + n), (Bytes{0x14, 0xAA}));
    EXPECT_EQ(app().console, "hi");

    // Only an answer of two bytes ending in 0x02 counts.
    phone->override_answer(0x02, 0x14, [](sim::Phone &p, const sim::Frame &) {
        p.reply(0x02, {0x80, 0x02, 0x00});
    });
    EXPECT_EQ(WWriteAppTextConsole(h, "x"), 0);
}

TEST_F(AppDataTest, BoardToBoard) {
    struct Case {
        uint8_t ready;
        uint8_t line_result;
        int32_t result;
        uint8_t out;
        size_t requests;
    };
    // The first request asks whether the other side is ready, and only 0xAA leads to the second,
    // which fetches the result of the line. A result of 0x00 gives 1; 0x07 gives 0 with 0x07 in
    // out; not ready gives 0 with 0xFF after a single request.
    const Case cases[] = {
        {0xAA, 0x00, 1, 0x00, 2},
        {0xAA, 0x07, 0, 0x07, 2},
        {0x55, 0x00, 0, 0xFF, 1},
    };
    for (const Case &c : cases) {
        app().board_to_board_ready = c.ready;
        app().board_to_board_results[3] = c.line_result;
        mark();
        uint8_t out = 0x12;
        EXPECT_EQ(WTestBoardToBoard(h, 3, &out), c.result);
        EXPECT_EQ(out, c.out);
        const auto frames = sent_frames();
        ASSERT_EQ(frames.size(), c.requests);
        EXPECT_EQ(frames[0], frame(0x05, {0x8F, 0x03, 0x01}));
        if (c.requests == 2) {
            EXPECT_EQ(frames[1], frame(0x05, {0x8F, 0x03, 0x02}));
        }
    }
    phone->silent = true;
    uint8_t out = 0;
    EXPECT_EQ(WTestBoardToBoard(h, 1, &out), 0);
    EXPECT_EQ(out, 0xFF);
}

// ---- Speech group text ---------------------------------------------------------------------

class SpeechGroupTest : public PhoneTest {
  protected:
    sim::PhoneMemory &memory() { return phone->state<sim::PhoneMemory>(); }
    // The text sits 0x60 bytes into the record, whose address the library first has to ask the
    // phone for with 0x3B.
    uint32_t group_address() { return memory().software_record + 0x60; }
};

TEST_F(SpeechGroupTest, TextInTheRecord) {
    // The x after the zero must not show up in the text.
    memory().write(group_address(), {'S', 'G', '-', '0', '4', 0, 'x'});
    char text[17];
    std::memset(text, 'z', sizeof text);
    uint32_t status = 9;
    ASSERT_EQ(WGetSpeechGroupInfo(h, text, &status), 1);
    EXPECT_STREQ(text, "SG-04");
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(sent_frames()[0], frame(0x05, {0x3B}));

    // Sixteen characters without a zero still end in one, in the 17th byte.
    memory().write(group_address(), Bytes(16, 'A'));
    ASSERT_EQ(WGetSpeechGroupInfo(h, text, &status), 1);
    EXPECT_EQ(std::string(text), std::string(16, 'A'));
}

TEST_F(SpeechGroupTest, NotApplicableFollowsThePointer) {
    const uint32_t target = 0x0000E400;
    // The pointer follows "N/A" and its zero, high byte first: 00 00 E4 00 is 0x0000E400.
    // Addresses in requests go the other way round.
    memory().write(group_address(), {'N', '/', 'A', 0, 0x00, 0x00, 0xE4, 0x00});
    memory().write(target, {'V', 'O', 'X', '2', 0});
    char text[17] = "unchanged";
    uint32_t status = 9;
    ASSERT_EQ(WGetSpeechGroupInfo(h, text, &status), 1);
    EXPECT_STREQ(text, "VOX2");
    EXPECT_EQ(status, 1u);

    // Erased bytes at the target mean there is no text: the call still succeeds, but status 2 is
    // the only sign that the buffer was not filled.
    memory().write(target, {0xFF, 0xFF, 0xFF, 0xFF});
    std::strcpy(text, "unchanged");
    ASSERT_EQ(WGetSpeechGroupInfo(h, text, &status), 1);
    EXPECT_STREQ(text, "unchanged");
    EXPECT_EQ(status, 2u);
}

TEST_F(SpeechGroupTest, FailsWhenTheRecordAddressDoesNotCome) {
    phone->silent = true;
    char text[17] = "unchanged";
    uint32_t status = 9;
    EXPECT_EQ(WGetSpeechGroupInfo(h, text, &status), 0);
    EXPECT_STREQ(text, "unchanged");
    EXPECT_EQ(status, 9u);
}

} // namespace
} // namespace qvx::testing

// Frames on the wire: writing, reading with resynchronisation, waiting for a wanted answer,
// and the unframed byte and string calls.
#include "support/library_test.h"
#include "transport/errors.h"

#include <array>
#include <cstring>

namespace qvx::testing {
namespace {

// Fills buffers before a call, so that a byte the library writes where it should not stands out.
constexpr uint8_t canary = 0xEE;

class FrameTest : public PhoneTest {
  protected:
    // Lets a test check that a call which changes the port's time-out for its own use has put it
    // back.
    uint32_t port_timeout() {
        uint32_t ms = 0;
        EXPECT_EQ(WComGetTimeOut(h, &ms), 1);
        return ms;
    }
    // Lets everything still on the line arrive, then throws it away.
    void flush_line() {
        // The clock is moved on before the purge. The other way round, bytes still in flight would
        // arrive after the purge and spoil the next case.
        phone->clock().advance(sim::from_ms(1000));
        phone->wire().pc_purge();
    }
    // A frame buffer with room to spare, so that a write past the 32 bytes shows.
    struct FrameBuffer {
        // 32 bytes of frame data at most, then 16 that must keep the canary.
        std::array<uint8_t, 48> bytes;
        FrameBuffer() { bytes.fill(canary); }
        uint8_t *data() { return bytes.data(); }
        // After a frame of n bytes, i is n; after a failed read it is 0, which asks for the whole
        // buffer to be unchanged.
        bool untouched_from(size_t i) const {
            for (; i < bytes.size(); ++i)
                if (bytes[i] != canary) return false;
            return true;
        }
    };
};

// ---- WComWrite -------------------------------------------------------------------------

TEST_F(FrameTest, WriteSendsHeaderCheckByteAndData) {
    // A frame is type, length, check byte and data, where the check byte is type XOR length: 05 ^
    // 01 = 04. With no data, 0B ^ 00 = 0B and the frame ends after three bytes.
    const uint8_t one[] = {0x3F};
    EXPECT_EQ(WComWrite(h, 0x05, 1, one), 1);
    EXPECT_EQ(WComWrite(h, 0x0B, 0, nullptr), 1);
    uint8_t full[32];
    for (int i = 0; i < 32; ++i) full[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(WComWrite(h, 0x14, 32, full), 1);
    const std::vector<Bytes> frames = sent_frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(hex(frames[0]), "05 01 04 3F");
    EXPECT_EQ(hex(frames[1]), "0B 00 0B");
    EXPECT_EQ(frames[2], frame(0x14, Bytes(full, full + 32)));
}

// 33 is the first length refused and 255 the largest the parameter can hold. The empty wire shows
// that the length is checked before the header goes out.
TEST_F(FrameTest, WriteRefusesMoreThan32BytesAndSendsNothing) {
    uint8_t data[33] = {};
    EXPECT_EQ(WComWrite(h, 0x05, 33, data), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComWrite, err::length_overflow));
    EXPECT_EQ(WComWrite(h, 0x05, 255, data), 0);
    EXPECT_EQ(sent(), Bytes{});
}

TEST_F(FrameTest, NullDataIsRefusedBeforeAnythingIsSent) {
    EXPECT_EQ(WComWrite(h, 0x05, 1, nullptr), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComWrite, err::null_pointer));
    // WComSendString reports its failures under the function number of WComWrite, so the last
    // error does not tell the two calls apart.
    EXPECT_EQ(WComSendString(h, 3, nullptr), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComWrite, err::null_pointer));
    EXPECT_EQ(WComWrite(h, 0x0B, 0, nullptr), 1); // nothing to read, nothing missing
    EXPECT_EQ(sent(), frame(0x0B, {}));
}

TEST_F(FrameTest, FailedWriteCallsReportWriteError) {
    const uint8_t ping = 0x14;
    // Makes writes on the PC side fail until it is cleared. WComPut reports under its own number,
    // the other two calls under that of WComWrite.
    phone->wire().pc_faults.write = true;
    EXPECT_EQ(WComWrite(h, 0x02, 1, &ping), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComWrite, err::write_failed));
    EXPECT_EQ(WComPut(h, 0x55), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComPut, err::write_failed));
    EXPECT_EQ(WComSendString(h, 1, &ping), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComWrite, err::write_failed));
    phone->wire().pc_faults.write = false;
    EXPECT_EQ(WComWrite(0x1234, 0x02, 1, &ping), 0); // not a port at all
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComWrite, err::write_failed));
    EXPECT_EQ(sent(), Bytes{});
}

// ---- WComRead --------------------------------------------------------------------------

TEST_F(FrameTest, ReadReturnsAFrameAndWritesOnlyItsBytes) {
    Bytes data(32);
    // The values run from 0x80 to 0x9F, so none equals the canary and each position has its own
    // value.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(0x80 + i);
    phone->send_raw(frame(0x05, data));
    uint8_t type = 0, n = 0;
    FrameBuffer buffer;
    ASSERT_EQ(WComRead(h, &type, &n, buffer.data()), 1);
    EXPECT_EQ(type, 0x05);
    EXPECT_EQ(n, 32);
    EXPECT_EQ(Bytes(buffer.data(), buffer.data() + 32), data);
    EXPECT_TRUE(buffer.untouched_from(32));
}

TEST_F(FrameTest, ReadResynchronisesPastABadByteAndLeavesTheChecksumError) {
    // 00 05 01 fails, as 00 ^ 05 is 05 and not 01. Dropping one byte and taking the next gives 05
    // 01 04, which passes. The call succeeds but the checksum error stays behind, so callers must
    // go by the result and not by the last error.
    phone->send_raw({0x00, 0x05, 0x01, 0x04, 0x3F});
    uint8_t type = 0, n = 0;
    FrameBuffer buffer;
    ASSERT_EQ(WComRead(h, &type, &n, buffer.data()), 1);
    EXPECT_EQ(type, 0x05);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(buffer.bytes[0], 0x3F);
    EXPECT_TRUE(buffer.untouched_from(1));
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComRead, err::wrong_checksum));
}

// FF FF 01 fails its check; then `bad` bytes of 0x55, none of which completes a header, and
// a 00 that would complete 55 55 00 (a header with a length above 32).
TEST_F(FrameTest, ResynchronisationGivesUpAfter100Bytes) {
    struct Case {
        size_t bad;
        uint16_t error;
    };
    // After the first three bytes up to 100 more are tried. With 99 bad bytes the 00 is the
    // hundredth and completes 55 55 00, whose length 0x55 = 85 is refused. With 100 the limit is
    // reached first and no header is found.
    for (const Case c : {Case{99, err::length_overflow}, Case{100, err::no_header}}) {
        SCOPED_TRACE(c.bad);
        flush_line();
        Bytes stream = {0xFF, 0xFF, 0x01};
        stream.insert(stream.end(), c.bad, 0x55);
        stream.push_back(0x00);
        phone->send_raw(stream);
        uint8_t type = 0, n = 0;
        FrameBuffer buffer;
        EXPECT_EQ(WComRead(h, &type, &n, buffer.data()), 0);
        EXPECT_EQ(WComGetLastError(), error_word(fid::WComRead, c.error));
        EXPECT_TRUE(buffer.untouched_from(0));
        if (c.error == err::no_header) {
            // 3 + 100 bytes were taken; the 00 is still there.
            uint8_t next = 0xAA;
            EXPECT_EQ(WComGet(h, &next), 1);
            EXPECT_EQ(next, 0x00);
        }
    }
}

TEST_F(FrameTest, ReadCollectsTheDataWithinOneTimeOut) {
    // The data is read with one call that waits the port's whole time-out for all n bytes.
    struct Case {
        int64_t gap_ms;
        int32_t result;
    };
    for (const Case c : {Case{200, 1}, Case{300, 0}}) {
        SCOPED_TRACE(c.gap_ms);
        flush_line();
        // The three header bytes come at once and the data after the gap. 200 ms lies within the
        // port's 250 ms, 300 ms does not.
        phone->split_next_answer(3, sim::from_ms(c.gap_ms));
        phone->send_frame(0x05, {0x3F, 0x01, 0x02});
        uint8_t type = 0, n = 0;
        FrameBuffer buffer;
        EXPECT_EQ(WComRead(h, &type, &n, buffer.data()), c.result);
        if (c.result == 0) {
            EXPECT_EQ(WComGetLastError(), error_word(fid::WComRead, err::incomplete));
            EXPECT_EQ(n, 3); // the header was given out before the data failed
        }
    }
}

TEST_F(FrameTest, ReadRejectsLengthsOf0AndAbove32LeavingTheDataOnTheLine) {
    struct Case {
        Bytes header;
        uint16_t error;
    };
    // The check bytes are right (05 ^ 21 = 24, 05 ^ FF = FA), so these headers are refused for
    // their length alone and no resynchronisation starts.
    for (const Case &c : {Case{{0x05, 0x00, 0x05}, err::length_zero},
                          Case{{0x05, 0x21, 0x24}, err::length_overflow},
                          Case{{0x05, 0xFF, 0xFA}, err::length_overflow}}) {
        SCOPED_TRACE(hex(c.header));
        phone->send_raw(concat({c.header, {0x3C}}));
        uint8_t type = 0xAA, n = 0xAA;
        FrameBuffer buffer;
        EXPECT_EQ(WComRead(h, &type, &n, buffer.data()), 0);
        EXPECT_EQ(WComGetLastError(), error_word(fid::WComRead, c.error));
        // Type and length are given out only once the length is accepted, so here both keep their
        // old values, unlike after data that fails to arrive.
        EXPECT_EQ(type, 0xAA);
        EXPECT_EQ(n, 0xAA);
        EXPECT_TRUE(buffer.untouched_from(0));
        // The byte behind the refused header has not been consumed; the next read of any kind
        // starts with it.
        uint8_t next = 0;
        EXPECT_EQ(WComGet(h, &next), 1);
        EXPECT_EQ(next, 0x3C);
    }
}

TEST_F(FrameTest, ReadFailuresAndTheirWaits) {
    struct Case {
        const char *name;
        Bytes stream;
        bool read_fails;
        uint16_t error;
        int64_t elapsed_ms; // with the port's 250 ms time-out
    };
    // A header that arrives in part costs two time-outs, 500 ms, whether one or two bytes came. A
    // complete header with a bad check byte costs only the one wait for the next byte, and a
    // failing read call costs no time.
    const Case cases[] = {
        {"silence", {}, false, err::no_header, 250},
        {"one byte of a header", {0x05}, false, err::no_header, 500},
        {"two bytes of a header", {0x05, 0x01}, false, err::no_header, 500},
        {"bad header, then silence", {0x05, 0x01, 0x05}, false, err::no_header, 250},
        {"data cut short", {0x05, 0x04, 0x01, 0x11, 0x22}, false, err::incomplete, 250},
        {"read call fails", {0x05, 0x01, 0x04, 0x3F}, true, err::no_header, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        flush_line();
        phone->send_raw(c.stream);
        phone->wire().pc_faults.read = c.read_fails;
        // Restarts the measurement, since flush_line has just moved the clock by a second.
        mark();
        uint8_t type = 0, n = 0;
        FrameBuffer buffer;
        EXPECT_EQ(WComRead(h, &type, &n, buffer.data()), 0);
        EXPECT_EQ(WComGetLastError(), error_word(fid::WComRead, c.error));
        EXPECT_EQ(elapsed_ms(), c.elapsed_ms);
        // This holds for data cut short as well: 11 and 22 did arrive, but a frame that is not
        // complete leaves the caller's buffer alone.
        EXPECT_TRUE(buffer.untouched_from(0));
        phone->wire().pc_faults.read = false;
    }
}

// ---- WComReceive ----------------------------------------------------------------------

TEST_F(FrameTest, ReceiveDropsAnUnwantedFrameAndRestoresTheTimeOut) {
    // 1000 differs from both the port's usual 250 ms and the 50 ms that WComReceive waits per
    // attempt, so a time-out that was not restored would show.
    ASSERT_EQ(WComSetTimeOut(h, 1000), 1);
    // The first frame has the wanted first byte but the wrong type, the second the right type but
    // the wrong first byte. Only the third matches in both.
    phone->send_raw(concat({frame(0x02, {0x3F, 0x01}), frame(0x05, {0x14}),
                            frame(0x05, {0x3F, 0x42})}));
    uint8_t type = 0, n = 0;
    FrameBuffer buffer;
    ASSERT_EQ(WComReceive(h, 0x05, 0x3F, &type, &n, buffer.data()), 1);
    EXPECT_EQ(type, 0x05);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(buffer.bytes[0], 0x3F);
    EXPECT_EQ(buffer.bytes[1], 0x42);
    EXPECT_TRUE(buffer.untouched_from(2));
    EXPECT_EQ(port_timeout(), 1000u);
    EXPECT_LT(elapsed_ms(), 50); // three frames read as they came
}

// A wanted type or first byte of 0 matches anything. The second call shows that each is a wildcard
// on its own: any type, but the data must begin with 3F.
TEST_F(FrameTest, ReceiveWithAnyTypeOrFirstByteTakesTheFirstFrame) {
    phone->send_raw(concat({frame(0x01, {0xCC, 0x31}), frame(0x05, {0x3F})}));
    uint8_t type = 0, n = 0, data[32];
    ASSERT_EQ(WComReceive(h, 0, 0, &type, &n, data), 1);
    EXPECT_EQ(type, 0x01);
    ASSERT_EQ(WComReceive(h, 0, 0x3F, &type, &n, data), 1);
    EXPECT_EQ(type, 0x05);
}

TEST_F(FrameTest, ReceiveGivesUpAfter20AttemptsOf50ms) {
    ASSERT_EQ(WComSetTimeOut(h, 1000), 1);
    uint8_t type = 0, n = 0;
    FrameBuffer buffer;
    EXPECT_EQ(WComReceive(h, 0x05, 0x3F, &type, &n, buffer.data()), 0);
    EXPECT_EQ(elapsed_ms(), 1000); // 20 silent attempts of 50 ms
    EXPECT_EQ(port_timeout(), 1000u);
    // The error comes from the last attempt's WComRead; WComReceive sets none of its own when it
    // runs out of attempts.
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComRead, err::no_header));
    EXPECT_TRUE(buffer.untouched_from(0));
}

TEST_F(FrameTest, ReceiveCountsAttemptsNotTime) {
    // A stream of unwanted frames uses up the budget one attempt per frame: the 21st frame,
    // the wanted one, is never looked at.
    ASSERT_EQ(WComSetTimeOut(h, 1000), 1);
    // Twenty unwanted frames match the budget of 1000 / 50 = 20 attempts exactly. They are read as
    // fast as they arrive, so the call gives up long before a second has passed.
    Bytes stream;
    for (int i = 0; i < 20; ++i) stream = concat({stream, frame(0x02, {0x14, 0xAA})});
    phone->send_raw(concat({stream, frame(0x05, {0x3F})}));
    uint8_t type = 0, n = 0, data[32];
    EXPECT_EQ(WComReceive(h, 0x05, 0x3F, &type, &n, data), 0);
    EXPECT_LT(elapsed_ms(), 20);
    EXPECT_EQ(port_timeout(), 1000u);
    // The wanted frame is still on the line and an ordinary read gets it.
    ASSERT_EQ(WComRead(h, &type, &n, data), 1);
    EXPECT_EQ(type, 0x05);

    // A time-out below one step still gives one attempt.
    for (uint32_t t : {0u, 30u}) {
        SCOPED_TRACE(t);
        ASSERT_EQ(WComSetTimeOut(h, t), 1);
        mark();
        EXPECT_EQ(WComReceive(h, 0x05, 0x3F, &type, &n, data), 0);
        // The single attempt waits its full 50 ms, so with a short time-out the call takes longer
        // than the port's own setting.
        EXPECT_EQ(elapsed_ms(), 50);
        EXPECT_EQ(port_timeout(), t);
    }
}

// WComReceive first asks for the port's time-out in order to restore it later. A bad handle fails
// at that step, so the error names WComGetTimeOut and no attempt is made or waited for.
TEST_F(FrameTest, ReceiveOnAHandleThatIsNotOpenFailsAtOnce) {
    uint8_t type = 0, n = 0, data[32];
    EXPECT_EQ(WComReceive(0x1234, 0x05, 0x3F, &type, &n, data), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComGetTimeOut, err::invalid_handle));
    ASSERT_EQ(WComClose(h), 1);
    EXPECT_EQ(WComReceive(h, 0x05, 0x3F, &type, &n, data), 0);
    EXPECT_EQ(elapsed_ms(), 0);
}

// ---- Unframed bytes and strings --------------------------------------------------------

TEST_F(FrameTest, PutSendStringAndGetMoveSingleBytes) {
    // These calls add no header or check byte: the wire carries just the bytes given, in the order
    // of the calls.
    const uint8_t at[] = {'A', 'T', '\r'};
    EXPECT_EQ(WComPut(h, 0x55), 1);
    EXPECT_EQ(WComSendString(h, 3, at), 1);
    EXPECT_EQ(sent(), (Bytes{0x55, 'A', 'T', '\r'}));

    phone->send_raw({0xA0});
    uint8_t byte = 0;
    EXPECT_EQ(WComGet(h, &byte), 1);
    EXPECT_EQ(byte, 0xA0);
    mark();
    EXPECT_EQ(WComGet(h, &byte), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComGet, err::read_failed));
    EXPECT_EQ(elapsed_ms(), 250);
}

TEST_F(FrameTest, GetWithTimeOutWaitsItsOwnTimeAndRestoresThePortsTimeOut) {
    uint8_t byte = 0;
    EXPECT_EQ(WComGetWithTimeOut(h, &byte, 1000), 0);
    EXPECT_EQ(elapsed_ms(), 1000);
    EXPECT_EQ(port_timeout(), 250u);
    // 700 ms is too late for the port's 250 ms but within the call's own 1000 ms. The call returns
    // when the byte arrives and does not wait out the rest.
    phone->send_raw_after(sim::from_ms(700), {0xA5});
    mark();
    EXPECT_EQ(WComGetWithTimeOut(h, &byte, 1000), 1);
    EXPECT_EQ(byte, 0xA5);
    EXPECT_EQ(elapsed_ms(), 700);
    EXPECT_EQ(port_timeout(), 250u);
    EXPECT_EQ(WComGetWithTimeOut(0x1234, &byte, 10), 0);
}

// A reply counts as complete only if a time-out passes in silence while there is still room. Size
// 20 holds 19 characters and the terminator, so a reply of 19 fills it and gives 0 although the
// text is whole. A result of 0 therefore does not mean an empty buffer.
TEST_F(FrameTest, GetStringReadsUntilTheLineGoesQuiet) {
    struct Case {
        std::string reply;
        uint8_t size;
        int32_t result;
        std::string text;
    };
    const std::string nineteen = "0123456789ABCDEFGHI";
    const Case cases[] = {
        {"OK", 20, 1, "OK"},
        {"", 20, 0, ""},
        {nineteen, 20, 0, nineteen},               // buffer full: the reply may go on
        {nineteen + "JKLMN", 20, 0, nineteen},     // the rest stays on the line
        {"OK", 1, 0, ""},                          // room for the terminator only
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply + " in " + std::to_string(c.size));
        // Needed between cases: the fourth leaves JKLMN on the line, which would otherwise head
        // the next reply.
        flush_line();
        phone->send_raw(Bytes(c.reply.begin(), c.reply.end()));
        char buffer[64];
        std::memset(buffer, canary, sizeof buffer);
        EXPECT_EQ(WComGetString(h, c.size, buffer), c.result);
        EXPECT_EQ(std::string(buffer), c.text);
        for (size_t i = c.text.size() + 1; i < sizeof buffer; ++i)
            ASSERT_EQ(static_cast<uint8_t>(buffer[i]), canary) << i;
    }
    // A quiet end leaves the read error, also on success.
    flush_line();
    phone->send_raw({'O', 'K'});
    char buffer[20];
    // The end of the reply is noticed by a WComGet that times out, and its error is not cleared.
    ASSERT_EQ(WComGetString(h, 20, buffer), 1);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComGet, err::read_failed));
}

// With size 0 there is no room even for a terminator, so the buffer must not be read as a string
// afterwards.
TEST_F(FrameTest, GetStringWithSize0WritesNothing) {
    phone->send_raw({'O', 'K'});
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(WComGetString(h, 0, buffer), 0);
    EXPECT_EQ(std::string(buffer, 4), "xxxx");
}

TEST_F(FrameTest, GetDataTakesWhatArrivesWithinOneTimeOut) {
    phone->send_raw({1, 2, 3, 4});
    uint8_t buffer[8];
    std::memset(buffer, canary, sizeof buffer);
    // A value no call here can produce, so it shows whether the count was written.
    uint32_t received = 99;
    // Fewer bytes than asked for is still a success: 4 of 6 arrive and the call returns 1 after
    // the full time-out. Callers must look at the count. Only when nothing comes is the result 0,
    // with the count set to 0.
    EXPECT_EQ(WComGetData(h, 6, buffer, &received), 1);
    EXPECT_EQ(received, 4u);
    EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(buffer[4], canary);
    EXPECT_EQ(elapsed_ms(), 250);
    EXPECT_EQ(WComGetData(h, 6, buffer, &received), 0);
    EXPECT_EQ(received, 0u);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComGet, err::read_failed));
}

TEST(FrameWordsTest, LittleEndianDecoding) {
    const uint8_t word[] = {0x34, 0x12};
    const uint8_t long_bytes[] = {0x01, 0x02, 0x03, 0x04};
    // Every byte has its top bit set, so a decoder that sign-extended a byte before combining
    // would spoil the higher bytes and fail.
    const uint8_t high[] = {0xFF, 0xFE, 0xFD, 0xFC};
    EXPECT_EQ(WGetWord(word), 0x1234);
    EXPECT_EQ(WGetLong(long_bytes), 0x04030201u);
    EXPECT_EQ(WGetWord(high), 0xFEFF);
    EXPECT_EQ(WGetLong(high), 0xFCFDFEFFu);
}

// ---- Whatever the phone sends ----------------------------------------------------------

TEST_F(FrameTest, GarbageNeverWritesPastTheFrameBufferAndEveryReadEnds) {
    // A deterministic stream of noise sprinkled with headers of every length.
    Bytes noise;
    // A fixed start value gives the same noise on each run, so a failure can be repeated. The
    // unsigned arithmetic wraps by definition.
    uint32_t x = 12345;
    for (int i = 0; i < 3000; ++i) {
        x = x * 1103515245u + 12345u;
        const auto b = static_cast<uint8_t>(x >> 16);
        // One value in eight becomes a header with a correct check byte and an even length from 0
        // to 62. For b = 0x10 the length is 32, the longest accepted; b = 0x11 gives 34, which is
        // refused. No data is added: the noise that follows serves as data.
        if (b < 0x20) {
            const auto t = static_cast<uint8_t>(x >> 8), n = static_cast<uint8_t>(b * 2);
            noise.insert(noise.end(), {t, n, static_cast<uint8_t>(t ^ n)});
        } else {
            noise.push_back(b);
        }
    }
    phone->send_raw(noise);
    int frames = 0;
    // Goes on while bytes wait on the PC side or the phone is still sending. The limit of 2000
    // calls ends the loop should reading stop making progress.
    for (int call = 0; call < 2000 && (phone->wire().pc_pending() > 0 ||
                                       phone->clock().now() < phone->wire().phone_idle_at());
         ++call) {
        uint8_t type = 0, n = 0;
        FrameBuffer buffer;
        mark();
        const int32_t result = WComRead(h, &type, &n, buffer.data());
        if (result == 1) {
            ++frames;
            EXPECT_GE(n, 1);
            EXPECT_LE(n, 32);
            EXPECT_TRUE(buffer.untouched_from(n));
        } else {
            EXPECT_TRUE(buffer.untouched_from(0));
        }
        // At most 3 + 100 + 32 bytes and the waits for them.
        EXPECT_LE(elapsed_ms(), 250 * 3 + 20);
    }
    // Without at least one good frame the checks on successful reads would have tested nothing.
    EXPECT_GT(frames, 0);
}

TEST_F(FrameTest, EndlessUnwantedFramesStillEndReceive) {
    // The phone keeps sending a frame every 10 ms, forever.
    bool chatting = true;
    // Held in a named std::function because the lambda passes itself to later() to schedule its
    // next run.
    std::function<void()> chatter = [&] {
        if (!chatting) return;
        phone->send_frame(0x02, {0x80, 0x01});
        phone->later(sim::from_ms(10), chatter);
    };
    chatter();
    uint8_t type = 0, n = 0;
    FrameBuffer buffer;
    // The port's 250 ms allow 250 / 50 = 5 attempts. A frame comes every 10 ms, so each attempt is
    // used up by an unwanted one and the call ends though the line never falls silent.
    EXPECT_EQ(WComReceive(h, 0x05, 0x3F, &type, &n, buffer.data()), 0);
    EXPECT_LE(elapsed_ms(), 250);
    EXPECT_EQ(port_timeout(), 250u);
    EXPECT_TRUE(buffer.untouched_from(0));
    chatting = false;
}

} // namespace
} // namespace qvx::testing

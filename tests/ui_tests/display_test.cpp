/*
 * Calls the library's display functions against a simulated phone and compares three things: the
 * exact frames sent, the values handed back, and what the simulated display or memory holds
 * afterwards. Most tests call mark() before a step so that the sent frames or the elapsed time
 * count from there. Wrong answers are scripted for a single command, while silence lasts for the
 * rest of a test and therefore comes near its end. Failing calls are also checked for leaving the
 * caller's output variables as they were.
 */
#include "sim/services/memory/phone_memory.h"
#include "sim/services/stores/block_stores.h"
#include "sim/services/ui_tests/display_model.h"
#include "support/library_test.h"
#include "transport/errors.h"

#include <algorithm>

namespace qvx::testing {
namespace {

class DisplayTest : public PhoneTest {
  protected:
    void SetUp() override {
        PhoneTest::SetUp();
        // The block is stored as version 1. The contrast test looks it up with at(), which needs
        // the entry to exist, and expects that version to be unchanged after its writes.
        phone->state<sim::stores::StoreModel>().eefull.put(sim::contrast_block, 1, sim::factory_contrast_block);
    }
    sim::DisplayModel &display() { return phone->state<sim::DisplayModel>(); }
    uint32_t address() { return display().buffer_address; }
    void answer(uint8_t command, Bytes data) { phone->script(0x05, command, {sim::Frame{0x05, std::move(data)}}); }
    uint32_t timeout() {
        uint32_t ms = 0;
        EXPECT_EQ(WComGetTimeOut(h, &ms), 1);
        return ms;
    }
    static Bytes counting(size_t n) {
        Bytes bytes(n);
        // Counting starts at 1 so that written bytes differ from empty memory. The value wraps, so
        // byte 255 of a longer run is 0 again.
        for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i + 1);
        return bytes;
    }
    // The memory write of bytes at address, as the poke sends it.
    static Bytes poke(uint32_t at, const Bytes &bytes) {
        // Address and length go low byte first. These seven bytes come before the contents, so a
        // poke of 25 bytes has 32 bytes of data.
        Bytes data{0x01, uint8_t(at), uint8_t(at >> 8), uint8_t(at >> 16), uint8_t(at >> 24),
                   uint8_t(bytes.size()), uint8_t(bytes.size() >> 8)};
        data.insert(data.end(), bytes.begin(), bytes.end());
        return frame(0x02, data);
    }
    static std::string frames(std::initializer_list<Bytes> list) { return frames_hex(list); }
};

TEST_F(DisplayTest, WriteClampsToTheLastLinesPokesThemAndUpdatesTheirRectangle) {
    const Bytes data = counting(130); // ten lines offered, two fit
    ASSERT_EQ(WWriteDisplay(h, 78, 10, data.data()), 1);
    const Bytes lines(data.begin(), data.begin() + 26);
    EXPECT_EQ(sent_hex(), frames({frame(0x05, {0x07}), poke(address() + 1014, Bytes(lines.begin(), lines.begin() + 25)),
                                  poke(address() + 1039, Bytes(lines.begin() + 25, lines.end())),
                                  Bytes{0x05, 0x09, 0x0C, 0x08, 0x00, 0x00, 0x4E, 0x00, 0x65, 0x00, 0x02, 0x00}}));
    // One byte more than was written is read, and its 00 shows that the write stopped at the end
    // of the buffer.
    EXPECT_EQ(phone->state<sim::PhoneMemory>().read(address() + 1014, 27), concat({lines, Bytes{0x00}}));
    // The panel shows the two lines the update covered, without the bits past pixel 100.
    Bytes shown = lines;
    shown[12] &= 0xF8;
    shown[25] &= 0xF8;
    EXPECT_EQ(Bytes(display().panel.begin() + 1014, display().panel.end()), shown);
    EXPECT_EQ(std::count(display().panel.begin(), display().panel.begin() + 1014, 0), 1014);

    mark();
    EXPECT_EQ(WWriteDisplay(h, 90, 1, data.data()), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WPokeMemory, err::nothing_to_do));
    EXPECT_EQ(sent_hex(), hex(frame(0x05, {0x07})));
}

TEST_F(DisplayTest, EveryAddressFailureSaysTheAddressIsUnknown) {
    const Bytes data = counting(13);
    enum Failure { short_answer, no_answer, not_sent };
    // The order matters: the silence and the closed connection carry over into later rounds, so
    // the scripted short answer has to come first.
    for (Failure failure : {short_answer, no_answer, not_sent}) {
        SCOPED_TRACE(failure);
        // The answer has only three address bytes after the command. It is given twice because
        // both calls below ask for the address.
        if (failure == short_answer)
            phone->script(0x05, 0x07, {sim::Frame{0x05, {0x07, 0x00, 0x20, 0x40}}, sim::Frame{0x05, {0x07, 0x00, 0x20, 0x40}}});
        if (failure == no_answer) phone->go_silent();
        if (failure == not_sent) {
            ASSERT_EQ(WComClose(h), 1);
        }
        mark();
        // The 7 is a marker: a failed call must not overwrite it.
        uint32_t at = 7;
        EXPECT_EQ(WGetDisplayBufferAddress(h, &at), 0);
        EXPECT_EQ(at, 7u);
        EXPECT_EQ(WComGetLastError(), error_word(fid::WGetDisplayBufferAddress, err::display_buffer_unknown));
        EXPECT_EQ(WWriteDisplay(h, 0, 1, data.data()), 0);
        EXPECT_EQ(WComGetLastError(), error_word(fid::WGetDisplayBufferAddress, err::display_buffer_unknown));
        // Nothing but the two address requests.
        EXPECT_LE(sent_frames().size(), 2u);
    }
    EXPECT_TRUE(display().updates.empty());
}

TEST_F(DisplayTest, WritersOfOtherGeometries) {
    struct Case {
        const char *name;
        uint16_t width, lines, stride;
        int32_t (*write)(QvxHandle, uint16_t first, uint16_t count, const uint8_t *);
        uint16_t first, count;
        uint16_t sent_first, sent_count;
    } cases[] = {
        {"generic 99 wide", 99, 80, 13,
         [](QvxHandle h, uint16_t f, uint16_t n, const uint8_t *d) { return WWriteDisplayGeneric(h, f, n, 99, d); }, 70, 20, 70, 10},
        {"any size 33 x 40 in 6-byte lines", 33, 40, 6,
         [](QvxHandle h, uint16_t f, uint16_t n, const uint8_t *d) { return WWriteDisplaywithanysize(h, f, 40, 33, n, 6, d); }, 38, 5, 38, 2},
        {"any size clamps the first line", 33, 40, 6,
         [](QvxHandle h, uint16_t f, uint16_t n, const uint8_t *d) { return WWriteDisplaywithanysize(h, f, 40, 33, n, 6, d); }, 39, 1, 39, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        display().set_geometry(c.width, c.lines);
        // The stride is set separately from the width because 33 pixels would fit in five bytes,
        // while this case uses six. The panel is then sized to match, 40 * 6 = 240 bytes.
        display().bytes_per_line = c.stride;
        display().panel.assign(size_t{c.lines} * c.stride, 0);
        const Bytes data = counting(size_t{c.count} * c.stride);
        mark();
        ASSERT_EQ(c.write(h, c.first, c.count, data.data()), 1);
        const Bytes shown(data.begin(), data.begin() + c.sent_count * c.stride);
        EXPECT_EQ(phone->state<sim::PhoneMemory>().read(address() + c.stride * c.sent_first, shown.size()), shown);
        const auto &u = display().updates.back();
        EXPECT_EQ(u.x, 0);
        EXPECT_EQ(u.y, c.sent_first);
        EXPECT_EQ(u.width, c.width);
        EXPECT_EQ(u.height, c.sent_count);
    }
}

TEST_F(DisplayTest, D27XSendsAnEmptyUpdateAHundredMillisecondsAfterTheFirst) {
    display().set_geometry(96, 25);
    // 300 bytes are exactly 25 lines of 12, although the call below offers 30 lines. The count
    // must be cut before the data is read, or the read would run past the vector.
    const Bytes data = counting(300);
    ASSERT_EQ(WWriteD27XDisplay(h, 0, 30, data.data()), 1);
    const auto frames_sent = sent_frames();
    ASSERT_GE(frames_sent.size(), 3u);
    EXPECT_EQ(hex(frames_sent[frames_sent.size() - 2]), hex(frame(0x05, {0x08, 0, 0, 0, 0, 0x60, 0, 0x19, 0})));
    EXPECT_EQ(hex(frames_sent.back()), hex(frame(0x05, {0x08, 0, 0, 0, 0, 0, 0, 0, 0})));
    // At 96 pixels a line has no padding bits, so the panel equals the data without masking.
    EXPECT_EQ(display().panel, data);
    // The pause lies between the first acknowledgement (under a millisecond after the first
    // update) and the second update (a millisecond on the line).
    ASSERT_EQ(display().updates.size(), 2u);
    const auto pause = display().updates[1].at - display().updates[0].at;
    EXPECT_GT(pause, sim::from_ms(101));
    EXPECT_LT(pause, sim::from_ms(103));

    phone->override_answer(0x05, 0x08, [](sim::Phone &p, const sim::Frame &request) {
        // Byte 5 is the low byte of the width: 0x60 in the real update and 0 in the empty one.
        // Only the second acknowledgement is held back, which shows that the call's success
        // depends on both.
        if (request.data[5] == 0) return; // the empty update goes unanswered
        p.serve_normally(request);
    });
    EXPECT_EQ(WWriteD27XDisplay(h, 0, 1, data.data()), 0);
}

TEST_F(DisplayTest, AcknowledgedRequests) {
    // The entries run in order on the same phone. Restore follows redirect, which is why
    // redirected is false after the loop.
    struct Case {
        const char *name;
        int32_t (*call)(QvxHandle);
        Bytes request;
    } cases[] = {
        {"redirect", WRedirectDisplay, {0x0D}},
        {"restore", WRestoreDisplay, {0x0E}},
        {"switch off", WSwitchOffDisplay, {0x40}},
        {"contrast", [](QvxHandle h) { return WSetDisplayContrast(h, 0x33); }, {0x10, 0x33}},
        {"active display", [](QvxHandle h) { return WSetActiveDisplay(h, 2); }, {0xA2, 0x02}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        mark();
        EXPECT_EQ(c.call(h), 1);
        EXPECT_EQ(sent_hex(), hex(frame(0x05, c.request)));
    }
    EXPECT_FALSE(display().redirected);
    EXPECT_TRUE(display().switched_off);
    EXPECT_EQ(display().contrast, 0x33);
    EXPECT_EQ(display().active_display, 2);

    phone->go_silent();
    for (const auto &c : cases) EXPECT_EQ(c.call(h), 0) << c.name;
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComRead, err::no_header));
}

TEST_F(DisplayTest, DisplayStateIsSentAndTheTraceRequestStillAnswered) {
    ASSERT_EQ(WDisplayState(h, 0x07), 1);
    // The call does not wait for a reply, so the clock is moved on to let the frame reach the
    // phone, and to show that no answer comes back.
    phone->clock().advance(sim::from_ms(10));
    EXPECT_EQ(sent_hex(), hex(frame(0x05, {0x09, 0x07})));
    EXPECT_EQ(display().states, Bytes{0x07});
    EXPECT_EQ(received_hex(), "");

    display().l1_trace = {0x12, 0x34};
    ASSERT_EQ(WGetL1Trace(h), 1);
    // The trace answer carries the same command byte, 0x09, as the display state frame. The
    // received length counts that byte, so two trace bytes give a length of 3.
    uint8_t type = 0, length = 0, data[32];
    ASSERT_EQ(WComReceive(h, 0x05, 0x09, &type, &length, data), 1);
    EXPECT_EQ(Bytes(data, data + length), (Bytes{0x09, 0x12, 0x34}));
}

TEST_F(DisplayTest, DisplayTestsWaitASecondAndPutTheTimeOutBack) {
    display().contrast = 0x5A;
    uint8_t value = 0;
    ASSERT_EQ(WReadDisplayContrastValue(h, &value), 1);
    EXPECT_EQ(sent_hex(), hex(frame(0x05, {0x8E, 0x05})));
    EXPECT_EQ(value, 0x5A);

    // The fault changes bit 8 of the value coming back, 0x12345678 to 0x12345778. The call still
    // returns 1, so a mismatch is reported through result and the caller has to compare.
    display().rw_fault = 0x00000100;
    mark();
    uint32_t result = 0;
    ASSERT_EQ(WDisplayRWTest(h, 0x12345678, &result), 1);
    EXPECT_EQ(sent_hex(), hex(frame(0x05, {0x8E, 0x04, 0x78, 0x56, 0x34, 0x12})));
    EXPECT_EQ(result, 0x12345778u);

    // A good contrast answer has exactly three bytes and a good test answer six, each with its own
    // sub-command in the second byte. Each entry breaks one of these rules.
    struct Case {
        const char *name;
        Bytes answer;
    } wrong[] = {
        {"contrast: another sub-command", {0x8E, 0x04, 0x5A}},
        {"contrast: four bytes", {0x8E, 0x05, 0x5A, 0x00}},
        {"test: five bytes", {0x8E, 0x04, 0x78, 0x56, 0x34}},
        {"test: another sub-command", {0x8E, 0x05, 0x78, 0x56, 0x34, 0x12}},
    };
    for (const auto &c : wrong) {
        SCOPED_TRACE(c.name);
        answer(0x8E, c.answer);
        value = 1;
        result = 1;
        // The first letter of the name picks the call under test; the other call's variable just
        // keeps its marker.
        const bool contrast = c.name[0] == 'c';
        EXPECT_EQ(contrast ? WReadDisplayContrastValue(h, &value) : WDisplayRWTest(h, 0x12345678, &result), 0);
        EXPECT_EQ(value, 1);
        EXPECT_EQ(result, 1u);
        EXPECT_EQ(timeout(), 250u);
    }
    // A malformed answer makes these calls return 0 without setting an error.
    EXPECT_EQ(WComGetLastError(), 0u);

    phone->go_silent();
    mark();
    EXPECT_EQ(WReadDisplayContrastValue(h, &value), 0);
    // The full second passes although the time-out reads 250 before and after, so the longer wait
    // holds only during the call and is put back even when it fails.
    EXPECT_EQ(elapsed_ms(), 1000);
    EXPECT_EQ(timeout(), 250u);
    mark();
    EXPECT_EQ(WDisplayRWTest(h, 1, &result), 0);
    EXPECT_EQ(elapsed_ms(), 1000);
    EXPECT_EQ(timeout(), 250u);
}

TEST_F(DisplayTest, TypeEventAndOwnPatternTakeOnlyWhatThePhoneSent) {
    display().type = 0x07;
    uint8_t type = 0;
    ASSERT_EQ(WGetR62DisplayType(h, &type), 1);
    EXPECT_EQ(sent_hex(), hex(frame(0x05, {0x14})));
    EXPECT_EQ(type, 0x07);
    // The answer holds only the command byte and no type, so the call fails and the 9 stays.
    answer(0x14, {0x14});
    type = 9;
    EXPECT_EQ(WGetR62DisplayType(h, &type), 0);
    EXPECT_EQ(type, 9);

    uint8_t a = 0, b = 0, c = 0, d = 0;
    // The phone sends this event unasked and WGetDisplay picks it up. All four values must be
    // there: the later event with three is refused and changes none of the outputs.
    sim::DisplayModel::event(*phone, 1, 2, 3, 4);
    ASSERT_EQ(WGetDisplay(h, &a, &b, &c, &d), 1);
    EXPECT_EQ((Bytes{a, b, c, d}), (Bytes{1, 2, 3, 4}));
    phone->reply(0x05, {0x0F, 5, 6, 7});
    EXPECT_EQ(WGetDisplay(h, &a, &b, &c, &d), 0);
    EXPECT_EQ((Bytes{a, b, c, d}), (Bytes{1, 2, 3, 4}));

    mark();
    ASSERT_EQ(WGenerateDisplayPattern(h, 5), 1);
    EXPECT_EQ(sent_hex(), hex(frame(0x05, {0x78, 0x05})));
    EXPECT_EQ(display().generated_patterns, Bytes{5});
    EXPECT_EQ(WComGetLastError(), 0u);
    // The answer must repeat the pattern number and end there. A different number and one extra
    // byte are both bad responses, whereas silence below leaves the error of the read itself.
    for (Bytes wrong : {Bytes{0x78, 0x06}, Bytes{0x78, 0x05, 0x00}}) {
        answer(0x78, wrong);
        EXPECT_EQ(WGenerateDisplayPattern(h, 5), 0);
        EXPECT_EQ(WComGetLastError(), error_word(fid::WWriteDisplayPattern, err::level1_bad_response));
    }
    phone->go_silent();
    EXPECT_EQ(WGenerateDisplayPattern(h, 5), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComRead, err::no_header));
}

TEST_F(DisplayTest, ContrastSettingGoesIntoBlock5007) {
    auto &block = phone->state<sim::stores::StoreModel>().eefull.blocks.at(sim::contrast_block);
    ASSERT_EQ(WWriteVRefForDisplayContrastToEefull(h, 0x1234), 1);
    // The reference value fills bytes 2 and 3, low byte first, and the contrast is written twice,
    // into bytes 0 and 1. Each call keeps the half it does not own, so 34 12 survives the contrast
    // write.
    EXPECT_EQ(block.bytes, (Bytes{0x40, 0x40, 0x34, 0x12}));
    ASSERT_EQ(WWriteDisplayContrastToEEFull(h, 0x55), 1);
    EXPECT_EQ(block.bytes, (Bytes{0x55, 0x55, 0x34, 0x12}));
    EXPECT_EQ(block.version, 1);

    // Erasing the entry ends the life of what block refers to, so it must not be used from here
    // on. Without the block the contrast write fails.
    phone->state<sim::stores::StoreModel>().eefull.blocks.erase(sim::contrast_block);
    EXPECT_EQ(WWriteDisplayContrastToEEFull(h, 0x55), 0);
}

} // namespace
} // namespace qvx::testing

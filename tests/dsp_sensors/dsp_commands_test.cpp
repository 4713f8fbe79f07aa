/*
 * Drives the DSP command calls against the simulated phone and checks the bytes sent, the state of
 * the DSP model and the error stored, then checks the two built-in images without a phone. Some
 * calls only send, and their bytes need settle() before sent() is read; others wait for the
 * phone's acknowledgement and need no settling. mark() separates one call's traffic and time from
 * what went before.
 */
#include "dsp_sensors/dsp_image_format.h"
#include "sim/services/dsp_sensors/dsp_model.h"
#include "support/library_test.h"
#include "transport/errors.h"

#include <type_traits>

namespace qvx::testing {
namespace {

class DspCommandTest : public PhoneTest {
  protected:
    sim::DspModel &dsp() { return phone->state<sim::DspModel>(); }
    // A send-only request is on the wire once its bytes had their line time.
    void settle() { phone->clock().advance(sim::from_ms(10)); }
};

TEST_F(DspCommandTest, CommandOfFourteenWordsFillsThirtyOneBytesFifteenSendNothing) {
    uint16_t words[15];
    // The low byte is at least 0x10 and the high byte at most 0x0E, so swapped bytes would show:
    // word 3 is 0x0313 and goes out as 13 03.
    for (uint16_t i = 0; i < 15; ++i) words[i] = static_cast<uint16_t>(0x0100 * i + 0x10 + i);
    ASSERT_EQ(WSendCommandDSP(h, 14, words), 1);
    settle();
    // Command, word count in two bytes with the low one first, then the words: 3 + 14 * 2 = 31
    // bytes.
    Bytes expected{0x30, 14, 0x00};
    for (int i = 0; i < 14; ++i) {
        expected.push_back(static_cast<uint8_t>(words[i]));
        expected.push_back(static_cast<uint8_t>(words[i] >> 8));
    }
    ASSERT_EQ(expected.size(), 31u);
    EXPECT_EQ(hex(sent()), hex(frame(0x05, expected)));

    mark();
    // Fifteen words are refused by the send-only and the acknowledged call alike, and so is a
    // missing word array with a count of one.
    EXPECT_EQ(WSendCommandDSP(h, 15, words), 0);
    EXPECT_EQ(WCommandDSP(h, 15, words), 0);
    EXPECT_EQ(WSendCommandDSP(h, 1, nullptr), 0);
    settle();
    EXPECT_TRUE(sent().empty());
}

TEST_F(DspCommandTest, FactoryModeSendsModeWordAndRefusesOtherModes) {
    ASSERT_EQ(WSetDSPFactoryMode(h, 1), 1);
    // Two words: 0x002C, then the mode.
    EXPECT_EQ(hex(sent()), hex(frame(0x05, {0x30, 0x02, 0x00, 0x2C, 0x00, 0x01, 0x00})));
    EXPECT_EQ(dsp().factory_mode, 1);

    mark();
    EXPECT_EQ(WSetDSPFactoryMode(h, 2), 0);
    // No time passes, so the refusal comes before any wait for an answer.
    EXPECT_EQ(elapsed_ms(), 0);
    settle();
    EXPECT_TRUE(sent().empty());
}

TEST_F(DspCommandTest, InitSendsTenWordsWithByteParametersWidened) {
    ASSERT_EQ(WInitDSP(h, 0x1234, 0x5678, 0x9ABC, 0xF1, 0xF2, 0xF3, 0xDEF0, 0x0102), 1);
    // Ten words: 0x0000 and 0x0002, then the eight parameters. A byte parameter takes a whole
    // word, so 0xF1 goes out as F1 00.
    EXPECT_EQ(hex(sent()), hex(frame(0x05, {0x30, 0x0A, 0x00, 0x00, 0x00, 0x02, 0x00, 0x34, 0x12,
                                            0x78, 0x56, 0xBC, 0x9A, 0xF1, 0x00, 0xF2, 0x00, 0xF3,
                                            0x00, 0xF0, 0xDE, 0x02, 0x01})));
    // Three header bytes (type, payload length and the XOR of the two) stand before the 23 payload
    // bytes, which are 3 + 10 * 2.
    EXPECT_EQ(sent().size(), 3u + 23u);
    EXPECT_EQ(dsp().init_parameters,
              (std::vector<uint16_t>{0x1234, 0x5678, 0x9ABC, 0xF1, 0xF2, 0xF3, 0xDEF0, 0x0102}));
}

TEST_F(DspCommandTest, CommandWaitsThePortTimeOutForTheAcknowledgement) {
    const uint16_t words[] = {0x0077, 0x0001};
    phone->silent = true;
    EXPECT_EQ(WCommandDSP(h, 2, words), 0);
    EXPECT_EQ(elapsed_ms(), 250);
    // Only the transport reports; the command channel stores nothing of its own.
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComRead, err::no_header));
    // Reading the time-out back ties the 250 ms above to the port's setting and shows that the
    // command left it unchanged.
    uint32_t timeout = 0;
    ASSERT_EQ(WComGetTimeOut(h, &timeout), 1);
    EXPECT_EQ(timeout, 250u);
}

TEST_F(DspCommandTest, SingleByteRequests) {
    struct Case {
        const char *name;
        int32_t (*call)(QvxHandle);
        uint8_t command;
        // Two entries share command 0x45 and differ only in this: one returns once it has sent,
        // the other waits for the echo.
        bool awaits_answer;
    } cases[] = {
        {"WDSPPrepareToBoot", WDSPPrepareToBoot, 0x22, false},
        {"WActivateTimingCommand", WActivateTimingCommand, 0x45, false},
        {"WReadDSPFirmwareVersionCommand", WReadDSPFirmwareVersionCommand, 0x53, false},
        {"WActivateTiming", WActivateTiming, 0x45, true},
        {"WRebootDSPAudioTest", WRebootDSPAudioTest, 0x97, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        mark();
        EXPECT_EQ(c.call(h), 1);
        if (!c.awaits_answer) settle();
        EXPECT_EQ(hex(sent()), hex(frame(0x05, {c.command})));
        if (c.awaits_answer) {
            // Index 3 is the first payload byte, after the three header bytes.
            EXPECT_EQ(received().at(3), c.command);
            // Well below the 250 ms time-out: the call returns on the answer instead of sitting
            // out the wait.
            EXPECT_LT(elapsed_ms(), 50);
        }
        uint8_t type = 0, n = 0, data[32];
        WComReceive(h, 0, 0, &type, &n, data); // take the answers nobody waited for
    }
    EXPECT_TRUE(dsp().timing_active);
    EXPECT_EQ(dsp().audio_test_reboots, 1);

    // With the phone silent, the waiting calls fail. The send-only call needs a handle that cannot
    // be written to before it fails.
    phone->silent = true;
    EXPECT_EQ(WActivateTiming(h), 0);
    EXPECT_EQ(WRebootDSPAudioTest(h), 0);
    EXPECT_EQ(WActivateTimingCommand(h + 2), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComWrite, err::write_failed));
}

TEST_F(DspCommandTest, FirmwareVersionDecodesAndReportsEachFailure) {
    // Two different bytes, so a swapped order would read as 0x0B0A.
    dsp().firmware_version = 0x0A0B;
    uint16_t version = 0;
    ASSERT_EQ(WReadDSPFirmwareVersion(h, &version), 1);
    EXPECT_EQ(version, 0x0A0B);
    EXPECT_EQ(hex(sent()), hex(frame(0x05, {0x53})));

    struct Case {
        const char *name;
        std::function<void(sim::Phone &)> setup;
        // Added to the open handle; 2 gives one on which the send fails.
        QvxHandle handle_offset;
        uint16_t error;
    } cases[] = {
        {"send fails", [](sim::Phone &) {}, 2, err::level1_send_failed},
        {"no answer", [](sim::Phone &p) { p.silent = true; }, 0, err::level1_bad_response},
        // A version needs two bytes after the echo; one alone is not half a version.
        {"one version byte",
         [](sim::Phone &p) { p.script(0x05, 0x53, {{0x05, {0x53, 0x0B}}}); }, 0,
         err::incomplete},
        {"echo only", [](sim::Phone &p) { p.script(0x05, 0x53, {{0x05, {0x53}}}); }, 0,
         err::incomplete},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.setup(*phone);
        // A marker value: a failed read must leave the caller's variable as it was, with not even
        // one byte changed.
        version = 0x7777;
        EXPECT_EQ(WReadDSPFirmwareVersion(h + c.handle_offset, &version), 0);
        EXPECT_EQ(version, 0x7777);
        EXPECT_EQ(WComGetLastError(), error_word(fid::WReadDSPFirmwareVersion, c.error));
        phone->silent = false;
    }
}

// The two images are in the loader's container, of their fixed lengths, and the loader's
// check refuses any one of them changed in a single byte or cut short.
TEST(DspImages, ExactLengthsValidContainersAndDamageIsCaught) {
    // Read-only data: a caller cannot repoint or resize what the service-mode entries boot.
    static_assert(std::is_const_v<decltype(DSP_Funktest_Prog)> &&
                  std::is_const_v<decltype(DSP_Funktest_Len)> &&
                  std::is_const_v<decltype(DSP_VP0_Prog)> && std::is_const_v<decltype(DSP_VP0_Len)>);
    EXPECT_EQ(DSP_Funktest_Len, 1904u);
    EXPECT_EQ(DSP_VP0_Len, 2524u);
    struct Image {
        const uint8_t *bytes;
        uint32_t length;
        uint8_t program;
    } images[] = {{DSP_Funktest_Prog, DSP_Funktest_Len, dsp_sensors::image::function_test_program},
                  {DSP_VP0_Prog, DSP_VP0_Len, dsp_sensors::image::vp0_program}};
    for (const Image &image : images) {
        SCOPED_TRACE(image.length);
        // The intact image must pass first, or the refusals below would prove nothing about the
        // damage.
        ASSERT_EQ(sim::dsp_loader::check(image.bytes, image.length), sim::dsp_loader::Verdict::ok);
        const auto header = sim::dsp_loader::read_header(image.bytes);
        EXPECT_EQ(header.program, image.program);
        EXPECT_EQ(header.image_length, image.length);

        std::vector<uint8_t> copy(image.bytes, image.bytes + image.length);
        // Offsets 5 and 8 lie in the 12-byte header, 12 is the first byte after it, 1000 and the
        // twentieth from the end lie in the body, and the last byte belongs to the closing check.
        for (size_t at : {size_t{5}, size_t{8}, size_t{12}, size_t{1000}, size_t{image.length - 20u},
                          size_t{image.length - 1u}}) {
            SCOPED_TRACE(at);
            copy[at] ^= 0x01;
            EXPECT_NE(sim::dsp_loader::check(copy.data(), copy.size()), sim::dsp_loader::Verdict::ok);
            // The same XOR restores the byte, so each offset is tried alone and the copy is whole
            // again for the checks below.
            copy[at] ^= 0x01;
        }
        EXPECT_EQ(sim::dsp_loader::check(copy.data(), copy.size() - 1),
                  sim::dsp_loader::Verdict::bad_length);
        std::vector<uint8_t> tail_missing = copy;
        // The length stays right while the last 100 bytes are zeroed, so the check value has to
        // catch it, not the length test.
        std::fill(tail_missing.end() - 100, tail_missing.end(), 0);
        EXPECT_EQ(sim::dsp_loader::check(tail_missing.data(), tail_missing.size()),
                  sim::dsp_loader::Verdict::bad_check);
    }
    // Compares 28 bytes from just after the headers, so the two images differ in content and not
    // only in their header fields.
    EXPECT_NE(std::vector<uint8_t>(DSP_Funktest_Prog + 12, DSP_Funktest_Prog + 40),
              std::vector<uint8_t>(DSP_VP0_Prog + 12, DSP_VP0_Prog + 40));
}

} // namespace
} // namespace qvx::testing

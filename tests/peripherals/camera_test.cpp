/*
 * Tests the camera calls against a simulated phone whose camera answers on frame type 0x05,
 * service 0x85. A take yields a size, and a read then fetches that many bytes in one of two ways:
 * in requested chunks of 5120 bytes, or by one request that brings a frame count followed by the
 * frames. The generic calls choose the way by their second argument. The shared buffer is filled
 * with a guard value, so a read test can tell how far was written, and timeout() shows whether the
 * port's own time-out came back after a call.
 */
#include "sim/services/peripherals/camera_model.h"
#include "support/library_test.h"
#include "transport/errors.h"

#include <cstring>
#include <vector>

namespace qvx::testing {
namespace {

class CameraTest : public PhoneTest {
  protected:
    sim::CameraModel &camera() { return phone->state<sim::CameraModel>(); }
    void answer(Bytes data) { phone->script(0x05, 0x85, {sim::Frame{0x05, std::move(data)}}); }
    uint32_t timeout() {
        uint32_t ms = 0;
        EXPECT_EQ(WComGetTimeOut(h, &ms), 1);
        return ms;
    }
    void settle() { phone->clock().advance(sim::from_ms(10)); }
    // Reads and drops what is still on the line, so that the next case starts clean.
    void discard() {
        // The loop ends with a read that finds nothing and waits out the port's time-out, so a
        // test that measures time must call mark() after it.
        uint8_t type = 0, length = 0, data[QVX_FRAME_DATA_SIZE];
        while (WComRead(h, &type, &length, data)) {
        }
    }
    // A picture of n bytes held by the phone, as after a take.
    Bytes hold_picture(size_t n) {
        Bytes picture(n);
        // In a byte, i * 7 alone repeats every 256 bytes. Adding i / 256 makes byte 256 a 1 where
        // byte 0 is 0, so a block stored at the wrong place shows.
        for (size_t i = 0; i < n; ++i) picture[i] = static_cast<uint8_t>(i * 7 + i / 256);
        camera().picture = picture;
        camera().read_offset = 0;
        return picture;
    }
    // Bytes past a buffer's size must stay as they were.
    static constexpr uint8_t guard = 0xA5;
    // The largest picture is 176 * 144 = 25344 bytes, so room is left for guard bytes behind it.
    std::vector<uint8_t> buffer = std::vector<uint8_t>(30000, guard);
    size_t chunk_requests_sent() {
        size_t n = 0;
        // The last two bytes are the chunk size, low byte first: 0x1400 = 5120.
        for (const auto &f : sent_frames()) n += f == frame(0x05, {0x85, 0x04, 0x00, 0x14});
        return n;
    }
};

TEST_F(CameraTest, QueryServicesDecodeTheirAnswers) {
    camera().self_test_result = 0x11223344;
    uint32_t result = 0;
    ASSERT_EQ(WCameraTest(h, &result), 1);
    EXPECT_EQ(sent_hex(), hex(frame(0x05, {0x85, 0x01})));
    EXPECT_EQ(result, 0x11223344u);

    mark();
    camera().information = {{0x09, 0xCAFEF00D}};
    uint32_t info = 0;
    ASSERT_EQ(WGetCameraInfo(h, 194, 0x09, &info), 1);
    EXPECT_EQ(sent_hex(), hex(frame(0x05, {0x85, 0x07, 0x09})));
    EXPECT_EQ(info, 0xCAFEF00Du);

    mark();
    camera().status = 4;
    camera().status_value = 0xBEEF;
    uint32_t status = 0;
    uint16_t value = 0;
    ASSERT_EQ(WCameraGetStatusGeneric(h, 3, &status, &value), 1);
    EXPECT_EQ(sent_hex(), hex(frame(0x05, {0x85, 0x05})));
    EXPECT_EQ(status, 4u);
    EXPECT_EQ(value, 0xBEEF);
    EXPECT_EQ(timeout(), 250u);
}

TEST_F(CameraTest, WrongAnswersLeaveTheOutputs) {
    struct Case {
        const char *name;
        Bytes answer;
        int (*call)(QvxHandle, uint32_t *);
    } cases[] = {
        {"self-test of 5 bytes", {0x85, 0x01, 0x01, 0x02, 0x03},
         [](QvxHandle h, uint32_t *out) { return int(WCameraTest(h, out)); }},
        {"self-test echoing 2", {0x85, 0x02, 0x01, 0x02, 0x03, 0x04},
         [](QvxHandle h, uint32_t *out) { return int(WCameraTest(h, out)); }},
        {"take of 7 bytes", {0x85, 0x03, 0x01, 0x02, 0x03, 0x04, 0x05},
         [](QvxHandle h, uint32_t *out) { return int(WCameraTakePicture(h, 0, out)); }},
        {"take echoing 1", {0x85, 0x01, 0x01, 0x02, 0x03, 0x04},
         [](QvxHandle h, uint32_t *out) { return int(WCameraTakePicture(h, 0, out)); }},
        {"information of 6 bytes", {0x85, 0x07, 0x01, 0x02, 0x03, 0x04},
         [](QvxHandle h, uint32_t *out) { return int(WGetCameraInfo(h, 0, 1, out)); }},
        {"status of 6 bytes", {0x85, 0x05, 0x01, 0x02, 0x03, 0x04},
         [](QvxHandle h, uint32_t *out) {
             // The status call has a second output; if that changes, -1 takes the place of the
             // result and fails the comparison with 0.
             uint16_t value = 7;
             const int r = WCameraGetStatusGeneric(h, 3, out, &value);
             return value == 7 ? r : -1;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        answer(c.answer);
        uint32_t out = 7;
        EXPECT_EQ(c.call(h, &out), 0);
        EXPECT_EQ(out, 7u);
        EXPECT_EQ(timeout(), 250u);
    }
    // Answers refused for their form leave the last error alone, unlike a missing answer, which
    // sets it to no_header.
    EXPECT_EQ(WComGetLastError(), 0u);
}

TEST_F(CameraTest, TakeWaitsUpToTenSecondsAndPutsTheTimeOutBack) {
    uint32_t size = 0;
    ASSERT_EQ(WCameraTakePicture(h, 0x01020304, &size), 1);
    EXPECT_EQ(sent_hex(), hex(frame(0x05, {0x85, 0x03, 0x04, 0x03, 0x02, 0x01})));
    EXPECT_EQ(size, 176u * 144u);
    EXPECT_EQ(camera().modes, std::vector<uint32_t>{0x01020304});
    EXPECT_GE(elapsed_ms(), 800);
    EXPECT_EQ(timeout(), 250u);

    ASSERT_EQ(WComSetTimeOut(h, 400), 1);
    // The take answers half a second after the call's own 10000 ms have run out; the port's 400 ms
    // must neither shorten that wait nor be lost.
    camera().take_time = sim::from_ms(10500);
    mark();
    size = 7;
    EXPECT_EQ(WCameraTakePicture(h, 0, &size), 0);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(elapsed_ms(), 10000);
    EXPECT_EQ(timeout(), 400u);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComRead, err::no_header));

    // The generic take returns 1 and tells the failure by the size.
    phone->clock().advance(sim::from_ms(1000));
    discard(); // the late answer
    phone->go_silent();
    mark();
    size = 7;
    EXPECT_EQ(WCameraTakePictureGeneric(h, 3, 0, &size), 1);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(elapsed_ms(), 10000);
    EXPECT_EQ(timeout(), 400u);
}

TEST_F(CameraTest, GenericTakeReportsTheSize) {
    uint32_t size = 0;
    ASSERT_EQ(WCameraTakePictureGeneric(h, 194, 2, &size), 1);
    EXPECT_EQ(size, 176u * 144u);
}

TEST_F(CameraTest, ChunkedReadAsksOnceMoreThanWholeChunks) {
    sim::use_chunked_camera(*phone);
    struct Case {
        uint32_t size;
        size_t requests;
    } cases[] = {{100, 1}, {5120, 2}, {5121, 2}, {10240, 3}, {176 * 144, 5}};
    // The requests number size / 5120 + 1 in whole numbers, so 5120 takes a second request though
    // the first covers it, and 25344 takes 4 + 1 = 5.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        const Bytes picture = hold_picture(c.size);
        std::fill(buffer.begin(), buffer.end(), guard);
        settle();
        mark();
        ASSERT_EQ(WCameraGetPicture(h, c.size, buffer.data()), 1);
        EXPECT_EQ(chunk_requests_sent(), c.requests);
        EXPECT_EQ(sent_frames().size(), c.requests);
        EXPECT_TRUE(std::equal(picture.begin(), picture.end(), buffer.begin()));
        EXPECT_EQ(buffer[c.size], guard);
        EXPECT_EQ(timeout(), 250u);
    }
}

TEST_F(CameraTest, ChunkedReadOfTheTakenPictureThroughTheGenericCall) {
    sim::use_chunked_camera(*phone);
    uint32_t size = 0;
    ASSERT_EQ(WCameraTakePictureGeneric(h, 195, 0, &size), 1);
    ASSERT_EQ(WCameraGetPictureGeneric(h, 195, size, buffer.data()), 1);
    const Bytes expected = sim::CameraModel::test_picture();
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin()));
    EXPECT_EQ(buffer[size], guard);
}

TEST_F(CameraTest, ChunkedReadFailures) {
    sim::use_chunked_camera(*phone);
    ASSERT_EQ(WComSetTimeOut(h, 300), 1);

    // Frames past the size: the picture has more than asked for, in 32-byte frames.
    hold_picture(5120);
    EXPECT_EQ(WCameraGetPicture(h, 100, buffer.data()), 0);
    // Three frames of 32 bytes fit in 100; the fourth would reach 128 and is dropped whole, so
    // writing stops before index 96.
    EXPECT_EQ(buffer[96], guard);
    EXPECT_EQ(buffer[100], guard);
    EXPECT_EQ(timeout(), 300u);

    discard();

    // Frames that stop before the size: the last read waits 1000 ms in vain.
    hold_picture(5000);
    std::fill(buffer.begin(), buffer.end(), guard);
    mark();
    EXPECT_EQ(WCameraGetPicture(h, 5001, buffer.data()), 0);
    EXPECT_EQ(buffer[5000], guard);
    EXPECT_EQ(timeout(), 300u);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComRead, err::no_header));

    // Extra bytes behind a chunk that ends exactly at the size are never stored.
    hold_picture(64);
    camera().extra_chunk_bytes = 32;
    std::fill(buffer.begin(), buffer.end(), guard);
    EXPECT_EQ(WCameraGetPicture(h, 64, buffer.data()), 1);
    EXPECT_EQ(buffer[64], guard);
    // The frame of extra bytes may still be unread and would then be taken for the start of the
    // next answer.
    discard();

    phone->go_silent();
    mark();
    EXPECT_EQ(WCameraGetPicture(h, 10, buffer.data()), 0);
    // 1000 ms is the chunked read's own wait, not the port's 300 ms.
    EXPECT_EQ(elapsed_ms(), 1000);
    EXPECT_EQ(timeout(), 300u);
    ASSERT_EQ(WComClose(h), 1);
    EXPECT_EQ(WCameraGetPicture(h, 10, buffer.data()), 0);
}

TEST_F(CameraTest, ChunkFramesOfAnySizeAndType) {
    sim::use_chunked_camera(*phone);
    camera().chunk_frame_type = 0x16;
    camera().chunk_frame_size = 7;
    // 7 does not divide 5120, as 731 * 7 = 5117, so a chunk cannot consist of full frames only.
    const Bytes picture = hold_picture(5121);
    ASSERT_EQ(WCameraGetPicture(h, 5121, buffer.data()), 1);
    EXPECT_TRUE(std::equal(picture.begin(), picture.end(), buffer.begin()));
    EXPECT_EQ(chunk_requests_sent(), 2u);
    EXPECT_EQ(split_frames(received())[0][0], 0x16);
}

TEST_F(CameraTest, CountedReadOfTheOtherGeneration) {
    uint32_t size = 0;
    ASSERT_EQ(WCameraTakePictureGeneric(h, 3, 0, &size), 1);
    mark();
    ASSERT_EQ(WCameraGetPictureGeneric(h, 3, size, buffer.data()), 1);
    EXPECT_EQ(sent_hex(), hex(frame(0x05, {0x85, 0x04})));
    const Bytes expected = sim::CameraModel::test_picture();
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin()));
    EXPECT_EQ(buffer[size], guard);
    // One count frame, then the picture at 31 bytes a frame behind the service byte, rounded up:
    // (25344 + 30) / 31 = 818 frames.
    EXPECT_EQ(split_frames(received()).size(), 1u + (size + 30) / 31);

    // The picture has been read: the phone answers a count of 0, and nothing else is read.
    mark();
    EXPECT_EQ(WCameraGetPictureGeneric(h, 3, size, buffer.data()), 1);
    EXPECT_EQ(received_hex(), hex(frame(0x05, {0x85, 0x04, 0x00, 0x00})));
}

TEST_F(CameraTest, CountedReadFailures) {
    // Bytes 2 and 3 of the first answer give the number of picture frames, low byte first. A frame
    // that would pass the size is refused whole: with size 6, 4 bytes are stored and the next 3
    // would make 7, so the call fails with 4 stored.
    struct Case {
        const char *name;
        std::vector<Bytes> answers;
        uint32_t size;
        int32_t result;
        size_t stored; // bytes of the buffer written
    } cases[] = {
        {"count without its second byte", {{0x85, 0x04, 0x02}}, 100, 0, 0},
        {"another service", {{0x85, 0x03, 0x01, 0x00}, {0x85, 0x01}}, 100, 0, 0},
        {"picture larger than size", {{0x85, 0x04, 0x02, 0x00}, {0x85, 1, 2, 3, 4}, {0x85, 5, 6, 7}}, 6, 0, 4},
        {"exactly the size", {{0x85, 0x04, 0x02, 0x00}, {0x85, 1, 2, 3, 4}, {0x85, 5, 6}}, 6, 1, 6},
        {"a frame missing", {{0x85, 0x04, 0x03, 0x00}, {0x85, 1, 2}, {0x85, 3}}, 100, 0, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        phone->override_answer(0x05, 0x85, [answers = c.answers](sim::Phone &p, const sim::Frame &) {
            for (const auto &a : answers) p.reply(0x05, a);
        });
        std::fill(buffer.begin(), buffer.end(), guard);
        EXPECT_EQ(WCameraGetPictureGeneric(h, 3, c.size, buffer.data()), c.result);
        // Picture bytes in the table count up from 1, so index i holds i + 1 once the service byte
        // of each frame has been stripped.
        for (size_t i = 0; i < c.stored; ++i) EXPECT_EQ(buffer[i], i + 1) << i;
        EXPECT_EQ(buffer[c.stored], guard);
        discard();
        phone->clear_overrides();
    }
}

TEST_F(CameraTest, FirstGenerationNeedsNoStatusOrParameterExchange) {
    mark();
    uint32_t status = 0;
    uint16_t value = 9;
    ASSERT_EQ(WCameraGetStatusGeneric(h, 195, &status, &value), 1);
    // For 195 the status is given without asking the phone: it is 3, and value stays at its preset
    // 9.
    EXPECT_EQ(status, 3u);
    EXPECT_EQ(value, 9);
    ASSERT_EQ(WCameraSetParametersGeneric(h, 194, 1, 2, 3, 4, 5), 1);
    settle();
    EXPECT_EQ(sent_hex(), "");

    // Each parameter is cut to its low byte: 0x1FF goes out as FF, 0x10003 as 03 and 0xFFFFFF05 as
    // 05.
    ASSERT_EQ(WCameraSetParametersGeneric(h, 3, 0x1FF, 2, 0x10003, 4, 0xFFFFFF05), 1);
    EXPECT_EQ(sent_hex(), hex(frame(0x05, {0x85, 0x06, 0xFF, 0x02, 0x03, 0x04, 0x05})));
    ASSERT_EQ(camera().parameters.size(), 1u);
    EXPECT_EQ(camera().parameters[0][4], 0x05);
    phone->go_silent();
    EXPECT_EQ(WCameraSetParametersGeneric(h, 3, 0, 0, 0, 0, 0), 0);
}

} // namespace
} // namespace qvx::testing

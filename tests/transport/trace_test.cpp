// The communication trace: start and stop, the line of each frame and byte sequence, and
// credentials kept out of the file.
#include "support/library_test.h"
#include "transport/errors.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qvx::testing {
namespace {

namespace fs = std::filesystem;

// The trace with every time stamp written as "T:t", for tests about the rest of the line.
std::string without_stamps(const std::string &trace) {
    std::string out;
    for (size_t i = 0; i < trace.size(); ++i) {
        out += trace[i];
        if (trace.compare(i, 2, "T:") == 0) {
            out += ":t";
            for (i += 2; i < trace.size() && (std::isdigit(static_cast<unsigned char>(trace[i])) || trace[i] == '-'); ++i) {
            }
            --i;
        }
    }
    return out;
}

std::string read_file(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class TraceTest : public PhoneTest {
  protected:
    void SetUp() override {
        PhoneTest::SetUp();
        dir = fs::temp_directory_path() /
              ("qvx-trace-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        file = dir / "trace.txt";
    }
    void TearDown() override {
        PhoneTest::TearDown();
        fs::remove_all(dir);
    }
    void start() { ASSERT_EQ(WComStartDebugging(h, file.string().c_str()), 1); }
    // The file once the trace is stopped. Windows shares no attached trace file, so every
    // test reads it after the stop, on each platform alike.
    std::string stopped_trace() {
        EXPECT_EQ(WComStopDebugging(h), 1);
        return read_file(file);
    }
    void ping() {
        const uint8_t command = 0x14;
        ASSERT_EQ(WComWrite(h, 0x02, 1, &command), 1);
        uint8_t type = 0, n = 0, data[32];
        ASSERT_EQ(WComReceive(h, 0x02, 0x14, &type, &n, data), 1);
    }

    fs::path dir, file;
};

TEST_F(TraceTest, SentFrameAndRawBytesMakeOneLineEach) {
    phone->go_silent(); // only what the PC does matters here
    phone->clock().advance(sim::from_ms(7)); // stamps count from the start of the trace
    start();
    const uint8_t data[] = {0x3F};
    ASSERT_EQ(WComWrite(h, 0x05, 1, data), 1);
    phone->clock().advance(sim::from_ms(1043));
    ASSERT_EQ(WComPut(h, 0x55), 1);
    const uint8_t at[] = {'A', 'T', '\r'};
    ASSERT_EQ(WComSendString(h, 3, at), 1);
    phone->send_raw({0xA0});
    uint8_t byte = 0;
    ASSERT_EQ(WComGet(h, &byte), 1);
    EXPECT_EQ(stopped_trace(), "1: T:0 S:05 L:01 C:04 D:3F\r\n"
                       "1: T:1043 D:55\r\n"
                       "1: T:1043 D:41,54,0D\r\n"
                       "2: T:1043 D:A0\r\n");
}

TEST_F(TraceTest, ReceivedFramesAndReadFailuresAreTraced) {
    struct Case {
        const char *name;
        Bytes stream;
        std::string lines;
    };
    const Case cases[] = {
        {"a frame", {0x05, 0x02, 0x07, 0x3F, 0x01}, "2: T:0 S:05 L:02 C:07 D:3F,01\r\n"},
        // The raw bytes continue the header's line.
        {"data cut short", {0x05, 0x04, 0x01, 0x11, 0x22},
         "2: T:0 S:05 L:04 C:01 D:2: T:250 D:11,22\r\n"},
        {"no data at all", {0x05, 0x04, 0x01}, "2: T:0 S:05 L:04 C:01 D:2: T:250 D:\r\n"},
        {"resynchronised", {0x00, 0x05, 0x01, 0x04, 0x3F},
         "2: T:0 D:00\r\n2: T:0 S:05 L:01 C:04 D:3F\r\n"},
        {"bad header, then silence", {0x05, 0x01, 0x05}, "2: T:0 D:05\r\n2: T:250 D:01,05\r\n"},
        {"half a header", {0x05, 0x01}, "2: T:500 D:05,01\r\n"},
        {"silence", {}, ""},
        {"length 0 (not traced)", {0x05, 0x00, 0x05}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        phone->clock().advance(sim::from_ms(1000));
        phone->wire().pc_purge();
        start();
        phone->send_raw(c.stream);
        uint8_t type = 0, n = 0, data[32];
        WComRead(h, &type, &n, data);
        ASSERT_EQ(WComSopDebugging(h), 1);
        EXPECT_EQ(read_file(file), c.lines);
    }
}

TEST_F(TraceTest, FramesWithoutDataAndLongSequencesKeepTheirShape) {
    start();
    ASSERT_EQ(WComWrite(h, 0x0B, 0, nullptr), 1);
    ASSERT_EQ(WComSendString(h, 0, nullptr), 1);
    uint8_t many[255];
    std::string expected = "1: T:t S:0B L:00 C:0B D:\r\n1: T:t D:\r\n1: T:t D:";
    for (int i = 0; i < 255; ++i) {
        many[i] = static_cast<uint8_t>(i);
        char text[4];
        std::snprintf(text, sizeof text, i < 254 ? "%.2X," : "%.2X", i);
        expected += text;
    }
    expected += "\r\n";
    ASSERT_EQ(WComSendString(h, 255, many), 1);
    EXPECT_EQ(without_stamps(stopped_trace()), expected);
}

TEST_F(TraceTest, CredentialsTheLibrarySendsAreMasked) {
    // The phone's services for these types do not matter here; keep them quiet.
    phone->override_answer(0x0B, std::nullopt, [](sim::Phone &, const sim::Frame &) {});
    phone->override_answer(0x0E, std::nullopt, [](sim::Phone &, const sim::Frame &) {});
    start();
    const char *secret = "S3cr#t";
    ASSERT_EQ(WComWrite(h, 0x0B, 6, reinterpret_cast<const uint8_t *>(secret)), 1);
    uint8_t pin_request[19] = {0x0C, 0x11};
    uint8_t check = 0;
    for (int i = 0; i < 16; ++i) {
        pin_request[2 + i] = static_cast<uint8_t>('1' + i % 9);
        check = static_cast<uint8_t>(check ^ pin_request[2 + i]);
    }
    pin_request[18] = check;
    ASSERT_EQ(WComWrite(h, 0x0E, 19, pin_request), 1);
    const uint8_t no_pin[] = {0x0C, 0x00};
    ASSERT_EQ(WComWrite(h, 0x0E, 2, no_pin), 1);
    // What the phone sends is traced as it is, even on the same types.
    phone->send_raw(frame(0x0B, {0x53, 0x33}));
    uint8_t type = 0, n = 0, data[32];
    ASSERT_EQ(WComRead(h, &type, &n, data), 1);

    std::string pin_line = "1: T:t S:0E L:13 C:1D D:0C,11";
    for (int i = 0; i < 17; ++i) pin_line += ",**";
    const std::string text = stopped_trace();
    EXPECT_EQ(without_stamps(text),
              "1: T:t S:0B L:06 C:0D D:**,**,**,**,**,**\r\n" + pin_line + "\r\n" +
                  "1: T:t S:0E L:02 C:0C D:0C,00\r\n"
                  "2: T:t S:0B L:02 C:09 D:53,33\r\n");
    EXPECT_EQ(text.find("S3cr"), std::string::npos);
    // The wire itself carries the secret, of course.
    EXPECT_EQ(sent_frames()[0], frame(0x0B, {'S', '3', 'c', 'r', '#', 't'}));
}

TEST_F(TraceTest, WithoutATraceNothingIsWrittenAndGetDataIsNeverTraced) {
    ping();
    EXPECT_FALSE(fs::exists(file));
    start();
    phone->send_raw({1, 2, 3});
    uint8_t buffer[8];
    uint32_t received = 0;
    ASSERT_EQ(WComGetData(h, 8, buffer, &received), 1);
    EXPECT_EQ(received, 3u);
    EXPECT_EQ(stopped_trace(), "");
}

TEST_F(TraceTest, SecondStartIsRefusedAndTheFirstFileKept) {
    start();
    const fs::path other = dir / "other.txt";
    EXPECT_EQ(WComStartDebugging(h, other.string().c_str()), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComOpen, err::device_in_use));
    EXPECT_FALSE(fs::exists(other));
    ASSERT_EQ(WComPut(h, 0x55), 1);
    EXPECT_EQ(stopped_trace(), "1: T:0 D:55\r\n");
}

// Each call's line is in the file at once, so that a trace is whole up to the last call even
// when the application dies without stopping it. On Windows no other program may open the
// file while it is attached.
TEST_F(TraceTest, EachLineIsInTheFileAtOnce) {
    start();
    ASSERT_EQ(WComPut(h, 0x55), 1);
#if defined(_WIN32)
    std::FILE *other = std::fopen(file.string().c_str(), "rb");
    EXPECT_EQ(other, nullptr);
    if (other) std::fclose(other);
#else
    EXPECT_EQ(read_file(file), "1: T:0 D:55\r\n");
#endif
    EXPECT_EQ(stopped_trace(), "1: T:0 D:55\r\n");
}

TEST_F(TraceTest, AFileThatCannotBeCreatedLeavesThePortUsable) {
    const fs::path nowhere = dir / "missing" / "trace.txt";
    EXPECT_EQ(WComStartDebugging(h, nowhere.string().c_str()), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComOpen, err::open_failed));
    uint32_t ms = 0;
    EXPECT_EQ(WComGetTimeOut(h, &ms), 1);
    EXPECT_EQ(ms, 250u);
    ping();
    // No trace is attached: stopping fails, a new start works.
    EXPECT_EQ(WComSopDebugging(h), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComClose, err::close_failed));
    start();
}

TEST_F(TraceTest, StartAndStopOnUnknownHandlesAndStoppedTraces) {
    EXPECT_EQ(WComStartDebugging(0x1234, file.string().c_str()), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComClose, err::invalid_handle));
    EXPECT_EQ(WComSopDebugging(0x1234), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComClose, err::invalid_handle));
    EXPECT_EQ(WComStopDebugging(h), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComClose, err::close_failed));

    start();
    ASSERT_EQ(WComPut(h, 0x01), 1);
    EXPECT_EQ(WComStopDebugging(h), 1);
    ASSERT_EQ(WComPut(h, 0x02), 1);
    EXPECT_EQ(read_file(file), "1: T:0 D:01\r\n");
    // Closing the port closes its trace too.
    start();
    ASSERT_EQ(WComPut(h, 0x03), 1);
    ASSERT_EQ(WComClose(h), 1);
    EXPECT_EQ(read_file(file), "1: T:0 D:03\r\n");
}

// A short session compared with the file kept beside the tests, byte for byte.
TEST_F(TraceTest, ShortSessionMatchesTheGoldenFile) {
    phone->override_answer(0x0B, std::nullopt, [](sim::Phone &p, const sim::Frame &) {
        p.reply(0x0B, {0x01});
    });
    phone->clock().advance(sim::from_ms(3));
    start();
    ping();
    const char *secret = "Service";
    ASSERT_EQ(WComWrite(h, 0x0B, 7, reinterpret_cast<const uint8_t *>(secret)), 1);
    uint8_t type = 0, n = 0, data[32];
    ASSERT_EQ(WComReceive(h, 0x0B, 0, &type, &n, data), 1);
    ASSERT_EQ(WComPut(h, 0x55), 1);
    phone->send_raw_after(sim::from_ms(20), {0xA0});
    uint8_t byte = 0;
    ASSERT_EQ(WComGet(h, &byte), 1);
    const uint8_t at[] = {'A', 'T', '\r'};
    ASSERT_EQ(WComSendString(h, 3, at), 1);
    phone->send_raw({'O', 'K'});
    char text[8];
    ASSERT_EQ(WComGetString(h, sizeof text, text), 1);
    phone->send_raw({0x00, 0x05, 0x01, 0x04, 0x3F});
    ASSERT_EQ(WComRead(h, &type, &n, data), 1);
    phone->send_raw({0x05, 0x04, 0x01, 0x11, 0x22});
    ASSERT_EQ(WComRead(h, &type, &n, data), 0);
    ASSERT_EQ(WComWrite(h, 0x0B, 0, nullptr), 1);
    ASSERT_EQ(WComReceive(h, 0x05, 0x3F, &type, &n, data), 0);
    ASSERT_EQ(WComStopDebugging(h), 1);
    EXPECT_EQ(read_file(file), read_file(fs::path(QVX_TEST_DATA_DIR) / "transport" / "short_session.trace"));
}

} // namespace
} // namespace qvx::testing

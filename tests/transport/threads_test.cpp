// Ports on threads: one thread per port works, two threads on one port get whole calls in
// turn, and a trace started and stopped on one port leaves another port's work alone. The
// ports are "sim:fast" phones, each on a virtual clock of its own. The tsan preset runs these
// under ThreadSanitizer.
#include "support/library_test.h"
#include "transport/errors.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace qvx::testing {
namespace {

namespace fs = std::filesystem;

class ThreadsTest : public LibraryTest {
  protected:
    void SetUp() override {
        LibraryTest::SetUp();
        dir = fs::temp_directory_path() / ("qvx-threads-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string settings = (dir / "settings.reg").string();
        std::ofstream out(settings, std::ios::binary);
        out << "Windows Registry Editor Version 5.00\n\n[QVX_Library\\Ports]\n";
        for (int port = 1; port <= 10; ++port) out << "\"COM" << port << "\"=\"sim:fast\"\n";
        out.close();
        ::setenv("QVX_SETTINGS", settings.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("QVX_SETTINGS");
        LibraryTest::TearDown();
        fs::remove_all(dir);
    }

    // Writes blocks first_id... to the port's EELITE store and reads each back: the number
    // of blocks that came back as written.
    static int round_trips(QvxHandle h, uint16_t first_id, int count) {
        int good = 0;
        for (int i = 0; i < count; ++i) {
            const auto id = static_cast<uint16_t>(first_id + i);
            uint8_t data[45], back[45] = {};
            for (size_t k = 0; k < sizeof data; ++k) data[k] = static_cast<uint8_t>(id * 7 + k);
            uint16_t size = 0;
            uint8_t version = 0;
            if (WWriteEeliteBlock(h, id, sizeof data, 3, data) == 1 &&
                WReadEeliteBlock(h, id, &size, &version, back) == 1 && size == sizeof data &&
                version == 3 && std::equal(data, data + sizeof data, back))
                ++good;
        }
        return good;
    }

    fs::path dir;
};

TEST_F(ThreadsTest, TenPortsOnTenThreads) {
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int port = 0; port < 10; ++port)
        threads.emplace_back([port, &good] {
            const QvxHandle h = WComOpen(port, 115200);
            if (h == QVX_INVALID_HANDLE) return;
            good += round_trips(h, static_cast<uint16_t>(100 * port), 20);
            if (WComClose(h) != 1) good -= 1000;
        });
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(good, 200);
}

TEST_F(ThreadsTest, TwoThreadsOnOnePortGetWholeCallsInTurn) {
    const QvxHandle h = WComOpen(0, 115200);
    ASSERT_NE(h, QVX_INVALID_HANDLE);
    int good[2] = {0, 0};
    std::thread first([&] { good[0] = round_trips(h, 10, 30); });
    std::thread second([&] { good[1] = round_trips(h, 500, 30); });
    first.join();
    second.join();
    EXPECT_EQ(good[0], 30);
    EXPECT_EQ(good[1], 30);
    // No half of a frame was left on the line for the next call.
    EXPECT_EQ(round_trips(h, 900, 1), 1);
}

TEST_F(ThreadsTest, ATraceStartedAndStoppedOnOnePortLeavesTheOtherAlone) {
    const QvxHandle traced = WComOpen(0, 115200), busy = WComOpen(1, 115200);
    ASSERT_NE(traced, QVX_INVALID_HANDLE);
    ASSERT_NE(busy, QVX_INVALID_HANDLE);
    const std::string trace = (dir / "trace.txt").string();
    int traces = 0, good = 0;
    std::thread tracing([&] {
        for (int i = 0; i < 20; ++i) {
            traces += WComStartDebugging(traced, trace.c_str());
            round_trips(traced, static_cast<uint16_t>(i), 1);
            WComStopDebugging(traced);
        }
    });
    std::thread working([&] { good = round_trips(busy, 200, 30); });
    tracing.join();
    working.join();
    EXPECT_EQ(traces, 20);
    EXPECT_EQ(good, 30);
}

} // namespace
} // namespace qvx::testing

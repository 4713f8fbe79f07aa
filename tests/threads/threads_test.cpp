// Ports on threads: one thread per port works, two threads on one port get whole calls in
// turn, and a trace started and stopped on one port leaves another port's work alone. The
// ports are "sim:fast" phones, each on a virtual clock of its own. The tsan preset runs these
// under ThreadSanitizer.
#include "sim/services/links/irda_model.h"
#include "sim/services/stores/block_stores.h"
#include "support/library_test.h"
#include "transport/errors.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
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
        // Several builds may run these at once on one machine: the folder is this run's own.
        dir = fs::temp_directory_path() /
              ("qvx-threads-" + std::to_string(std::random_device{}()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        write_settings("");
        ::setenv("QVX_SETTINGS", (dir / "settings.reg").string().c_str(), 1);
    }
    // COM1 to COM10 are "sim:fast" phones; `library_values` are lines for [QVX_Library].
    void write_settings(const std::string &library_values) {
        std::ofstream out(dir / "settings.reg", std::ios::binary);
        out << "Windows Registry Editor Version 5.00\n\n[QVX_Library]\n" << library_values
            << "\n[QVX_Library\\Ports]\n";
        for (int port = 1; port <= 10; ++port) out << "\"COM" << port << "\"=\"sim:fast\"\n";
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

// Two stations store their line speeds at once while a third reads: every read sees one
// whole record, never one station's port beside the other's speed or card.
TEST_F(ThreadsTest, StoredLineSpeedsAreWholeRecords) {
    struct Record {
        int32_t port;
        uint32_t speed, card;
    };
    const Record records[2] = {{1, 115200, 1}, {4, 460800, 2}};
    for (const Record &r : records) ASSERT_EQ(WComWriteRegistryEx(r.port, r.speed, r.card), 1);
    std::atomic<bool> writing{true};
    std::atomic<int> stored{0};
    std::vector<std::thread> writers;
    for (const Record &r : records)
        writers.emplace_back([r, &stored] {
            for (int i = 0; i < 40; ++i) stored += WComWriteRegistryEx(r.port, r.speed, r.card);
        });
    int reads = 0, torn = 0;
    std::thread reader([&] {
        while (writing) {
            Record got{};
            if (WComReadRegistryEx(&got.port, &got.speed, &got.card) != 1) {
                ++torn;
                continue;
            }
            ++reads;
            const auto same = [&got](const Record &r) {
                return got.port == r.port && got.speed == r.speed && got.card == r.card;
            };
            if (!same(records[0]) && !same(records[1])) ++torn;
        }
    });
    for (std::thread &t : writers) t.join();
    writing = false;
    reader.join();
    EXPECT_EQ(stored, 80);
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    Record last{};
    ASSERT_EQ(WComReadRegistryEx(&last.port, &last.speed, &last.card), 1);
    EXPECT_TRUE((last.port == 1 && last.speed == 115200 && last.card == 1) ||
                (last.port == 4 && last.speed == 460800 && last.card == 2));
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

// The readings of the last-error word and the store-error number: the process's by default,
// each thread's own with "ErrorWordPerThread"=dword:1, as the setting was at the first call.
TEST_F(ThreadsTest, ErrorReadingsAreTheProcessesOrEachThreadsAsTheSettingSays) {
    const uint32_t worker_word = error_word(fid::WComClose, err::invalid_handle);
    const uint32_t main_word = error_word(fid::WComSetTimeOut, err::invalid_handle);
    struct Case {
        const char *value;
        bool per_thread;
    };
    for (const Case c : {Case{"", false}, Case{"\"ErrorWordPerThread\"=dword:00000001\n", true},
                         Case{"\"ErrorWordPerThread\"=dword:00000000\n", false}}) {
        SCOPED_TRACE(c.value);
        reset_library_state();
        write_settings(c.value);
        const QvxHandle h = WComOpen(0, 115200);
        ASSERT_NE(h, QVX_INVALID_HANDLE);
        uint32_t worker_read[2] = {};
        std::thread worker([&] {
            uint16_t size = 0;
            uint8_t version = 0, data[8];
            WReadEeliteBlock(h, 999, &size, &version, data); // no such block: store-error 2
            WComClose(0x1234);
            worker_read[0] = WComGetLastError();
            worker_read[1] = GiveLastEeError();
        });
        worker.join();
        // The thread that failed reads its failure either way.
        EXPECT_EQ(worker_read[0], worker_word);
        EXPECT_EQ(worker_read[1], 2u);
        EXPECT_EQ(WComGetLastError(), c.per_thread ? 0 : worker_word);
        EXPECT_EQ(GiveLastEeError(), c.per_thread ? 0u : 2u);
        uint32_t ms = 0;
        EXPECT_EQ(WComSetTimeOut(0x1234, 10), 0);
        EXPECT_EQ(WComGetLastError(), main_word);
        EXPECT_EQ(WComGetTimeOut(h, &ms), 1); // a success leaves the word as it was
        EXPECT_EQ(WComGetLastError(), main_word);
        EXPECT_EQ(WComClose(h), 1);
    }
    // The setting is read at the process's first call; a later change waits for the next load.
    reset_library_state();
    write_settings("");
    EXPECT_EQ(WComGetLastError(), 0u);
    write_settings("\"ErrorWordPerThread\"=dword:00000001\n");
    std::thread([] { WComClose(0x1234); }).join();
    EXPECT_EQ(WComGetLastError(), worker_word);
}

// Phones plugged in by the test, each on a virtual clock of its own, so that a test can set
// up their stores and adapters.
class PluggedPhonesTest : public LibraryTest {
  protected:
    std::shared_ptr<sim::Phone> plug(const std::string &port_name) {
        clocks.push_back(std::make_unique<sim::Scheduler>(sim::Scheduler::Mode::virtual_time));
        auto phone = std::make_shared<sim::Phone>(*clocks.back());
        phone->listen(115200);
        sim::plug(port_name, phone);
        return phone;
    }
    void TearDown() override {
        LibraryTest::TearDown(); // unplugs the phones before their clocks go
    }

    std::vector<std::unique_ptr<sim::Scheduler>> clocks;
};

// The phone and its IrDA adapter, with the pair given in either order on two threads: each
// call holds both ports in slot order, so neither waits for the other for good (and
// ThreadSanitizer sees no order of locks that could).
TEST_F(PluggedPhonesTest, TwoPortCallsTakeTheirPortsInSlotOrder) {
    auto phone = plug("COM1");
    sim::plug_line("COM2", [phone] { return sim::adapter_line(phone); });
    const QvxHandle h = WComOpen(0, 115200), a = WComOpen(1, 9600);
    ASSERT_NE(h, QVX_INVALID_HANDLE);
    ASSERT_NE(a, QVX_INVALID_HANDLE);
    ASSERT_EQ(WInitIrDA(a), 1);
    int echoed = 0;
    std::thread forward([&] {
        for (int i = 0; i < 10; ++i) echoed += WTestIrDA_Z9(h, a);
    });
    std::thread reversed([&] {
        for (int i = 0; i < 10; ++i) WTestIrDA_Z9(a, h); // the adapter has no loop to start
    });
    forward.join();
    reversed.join();
    EXPECT_GT(echoed, 0);
    // Both ports are free again and the pair still works.
    phone->clock().advance(sim::from_ms(500));
    EXPECT_EQ(WTestIrDA_Z9(h, a), 1);
}

// A backup decides by the store-error number whether a block it could not read was missing
// (code 2: no loss) or lost; another port failing with another code at the same time must
// not change that decision.
TEST_F(PluggedPhonesTest, ABackupDecidesByItsOwnStoreErrorNumber) {
    auto sparse = plug("COM1"), refusing = plug("COM2");
    // Blocks 0 and 300 only: every identifier between reads back as missing.
    auto &store = sparse->state<sim::stores::StoreModel>().eelite;
    store.put(0, 1, Bytes(8, 0x11));
    store.put(300, 1, Bytes(8, 0x22));
    // Every read on the other phone fails with "not initialised" (code 1).
    refusing->state<sim::stores::StoreModel>().eelite.initialised = false;
    const QvxHandle h = WComOpen(0, 115200), other = WComOpen(1, 115200);
    ASSERT_NE(h, QVX_INVALID_HANDLE);
    ASSERT_NE(other, QVX_INVALID_HANDLE);

    std::atomic<bool> backing_up{true};
    std::thread failing([&] {
        uint16_t size = 0;
        uint8_t version = 0, data[16];
        while (backing_up) WReadEeliteBlock(other, 7, &size, &version, data);
    });
    int whole = 0;
    const int backups = 40;
    for (int i = 0; i < backups; ++i) {
        std::FILE *file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        whole += WComWriteUsedBlocksFromEeliteToFile(h, file, nullptr);
        std::fclose(file);
    }
    backing_up = false;
    failing.join();
    EXPECT_EQ(whole, backups);
}

} // namespace
} // namespace qvx::testing

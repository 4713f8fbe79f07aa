// The C boundary: an allocation of the library that fails anywhere inside an exported call ends
// that call with its failure value and (QVX_Library, 59), never the
// process; and the same call works once memory is back.
#include "stores/block_file_text.h"
#include "stores/block_service_support.h"
#include "support/failing_new.h"
#include "transport/errors.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace qvx::testing {
namespace {

namespace fs = std::filesystem;

struct GuardedCall {
    const char *name;
    std::function<void()> setup; // runs unarmed, on a fresh phone at COM1
    std::function<int64_t()> call;
    int64_t failure;
    // What must work after a failure; the call itself unless given.
    std::function<int64_t()> again = nullptr;
};

class BoundaryTest : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        dir = fs::temp_directory_path() / ("qvx-boundary-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        settings = (dir / "settings.reg").string();
        std::ofstream(settings, std::ios::binary)
            << "Windows Registry Editor Version 5.00\n\n[QVX_Library\\Ports]\n\"COM2\"=\"sim:fast\"\n";
        ::setenv("QVX_SETTINGS", settings.c_str(), 1);
    }
    void TearDown() override {
        if (file) std::fclose(file);
        ::unsetenv("QVX_SETTINGS");
        StoreTest::TearDown();
        fs::remove_all(dir);
    }
    // A fresh library with a fresh phone at COM1, as the fixture starts.
    void fresh() {
        if (file) std::fclose(file);
        file = nullptr;
        StoreTest::TearDown();
        StoreTest::SetUp();
    }
    std::FILE *block_file() {
        if (!file) file = file_with("BLOCK_NUMBER = 7\nBLOCK_SIZE = 3\nBLOCK_VERSION = 1\n"
                                    "DATA_BYTES = 01 02 03\nBLOCK_NUMBER = 9\nBLOCK_SIZE = 40\n"
                                    "BLOCK_VERSION = 2\nDATA_BYTES = 0A 0B\n");
        std::rewind(file);
        return file;
    }
    std::FILE *empty_file() {
        if (!file) file = temporary_file();
        std::rewind(file);
        return file;
    }

    fs::path dir;
    std::string settings;
    std::FILE *file = nullptr;
    uint8_t data[64] = {1, 2, 3, 4, 5};
};

TEST_F(BoundaryTest, EveryCallFailsCleanlyWhereverAnAllocationFails) {
    const auto nothing = [] {};
    const auto ees_ready = [this] { ASSERT_EQ(WEesInit(h), 1); };
    const auto ees_with_block = [this] {
        ASSERT_EQ(WEesInit(h), 1);
        ASSERT_EQ(WEesWriteBlock(h, 3, 20, data), 1);
    };
    const auto eelite_with_blocks = [this] {
        ASSERT_EQ(WWriteEeliteBlock(h, 7, 30, 1, data), 1);
        ASSERT_EQ(WWriteEeliteBlock(h, 8, 3, 2, data), 1);
        empty_file();
    };
    // Files are made in the setups: the calls themselves allocate nothing of the test's.
    const GuardedCall calls[] = {
        {"WComOpen through the settings file", nothing,
         [] { return int64_t{WComOpen(1, 115200)}; }, int64_t{QVX_INVALID_HANDLE}},
        {"WEesInit", nothing, [this] { return int64_t{WEesInit(h)}; }, 0},
        // A write cut short closes the store, as a failed write does; opened again, it works.
        {"WEesWriteBlock", ees_ready, [this] { return int64_t{WEesWriteBlock(h, 3, 20, data)}; }, 0,
         [this] { return int64_t{WEesInit(h) && WEesWriteBlock(h, 3, 20, data)}; }},
        {"WEesReadBlock", ees_with_block,
         [this] {
             uint16_t length = 64;
             uint8_t out[64];
             return int64_t{WEesReadBlock(h, 3, &length, out)};
         },
         0},
        {"WWriteEeliteBlock", nothing,
         [this] { return int64_t{WWriteEeliteBlock(h, 7, 30, 1, data)}; }, 0},
        {"WReadEeliteBlock", eelite_with_blocks,
         [this] {
             uint16_t size = 0;
             uint8_t version = 0, out[64];
             return int64_t{WReadEeliteBlock(h, 7, &size, &version, out)};
         },
         0},
        {"WComWriteFromFileToEelite", [this] { block_file(); },
         [this] { return int64_t{WComWriteFromFileToEelite(h, block_file(), nullptr)}; }, 0},
        {"WComWriteUsedBlocksFromEeliteToFile", eelite_with_blocks,
         [this] { return int64_t{WComWriteUsedBlocksFromEeliteToFile(h, empty_file(), nullptr)}; },
         0},
    };
    bool guard_seen = false;
    for (const GuardedCall &c : calls) {
        SCOPED_TRACE(c.name);
        long n = 1;
        for (;; ++n) {
            fresh();
            c.setup();
            allocations::fail_nth(n);
            const int64_t result = c.call();
            if (!allocations::disarm()) {
                // Past the call's last allocation: it simply works.
                EXPECT_NE(result, c.failure);
                break;
            }
            // A failed allocation the call can do without (a sort that falls back to working
            // in place) leaves it a success; any other ends it with its failure value.
            if (result != c.failure) continue;
            if (WComGetLastError() == error_word(fid::library, err::memory_allocation_failed))
                guard_seen = true;
            // Nothing was left half-done that stops the next attempt.
            ASSERT_NE(c.again ? c.again() : c.call(), c.failure) << "again after allocation " << n;
        }
        // Each call on the table allocates, so the table says something about it.
        EXPECT_GT(n, 1);
    }
    EXPECT_TRUE(guard_seen);
}

} // namespace
} // namespace qvx::testing

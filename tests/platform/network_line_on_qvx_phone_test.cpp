// The network line against qvx-phone --rfc2217 in another process: natively, and in the
// Windows build under wine, where the library's Winsock client talks to the Linux qvx-phone on
// the loopback as a station's does to a device server. tests/support/run_beside_qvx_phone.sh
// starts the phone (switched off) and names its URL in $QVX_TEST_RFC2217; without it the tests skip.
#include "support/library_test.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace qvx::testing {
namespace {

namespace fs = std::filesystem;

class NetworkLineOnQvxPhone : public LibraryTest {
  protected:
    void SetUp() override {
        LibraryTest::SetUp();
        const char *url = std::getenv("QVX_TEST_RFC2217");
        if (!url) GTEST_SKIP() << "needs qvx-phone beside it (ctest -R network_line_on_qvx_phone)";
        settings_ = (fs::temp_directory_path() / ("qvx-network-phone-" + std::to_string(::getpid()) + ".reg")).string();
        std::ofstream(settings_) << "[QVX_Library\\Ports]\n\"COM1\"=\"" << url << "\"\n";
        ::setenv("QVX_SETTINGS", settings_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("QVX_SETTINGS");
        if (!settings_.empty()) fs::remove(settings_);
        LibraryTest::TearDown();
    }
    std::string settings_;
};

// One station's work: the boot route through DTR from a switched-off phone, a block with
// 0xFF bytes (doubled on the connection both ways) written and read back, and a backup of a
// store into a block text file.
TEST_F(NetworkLineOnQvxPhone, BootRouteBlockWithIacBytesAndBackup) {
    const QvxHandle h = WComOpen(0, 115200);
    ASSERT_NE(h, QVX_INVALID_HANDLE) << std::hex << WComGetLastError();
    ASSERT_EQ(WInitServiceMode(h, 0, 0), 1) << std::hex << WComGetLastError();
    int32_t in_service = 0;
    ASSERT_EQ(WTestServiceMode(h, &in_service), 1);
    EXPECT_NE(in_service, 0);

    const uint8_t block[] = {0xFF, 0x00, 0xFF, 0xFF, 0x12, 0xFF};
    ASSERT_EQ(WWriteEeliteBlock(h, 1, sizeof block, 3, block), 1) << GiveLastEeError();
    uint8_t back[sizeof block + 8] = {};
    uint16_t size = 0;
    uint8_t version = 0;
    ASSERT_EQ(WReadEeliteBlock(h, 1, &size, &version, back), 1) << GiveLastEeError();
    EXPECT_EQ(size, sizeof block);
    EXPECT_EQ(version, 3);
    EXPECT_EQ(hex(Bytes(back, back + size)), hex(Bytes(block, block + sizeof block)));

    const std::string path = (fs::temp_directory_path() / ("qvx-network-phone-eefull-" + std::to_string(::getpid()) + ".txt")).string();
    FILE *file = WFileOpen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(WComWriteUsedBlocksFromEefullToFile(h, file, nullptr), 1) << GiveLastEeError();
    WFileClose(file);
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    in.close();
    fs::remove(path);
    EXPECT_NE(text.find("5066"), std::string::npos) << text;
    EXPECT_EQ(WComClose(h), 1);
}

} // namespace
} // namespace qvx::testing

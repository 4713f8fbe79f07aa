// WFileOpen and WFileClose: the application's way to a FILE * of this library's runtime.
#include "support/library_test.h"

#include <filesystem>
#include <string>

namespace qvx::testing {
namespace {

class BlockFileOpenTest : public LibraryTest {
  protected:
    void SetUp() override {
        LibraryTest::SetUp();
        path = (std::filesystem::temp_directory_path() /
                ("qvx_" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt"))
                   .string();
        std::filesystem::remove(path);
    }
    void TearDown() override {
        std::filesystem::remove(path);
        LibraryTest::TearDown();
    }
    std::string path;
};

TEST_F(BlockFileOpenTest, OpensSharedAndCloses) {
    FILE *writer = WFileOpen(path.c_str(), "w");
    ASSERT_NE(writer, nullptr);
    ASSERT_GE(std::fputs("BLOCK_NUMBER = 1\n", writer), 0);
    std::fflush(writer);
    // A second open of the same file, for reading, while the writer still has it.
    FILE *reader = WFileOpen(path.c_str(), "r");
    ASSERT_NE(reader, nullptr);
    char line[32] = {};
    ASSERT_NE(std::fgets(line, sizeof line, reader), nullptr);
    EXPECT_STREQ(line, "BLOCK_NUMBER = 1\n");
    EXPECT_EQ(WFileClose(reader), 0);
    EXPECT_EQ(WFileClose(writer), 0);
}

TEST_F(BlockFileOpenTest, FailsWithoutAFile) {
    EXPECT_EQ(WFileOpen(path.c_str(), "r"), nullptr); // not there
    EXPECT_EQ(WFileOpen((path + "/no/such/dir").c_str(), "w"), nullptr);
    EXPECT_EQ(WFileOpen(nullptr, "r"), nullptr);
    EXPECT_EQ(WFileOpen(path.c_str(), nullptr), nullptr);
    EXPECT_EQ(WFileClose(nullptr), -1);
}

} // namespace
} // namespace qvx::testing

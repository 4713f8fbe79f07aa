// Backup of a store into a block text file, against the simulated phone's stores.
#include "stores/block_file_text.h"
#include "stores/block_service_support.h"
#include "support/failing_new.h"

#include <array>

namespace qvx::testing {
namespace {

std::vector<std::array<uint16_t, 3>> progress_calls;
void QVX_CALL record_progress(uint16_t first, uint16_t last, uint16_t current) {
    progress_calls.push_back({first, last, current});
}

class BlockFileExportTest : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        progress_calls.clear();
        file = temporary_file();
        ASSERT_NE(file, nullptr);
    }
    void TearDown() override {
        if (file) std::fclose(file);
        StoreTest::TearDown();
    }
    std::FILE *file = nullptr;
};

TEST_F(BlockFileExportTest, WritesEveryReadableBlockAndSkipsTheRest) {
    stores().eelite.put(0, 1, {0xAB, 0xCD});
    stores().eelite.put(2, 7, {});
    ASSERT_EQ(WComWriteUsedBlocksFromEeliteToFile(h, file, record_progress), 1);
    EXPECT_EQ(contents(file), "\n\nBLOCK_NUMBER = 0\nBLOCK_SIZE   = 2\nBLOCK_VERSION = 1\n"
                              "DATA_BYTES   = \n\n0xab 0xcd "
                              "\n\nBLOCK_NUMBER = 2\nBLOCK_SIZE   = 0\nBLOCK_VERSION = 7\n"
                              "DATA_BYTES   = \n");
    // Highest identifier, then each identifier's size and version, and its content.
    EXPECT_EQ(sent_frames(), (std::vector<Bytes>{store_frame({0x06}), store_frame({0x05, 0, 0}),
                                                 store_frame({0x04, 0, 0, 0, 0, 2, 0}),
                                                 store_frame({0x05, 1, 0}), // answered "2"
                                                 store_frame({0x05, 2, 0}),
                                                 store_frame({0x04, 2, 0, 0, 0, 0, 0})}));
    EXPECT_EQ(progress_calls, (std::vector<std::array<uint16_t, 3>>{{0, 2, 0}, {0, 2, 2}}));
}

// A station backs up phone after phone all day on one simulated port. The phone's records of
// the wire and of the requests it understood keep their latest entries only (made small here),
// so an hour of backups, one a minute on virtual time, ends holding what the first few held.
TEST_F(BlockFileExportTest, AnHourOfBackupsKeepsTheSimulatedPhonesMemoryBounded) {
    for (uint16_t id = 0; id < 20; ++id) stores().eelite.put(id, 1, Bytes(200, static_cast<uint8_t>(id)));
    phone->wire().set_log_capacity(4096);
    phone->set_requests_kept(64);
    const auto backup = [&] {
        std::FILE *out = temporary_file();
        EXPECT_EQ(WComWriteUsedBlocksFromEeliteToFile(h, out, nullptr), 1);
        std::fclose(out);
        phone->clock().advance(sim::from_ms(60'000));
    };
    const sim::Time start = phone->clock().now();
    for (int i = 0; i < 5; ++i) backup(); // the records fill up
    const long long held = allocations::live_bytes();
    const size_t logged = phone->wire().log().size(), understood = phone->requests().size();
    for (int i = 5; i < 60; ++i) backup();
    EXPECT_GE(phone->clock().now() - start, sim::from_ms(3'600'000));
    const auto &log = phone->wire().log();
    EXPECT_EQ(log.size() - logged, 55u * 7512) << "every byte of each backup went over the wire";
    EXPECT_EQ(log.size() - log.first_kept(), 4096u);
    // The highest identifier, then for each block its size and ten pieces of 20 bytes.
    EXPECT_EQ(phone->requests().size() - understood, 55u * (1 + 20 * 11));
    EXPECT_EQ(phone->requests().size() - phone->requests().first_kept(), 64u);
    // The last request kept is the last piece of the last block.
    EXPECT_EQ(phone->requests()[phone->requests().size() - 1].data, (Bytes{0x04, 19, 0, 180, 0, 20, 0, 0xB7}));
    EXPECT_LT(allocations::live_bytes() - held, 32 * 1024) << "held before the hour's last 55 backups: " << held;
}

// Block 1 exists, but its size question goes unanswered (asked twice): the backup goes on
// without it and says it is not whole.
TEST_F(BlockFileExportTest, ABlockThePhoneWillNotGiveFailsTheBackup) {
    stores().eelite.put(0, 1, {0xAB});
    stores().eelite.put(1, 2, {0x01});
    stores().eelite.put(2, 3, {0x02});
    phone->override_answer(0x14, 0x05, [](sim::Phone &p, const sim::Frame &request) {
        if (request.data[1] != 1) p.serve_normally(request);
    });
    EXPECT_EQ(WComWriteUsedBlocksFromEeliteToFile(h, file, record_progress), 0);
    EXPECT_EQ(GiveLastEeError(), 4u);
    EXPECT_EQ(sent_codes(), (Bytes{0x06, 0x05, 0x04, 0x05, 0x05, 0x05, 0x04}));
    EXPECT_EQ(progress_calls, (std::vector<std::array<uint16_t, 3>>{{0, 2, 0}, {0, 2, 2}}));
    const std::string text = contents(file);
    EXPECT_NE(text.find("BLOCK_NUMBER = 0\n"), std::string::npos);
    EXPECT_EQ(text.find("BLOCK_NUMBER = 1\n"), std::string::npos);
    EXPECT_NE(text.find("BLOCK_NUMBER = 2\n"), std::string::npos);
}

TEST_F(BlockFileExportTest, EefullStartsAt5000AndRefusesALowerHighest) {
    stores().eefull.put(4999, 1, {1});
    ASSERT_EQ(WComWriteUsedBlocksFromEefullToFile(h, file, record_progress), 0);
    EXPECT_EQ(sent_frames(), (std::vector<Bytes>{store_frame({0x16})}));
    EXPECT_EQ(contents(file), "");

    stores().eefull.put(5001, 2, {9, 8, 7});
    mark();
    ASSERT_EQ(WComWriteUsedBlocksFromEefullToFile(h, file, nullptr), 1);
    EXPECT_EQ(sent_codes(), (Bytes{0x16, 0x15, 0x15, 0x14}));
    EXPECT_EQ(sent_frames()[1], store_frame({0x15, lo(5000), hi(5000)}));
    EXPECT_EQ(contents(file), "\n\nBLOCK_NUMBER = 5001\nBLOCK_SIZE   = 3\nBLOCK_VERSION = 2\n"
                              "DATA_BYTES   = \n\n0x09 0x08 0x07 ");

    mark();
    ASSERT_EQ(WComWriteUsedBlocksFromEefullToFile(h, file, record_progress), 1);
    EXPECT_EQ(progress_calls, (std::vector<std::array<uint16_t, 3>>{{5000, 5001, 5001}}));
}

TEST_F(BlockFileExportTest, FailsWhenTheHighestIdentifierCannotBeHad) {
    stores().eelite.put(0, 1, {1});
    phone->go_silent();
    EXPECT_EQ(WComWriteUsedBlocksFromEeliteToFile(h, file, record_progress), 0);
    EXPECT_EQ(GiveLastEeError(), 4u);
    EXPECT_EQ(sent_codes(), (Bytes{0x06, 0x06})); // asked once more after no answer
    EXPECT_EQ(contents(file), "");
    EXPECT_TRUE(progress_calls.empty());
}

// Blocks above the 8192 bytes a smaller buffer would hold, up to the largest size there is.
TEST_F(BlockFileExportTest, ExportsTheLargestBlocks) {
    Bytes big(65535);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i % 251);
    stores().eefull.capacity = 1 << 20;
    stores().eefull.put(5000, 3, Bytes(8193, 0x5A));
    stores().eefull.put(5001, 4, big);
    ASSERT_EQ(WComWriteUsedBlocksFromEefullToFile(h, file, record_progress), 1);
    EXPECT_EQ(progress_calls, (std::vector<std::array<uint16_t, 3>>{{5000, 5001, 5000},
                                                                     {5000, 5001, 5001}}));
    const std::string text = contents(file);
    EXPECT_NE(text.find("BLOCK_SIZE   = 8193\n"), std::string::npos);
    EXPECT_NE(text.find("BLOCK_SIZE   = 65535\n"), std::string::npos);
    // 65535 bytes: 3277 pieces of 20 and one of 15.
    EXPECT_EQ(stores().requests[0x14], 410 + 3277);
    EXPECT_EQ(text.substr(text.size() - 26), "\n0x13 0x14 0x15 0x16 0x17 "); // 65530..65534 % 251
}

// Identifiers are 16-bit: a phone whose highest is 0xFFFF still ends the backup.
TEST_F(BlockFileExportTest, EndsAfterIdentifier0xFFFF) {
    stores().eelite.put(0xFFFF, 5, {0x42});
    ASSERT_EQ(WComWriteUsedBlocksFromEeliteToFile(h, file, record_progress), 1);
    EXPECT_EQ(stores().requests[0x05], 65536);
    EXPECT_EQ(progress_calls, (std::vector<std::array<uint16_t, 3>>{{0, 0xFFFF, 0xFFFF}}));
    EXPECT_EQ(contents(file), "\n\nBLOCK_NUMBER = 65535\nBLOCK_SIZE   = 1\nBLOCK_VERSION = 5\n"
                              "DATA_BYTES   = \n\n0x42 ");
}

TEST_F(BlockFileExportTest, FailsWhenTheFileTakesNothing) {
    stores().eelite.put(0, 1, {1});
    stores().eelite.put(1, 1, {2});
    std::FILE *read_only = read_only_temporary_file();
    ASSERT_NE(read_only, nullptr);
    EXPECT_EQ(WComWriteUsedBlocksFromEeliteToFile(h, read_only, record_progress), 0);
    EXPECT_TRUE(progress_calls.empty());
    std::fclose(read_only);
    EXPECT_EQ(WComWriteUsedBlocksFromEeliteToFile(h, nullptr, record_progress), 0);
}

} // namespace
} // namespace qvx::testing

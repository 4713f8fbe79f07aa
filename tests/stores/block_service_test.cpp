/*
 * Pins down the exact request frames for single blocks, along with what the phone's model and the
 * caller's variables hold afterwards. The first test spells its frames out in hex, so the check
 * byte is compared with fixed values; the others build theirs with store_frame, which computes it.
 * Within a test, mark() drops the earlier frames, so each comparison sees one operation only.
 */
#include "stores/block_service_support.h"

#include <numeric>

namespace qvx::testing {
namespace {

class BlockServiceTest : public StoreTest {};

// For the 45 bytes used here all values differ, so a piece taken from a wrong offset cannot match.
Bytes counting(size_t n, uint8_t from = 1) {
    Bytes b(n);
    std::iota(b.begin(), b.end(), from);
    return b;
}

TEST_F(BlockServiceTest, RequestFramesCarryTheirCheckByte) {
    stores().eefull.put(5001, 1, {1, 2});
    uint16_t id = 0;
    EXPECT_EQ(WGiveEeliteMaxBlockId(h, &id), 1);
    EXPECT_EQ(hex(sent()), "14 02 16 06 06");
    mark();
    EXPECT_EQ(WDeleteEefullDataBlock(h, 5001), 1);
    // 5001 is 0x1389, sent as 89 13; the check byte is 17 ^ 89 ^ 13 = 8D.
    EXPECT_EQ(hex(sent()), "14 04 10 17 89 13 8D");
    EXPECT_FALSE(stores().eefull.blocks.count(5001));
}

TEST_F(BlockServiceTest, BlockOf45BytesGoesInPiecesOf20And5) {
    const Bytes data = counting(45);
    ASSERT_EQ(WWriteEeliteBlock(h, 65, 45, 3, data.data()), 1);
    // The offset counts bytes, not pieces: 0, 20, 40.
    auto piece = [&](unsigned offset, unsigned count) {
        Bytes b{0x02, 65, 0, lo(offset), hi(offset)};
        b.insert(b.end(), data.begin() + offset, data.begin() + offset + count);
        return store_frame(b);
    };
    EXPECT_EQ(sent_frames(), (std::vector<Bytes>{store_frame({0x01, 65, 0, 45, 0, 3}),
                                                 piece(0, 20), piece(20, 20), piece(40, 5),
                                                 store_frame({0x03, 65, 0})}));
    EXPECT_EQ(stores().eelite.blocks.at(65).bytes, data);
    EXPECT_EQ(stores().eelite.blocks.at(65).version, 3);
    EXPECT_FALSE(stores().eelite.locked);

    mark();
    uint16_t size = 0;
    uint8_t version = 0;
    Bytes buffer(45);
    ASSERT_EQ(WReadEeliteBlock(h, 65, &size, &version, buffer.data()), 1);
    EXPECT_EQ(size, 45);
    EXPECT_EQ(version, 3);
    EXPECT_EQ(buffer, data);
    // Each piece request names its offset and count, and the last asks for the remaining 5 bytes
    // rather than 20.
    EXPECT_EQ(sent_frames(), (std::vector<Bytes>{store_frame({0x05, 65, 0}),
                                                 store_frame({0x04, 65, 0, 0, 0, 20, 0}),
                                                 store_frame({0x04, 65, 0, 20, 0, 20, 0}),
                                                 store_frame({0x04, 65, 0, 40, 0, 5, 0})}));
}

TEST_F(BlockServiceTest, EmptyBlockStillSendsOnePieceEachWay) {
    // With size 0 the data pointer may be null. 5100 is 0x13EC, hence EC 13 in the frames.
    ASSERT_EQ(WWriteEefullBlock(h, 5100, 0, 9, nullptr), 1);
    EXPECT_EQ(sent_frames(), (std::vector<Bytes>{store_frame({0x11, 0xEC, 0x13, 0, 0, 9}),
                                                 store_frame({0x12, 0xEC, 0x13, 0, 0}),
                                                 store_frame({0x13, 0xEC, 0x13})}));
    EXPECT_EQ(stores().eefull.blocks.at(5100).size(), 0);
    mark();
    // Starts at a wrong value, so the 0 expected below must have been stored by the call.
    uint16_t size = 77;
    uint8_t version = 0;
    uint8_t unused = 0xEE;
    ASSERT_EQ(WReadEefullBlock(h, 5100, &size, &version, &unused), 1);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(version, 9);
    EXPECT_EQ(unused, 0xEE);
    EXPECT_EQ(sent_frames(), (std::vector<Bytes>{store_frame({0x15, 0xEC, 0x13}),
                                                 store_frame({0x14, 0xEC, 0x13, 0, 0, 0, 0})}));
}

} // namespace
} // namespace qvx::testing

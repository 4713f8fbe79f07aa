// The block and store operations on top of the exchange, against the simulated stores.
#include "stores/block_service_support.h"
#include "stores/block_service.h"

#include <cstring>
#include <numeric>

namespace qvx::testing {
namespace {

class BlockOperationsTest : public StoreTest {};

// The values run upwards from the given start and wrap after 255. counting(8, 5) is therefore the
// piece at offset 4 of counting(16).
Bytes counting(size_t n, uint8_t from = 1) {
    Bytes b(n);
    std::iota(b.begin(), b.end(), from);
    return b;
}

TEST_F(BlockOperationsTest, SizeAndVersionAndHighestIdentifier) {
    stores().eelite.put(12, 4, Bytes(300));
    stores().eelite.put(40, 1, Bytes(1));
    uint16_t size = 0, id = 0;
    uint8_t version = 0;
    EXPECT_EQ(WGiveEeliteBlockVersionAndSize(h, 12, &size, &version), 1);
    EXPECT_EQ(size, 300);
    EXPECT_EQ(version, 4);
    EXPECT_EQ(WGiveEeliteMaxBlockId(h, &id), 1);
    EXPECT_EQ(id, 40);
    // Sizes and identifiers travel low byte first: 300 is 0x012C and arrives as 0x2C 0x01, and
    // identifier 40 is followed by a high byte of 0.
    EXPECT_EQ(received(), concat({store_frame({0x05, lo(300), hi(300), 4}),
                                  store_frame({0x06, 40, 0})}));

    stores().eefull.put(5300, 2, Bytes(3));
    EXPECT_EQ(WGiveEefullMaxBlockId(h, &id), 1);
    EXPECT_EQ(id, 5300);

    // A missing block leaves the outputs alone; the highest identifier becomes 0 on failure.
    size = 9;
    version = 9;
    EXPECT_EQ(WGiveEefullBlockVersionAndSize(h, 5001, &size, &version), 0);
    EXPECT_EQ(GiveLastEeError(), 2u);
    EXPECT_EQ(size, 9);
    EXPECT_EQ(version, 9);
    stores().eelite.initialised = false;
    id = 40;
    EXPECT_EQ(WGiveEeliteMaxBlockId(h, &id), 0);
    EXPECT_EQ(GiveLastEeError(), 1u);
    EXPECT_EQ(id, 0);
}

TEST_F(BlockOperationsTest, ReadEeliteCopiesPartOrLeavesTheBufferUntouched) {
    stores().eelite.put(30, 5, counting(16));
    Bytes buffer(8, 0xEE);
    EXPECT_EQ(WReadEelite(h, 30, 4, 8, buffer.data()), 8);
    EXPECT_EQ(buffer, counting(8, 5));
    // Size asked twice (once for the working buffer, once by the block read), then the piece.
    EXPECT_EQ(sent_codes(), (Bytes{0x05, 0x05, 0x04}));

    std::fill(buffer.begin(), buffer.end(), 0xEE);
    // Offset 10 plus 8 bytes ends at 18 in a block of 16, so the read fails as a whole; not even
    // the 6 bytes that exist are copied.
    EXPECT_EQ(WReadEelite(h, 30, 10, 8, buffer.data()), 0);
    EXPECT_EQ(buffer, Bytes(8, 0xEE));
    EXPECT_EQ(WReadEefull(h, 5999, 0, 8, buffer.data()), 0);
    EXPECT_EQ(GiveLastEeError(), 2u);
    EXPECT_EQ(buffer, Bytes(8, 0xEE));
}

TEST_F(BlockOperationsTest, ReadEefullOfABlockThatGrewBetweenTheTwoSizeAnswers) {
    stores().eefull.put(5011, 1, counting(40));
    // The first answer says 16 bytes; the block read then finds 40.
    phone->script(0x14, 0x15, {answer({0x15, 16, 0, 1})});
    Bytes buffer(8, 0xEE);
    EXPECT_EQ(WReadEefull(h, 5011, 0, 8, buffer.data()), 0);
    EXPECT_EQ(GiveLastEeError(), 5u);
    EXPECT_EQ(sent_codes(), (Bytes{0x15, 0x15}));
    EXPECT_EQ(buffer, Bytes(8, 0xEE));
}

TEST_F(BlockOperationsTest, WriteEeliteChangesBytesAndKeepsSizeAndVersion) {
    stores().eelite.put(142, 7, counting(30));
    const Bytes change{0xA0, 0xA1, 0xA2, 0xA3, 0xA4};
    EXPECT_EQ(WWriteEelite(h, 142, 22, 5, change.data()), 5);
    Bytes expected = counting(30);
    std::copy(change.begin(), change.end(), expected.begin() + 22);
    EXPECT_EQ(stores().eelite.blocks.at(142).bytes, expected);
    EXPECT_EQ(stores().eelite.blocks.at(142).version, 7);
    // A change reads the whole block and writes the whole block back: two size requests, 0x04
    // twice for the 30 bytes, then the begin 0x01, two pieces 0x02 and the end 0x03. The begin,
    // frame 4, carries the old size and version, which is how both survive.
    EXPECT_EQ(sent_codes(), (Bytes{0x05, 0x05, 0x04, 0x04, 0x01, 0x02, 0x02, 0x03}));
    EXPECT_EQ(sent_frames()[4], store_frame({0x01, 142, 0, 30, 0, 7}));

    // Past the end: nothing written back.
    mark();
    // 26 + 5 is 31, one more than the block holds. The requests for reading still go out, but no
    // begin follows them.
    EXPECT_EQ(WWriteEelite(h, 142, 26, 5, change.data()), 0);
    EXPECT_EQ(sent_codes(), (Bytes{0x05, 0x05, 0x04, 0x04}));
    EXPECT_EQ(stores().eelite.blocks.at(142).bytes, expected);
}

TEST_F(BlockOperationsTest, WriteEefullTakesAt26BytesInOneFrame) {
    stores().eefull.put(5050, 1, Bytes(40));
    const Bytes data = counting(27);
    EXPECT_EQ(WWriteEefull(h, 5050, 10, 26, data.data()), 26);
    ASSERT_EQ(sent_frames().size(), 1u);
    Bytes request{0x1A, lo(5050), hi(5050), 10, 0};
    request.insert(request.end(), data.begin(), data.begin() + 26);
    EXPECT_EQ(sent_frames()[0], store_frame(request));
    EXPECT_EQ(sent_frames()[0][1], 32);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 26,
                           stores().eefull.blocks.at(5050).bytes.begin() + 10));

    // The error set here must still stand after the 27-byte write: that write is refused without
    // sending a frame and without setting an error of its own, so the 2 says nothing about the
    // refusal.
    stores::set_store_error(2);
    mark();
    EXPECT_EQ(WWriteEefull(h, 5050, 0, 27, data.data()), 0);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(GiveLastEeError(), 2u);

    EXPECT_EQ(WWriteEefull(h, 5050, 30, 11, data.data()), 0);
    EXPECT_EQ(GiveLastEeError(), 5u);
}

TEST_F(BlockOperationsTest, WriteEefullAcceptsBusyAnswers) {
    stores().eefull.put(5050, 1, Bytes(4));
    stores().busy_answers = 2;
    const Bytes data{1, 2};
    EXPECT_EQ(WWriteEefull(h, 5050, 0, 2, data.data()), 2);
    EXPECT_EQ(timeout(), 250u);
    EXPECT_EQ(stores().eefull.blocks.at(5050).bytes, (Bytes{1, 2, 0, 0}));
}

TEST_F(BlockOperationsTest, BlockWriteSendsTheEndEvenWhenAPieceFails) {
    // The phone turns the second piece down: no third piece, the end still unlocks the block,
    // and the call fails with the piece's reason.
    phone->script(0x14, 0x02, {answer({0x02})});
    // The answer '6' comes out as error 5, so the digit in a status is not the error number.
    phone->script(0x14, 0x02, {answer({'6'})});
    const Bytes data = counting(45);
    EXPECT_EQ(WWriteEeliteBlock(h, 65, 45, 1, data.data()), 0);
    EXPECT_EQ(sent_codes(), (Bytes{0x01, 0x02, 0x02, 0x03}));
    EXPECT_EQ(GiveLastEeError(), 5u);
    EXPECT_FALSE(stores().eelite.locked);

    // A begin that fails sends nothing more.
    stores().eelite.capacity = 10;
    mark();
    // 45 bytes do not fit into a capacity of 10, so the phone turns down the begin itself, and
    // neither a piece nor an end is sent.
    EXPECT_EQ(WWriteEeliteBlock(h, 66, 45, 1, data.data()), 0);
    EXPECT_EQ(sent_codes(), Bytes{0x01});
    EXPECT_EQ(GiveLastEeError(), 7u);
}

TEST_F(BlockOperationsTest, GenerateEmptyBlockAndDelete) {
    EXPECT_EQ(WGenerateEmptyEefullBlock(h, 5200, 12, 3), 1);
    EXPECT_EQ(sent(), store_frame({0x11, lo(5200), hi(5200), 12, 0, 3}));
    // A begin alone: the block reads as erased flash.
    EXPECT_EQ(stores().eefull.blocks.at(5200).bytes, Bytes(12, 0xFF));
    EXPECT_EQ(WGenerateEmptyEeliteBlock(h, 3, 2, 1), 1);
    EXPECT_EQ(WDeleteEeliteDataBlock(h, 3), 1);
    EXPECT_FALSE(stores().eelite.blocks.count(3));
    EXPECT_EQ(WDeleteEeliteDataBlock(h, 3), 0);
    EXPECT_EQ(GiveLastEeError(), 2u);
    stores().eefull.in_use.insert(5200);
    EXPECT_EQ(WDeleteEefullDataBlock(h, 5200), 0);
    EXPECT_EQ(GiveLastEeError(), 6u);
}

TEST_F(BlockOperationsTest, SpaceInformationInAnswerOrder) {
    stores().eelite.capacity = 4096;
    stores().eelite.put(1, 1, Bytes(100));
    // Four different bytes, so a 32-bit value put together in the wrong order would show.
    stores().eefull.capacity = 0x12345678;
    uint32_t a = 0, b = 0, c = 0;
    EXPECT_EQ(WGiveSpaceInfoEelite(h, &a, &b, &c), 1);
    // The order is capacity, used, free: 4096 - 100 = 3996. The two-value call further down gives
    // only the first two and has its own request, 0x08.
    EXPECT_EQ((std::vector<uint32_t>{a, b, c}), (std::vector<uint32_t>{4096, 100, 3996}));
    EXPECT_EQ(WGiveSpaceInfoEefull(h, &a, &b, &c), 1);
    EXPECT_EQ((std::vector<uint32_t>{a, b, c}), (std::vector<uint32_t>{0x12345678, 0, 0x12345678}));
    a = b = 0;
    mark();
    EXPECT_EQ(WGiveSpaceInfo4Eelite(h, &a, &b), 1);
    EXPECT_EQ((std::vector<uint32_t>{a, b}), (std::vector<uint32_t>{4096, 100}));
    EXPECT_EQ(sent(), store_frame({0x08}));
}

TEST_F(BlockOperationsTest, EraseWaitsWith5000msAndRestoresTheTimeOut) {
    stores().eelite.put(1, 1, Bytes(10));
    stores().eefull.put(5001, 1, Bytes(10));
    // Six reads of the usual 250 ms would give up after 1500 ms, so this erase succeeds only with
    // the longer time-out.
    stores().erase_time = sim::from_ms(4000);
    EXPECT_EQ(WEraseCompleteEelite(h), 1);
    EXPECT_TRUE(stores().eelite.blocks.empty());
    EXPECT_EQ(timeout(), 250u);
    EXPECT_GE(elapsed_ms(), 4000);
    EXPECT_LT(elapsed_ms(), 4010);

    // Slower than six reads of 5000 ms: one go only, the time-out back afterwards.
    stores().erase_time = sim::from_ms(31000);
    // mark() restarts the elapsed time as well as the record of sent frames. Without it the 4000
    // ms of the first erase would count here and break the upper limit of 30010.
    mark();
    EXPECT_EQ(WEraseCompleteEefull(h), 0);
    EXPECT_EQ(GiveLastEeError(), 4u);
    EXPECT_EQ(sent_codes(), Bytes{0x19});
    EXPECT_EQ(timeout(), 250u);
    EXPECT_GE(elapsed_ms(), 30000);
    EXPECT_LT(elapsed_ms(), 30010);
}

TEST_F(BlockOperationsTest, GarbageCollectionWaitsOnTheLinesClock) {
    stores().collection_time = sim::from_ms(2500);
    EXPECT_EQ(WForceGarbageCollectionEefull(h), 1);
    EXPECT_EQ(stores().collections, 1);
    EXPECT_EQ(sent(), store_frame({0x1B}));
    EXPECT_GE(elapsed_ms(), 2500);
    EXPECT_LT(elapsed_ms(), 2510);
}

TEST_F(BlockOperationsTest, GarbageCollectionAsksAgainAfterSixQuietSeconds) {
    // The first collection answers after 8 s, during the second request's wait.
    stores().collection_time = sim::from_ms(8000);
    EXPECT_EQ(WForceGarbageCollectionEefull(h), 1);
    EXPECT_EQ(sent_codes(), (Bytes{0x1B, 0x1B}));
    // Had the second request started the collection afresh, the answer would come at 6000 + 8000 =
    // 14000 ms. Ending at 8000 shows that the answer to the first request ends the second wait.
    EXPECT_GE(elapsed_ms(), 8000);
    EXPECT_LT(elapsed_ms(), 8010);
}

TEST_F(BlockOperationsTest, GarbageCollectionOfASilentPhoneTakesTwiceSixSeconds) {
    // Four rounds of six 250 ms reads reach six seconds; then the one more request.
    phone->go_silent();
    EXPECT_EQ(WForceGarbageCollectionEefull(h), 0);
    EXPECT_EQ(GiveLastEeError(), 4u);
    EXPECT_EQ(sent_codes(), (Bytes{0x1B, 0x1B}));
    EXPECT_GE(elapsed_ms(), 12000);
    EXPECT_LT(elapsed_ms(), 12010);
}

TEST_F(BlockOperationsTest, GarbageCollectionStatusAnswersDoNotEndTheWait) {
    // A status early in the wait is overwritten by the quiet reads after it: asked again.
    phone->script(0x14, 0x1B, {answer({'1'})});
    EXPECT_EQ(WForceGarbageCollectionEefull(h), 1);
    EXPECT_EQ(sent_codes(), (Bytes{0x1B, 0x1B}));
    EXPECT_GE(elapsed_ms(), 6000 + 2500);
    EXPECT_LT(elapsed_ms(), 6000 + 2510);

    // A status that arrives as the six seconds run out stands: no second request.
    phone->script(0x14, 0x1B, {answer({'7'})});
    phone->delay_next_answer(sim::from_ms(5900));
    // The '7' arrives at 5900 ms and this '1' at 6100 ms, in a read that runs over the six-second
    // mark. The later status decides, giving error 1, and as the wait ended on a status and not on
    // silence, no second request follows.
    phone->send_raw_after(sim::from_ms(6100), store_frame({'1'}));
    mark();
    EXPECT_EQ(WForceGarbageCollectionEefull(h), 0);
    EXPECT_EQ(GiveLastEeError(), 1u);
    EXPECT_EQ(sent_codes(), Bytes{0x1B});
    EXPECT_GE(elapsed_ms(), 6100);
    EXPECT_LT(elapsed_ms(), 6110);
}

TEST_F(BlockOperationsTest, GarbageCollectionWithAZeroTimeOutStillEnds) {
    ASSERT_EQ(WComSetTimeOut(h, 0), 1);
    phone->go_silent();
    mark();
    // With a time-out of 0 a read need not last 250 ms, so counting reads would not measure six
    // seconds. The lower limit of 12000 ms shows that both waits still last their full time.
    EXPECT_EQ(WForceGarbageCollectionEefull(h), 0);
    EXPECT_EQ(sent_codes(), (Bytes{0x1B, 0x1B}));
    EXPECT_GE(elapsed_ms(), 12000);
}

TEST_F(BlockOperationsTest, InvalidateUserDataInstance) {
    EXPECT_EQ(WInvalidateUserDataInstance(h, 5), 1);
    EXPECT_EQ(sent(), store_frame({0x51, 5}));
    EXPECT_EQ(received(), store_frame({0x51, 5}));
    EXPECT_EQ(stores().invalidated, Bytes{5});

    stores().invalidation_supported = false;
    EXPECT_EQ(WInvalidateUserDataInstance(h, 5), 0);
    EXPECT_EQ(GiveLastEeError(), 11u);

    // The answer has to name the instance that was asked for: 6 in reply to 5 is error 12,
    // although the code 0x51 is right. invalidation_supported is still false here, but the
    // scripted answer comes first.
    phone->script(0x14, 0x51, {answer({0x51, 6})});
    EXPECT_EQ(WInvalidateUserDataInstance(h, 5), 0);
    EXPECT_EQ(GiveLastEeError(), 12u);

    phone->go_silent();
    mark();
    EXPECT_EQ(WInvalidateUserDataInstance(h, 5), 0);
    EXPECT_EQ(GiveLastEeError(), 4u);
    EXPECT_EQ(sent_codes(), Bytes{0x51});
}

TEST_F(BlockOperationsTest, ErrorTexts) {
    EXPECT_EQ(GiveLastEeError(), 0u);
    const char *const texts[] = {
        "Everything Ok ?", "Eelite/Eefull not initialised", "Data-Block doesnt exist",
        "Transmission-Error PC -> Mob", "Transmission-Error Mob -> PC", "Block is to small",
        "Block is in Use", "No Space in Data Area", "Unknown Error Occured",
        "Internal Write-Error: ID not locked", "Internal Write-Error: Not same ID ",
        "Function not supported by mobile", "Not same ID in mobiles answer",
    };
    // The place in the table is the error number, 0 to 12. The texts are compared exactly, so
    // their odd spellings and the blank at the end of number 10 are part of what callers get.
    for (uint32_t i = 0; i < 13; ++i) EXPECT_STREQ(GiveEeErrorStringToErrorNum(i), texts[i]) << i;
    // 13 is the first number past the table. The largest 32-bit value would show an index taken as
    // signed, where it is -1.
    EXPECT_STREQ(GiveEeErrorStringToErrorNum(13), "Unknown Error-Number");
    EXPECT_STREQ(GiveEeErrorStringToErrorNum(0xFFFFFFFFu), "Unknown Error-Number");
}

TEST_F(BlockOperationsTest, SizeCheckedReadRefusesABlockLargerThanTheBuffer) {
    stores().eelite.put(219, 2, counting(40));
    // Two bytes longer than the 32 the first read is told of, so that anything written past the
    // limit shows.
    uint8_t buffer[34];
    std::memset(buffer, 0xEE, sizeof buffer);
    uint16_t size = 0;
    uint8_t version = 0;
    // Size and version are filled in although the read fails, so a caller can learn that 40 bytes
    // are needed. Only the size request goes out, and the buffer stays as it was.
    EXPECT_FALSE(stores::read_block(h, stores::Store::eelite, 219, buffer, 32, &size, &version));
    EXPECT_EQ(GiveLastEeError(), 5u);
    EXPECT_EQ(size, 40);
    EXPECT_EQ(version, 2);
    EXPECT_EQ(sent_codes(), Bytes{0x05});
    EXPECT_EQ(Bytes(buffer, buffer + 34), Bytes(34, 0xEE));

    mark();
    // 34 is the buffer's true length and still short of 40. Null is accepted for the size and
    // version outputs.
    EXPECT_TRUE(stores::read_block(h, stores::Store::eelite, 219, buffer, 40 - 6, nullptr,
                                   nullptr) == false);
    stores().eelite.put(219, 2, counting(32));
    EXPECT_TRUE(stores::read_block(h, stores::Store::eelite, 219, buffer, 32, &size, &version));
    EXPECT_EQ(Bytes(buffer, buffer + 32), counting(32));
    EXPECT_EQ(buffer[32], 0xEE);
}

TEST_F(BlockOperationsTest, WholeBlockReadSetsSizeAndVersionBeforeAPieceFails) {
    stores().eefull.put(5163, 4, counting(64));
    // Two answers to the one request for a piece: a bare 0x14, then the status '2' where data
    // would follow. The size request is not scripted and gets its normal answer, so size and
    // version are set before the failure. Callers must go by the return value, not by a filled-in
    // size.
    phone->script(0x14, 0x14, {answer({0x14}), answer({'2'})});
    uint16_t size = 0;
    uint8_t version = 0;
    Bytes buffer(64, 0xEE);
    EXPECT_EQ(WReadEefullBlock(h, 5163, &size, &version, buffer.data()), 0);
    EXPECT_EQ(size, 64);
    EXPECT_EQ(version, 4);
    EXPECT_EQ(GiveLastEeError(), 2u);
}

} // namespace
} // namespace qvx::testing

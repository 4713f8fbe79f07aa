// The exchange rules every store command follows: check bytes, six reads, busy answers,
// the status characters and the one repetition after a transmission error.
#include "stores/block_service_support.h"
#include "stores/block_service.h"

namespace qvx::testing {
namespace {

class BlockExchangeTest : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        stores().eelite.put(7, 2, Bytes(16, 0x11));
        mark();
    }
};

// Deleting block 7 answered by one scripted frame (then the store answers for real).
struct StatusCase {
    const char *name;
    Bytes answer;          // data bytes of the first answer frame, check byte included
    uint32_t store_error;
    int requests;          // delete requests sent
};

TEST_F(BlockExchangeTest, StatusAnswersSetTheStoreErrorAndOnlyTransmissionErrorsRepeat) {
    const StatusCase cases[] = {
        {"done", {'0', '0'}, 0, 1},
        {"not initialised", {'1', '1'}, 1, 1},
        {"no such block", {'2', '2'}, 2, 1},
        {"request garbled", {' ', ' '}, 3, 2},
        {"id not locked", {'3', '3'}, 9, 1},
        {"not same id", {'4', '4'}, 10, 1},
        {"no space", {'5', '5'}, 7, 1},
        {"beyond block", {'6', '6'}, 5, 1},
        {"in use", {'7', '7'}, 6, 1},
        {"busy where busy is refused", {'P', 'P'}, 8, 1},
        {"other byte", {'X', 'X'}, 8, 1},
        {"one byte answer", {0x00}, 8, 1},
        {"answer check byte wrong", {0x07, 0x06}, 4, 2},
        {"one byte answer not zero", {0x07}, 4, 2},
    };
    for (const StatusCase &c : cases) {
        SCOPED_TRACE(c.name);
        stores().eelite.put(7, 2, Bytes(16, 0x11));
        phone->script_raw(0x14, 0x07, frame(0x14, c.answer));
        stores::set_store_error(99);
        mark();
        const int32_t result = WDeleteEeliteDataBlock(h, 7);
        EXPECT_EQ(result, c.requests == 2 ? 1 : 0);
        EXPECT_EQ(sent_codes(), Bytes(static_cast<size_t>(c.requests), 0x07));
        // A repetition's success leaves the reason of the first go standing.
        EXPECT_EQ(GiveLastEeError(), c.store_error);
    }
}

TEST_F(BlockExchangeTest, NoAnswerIsReadSixTimesThenRepeatedOnce) {
    phone->go_silent();
    uint16_t size = 5;
    uint8_t version = 5;
    EXPECT_EQ(WGiveEeliteBlockVersionAndSize(h, 7, &size, &version), 0);
    EXPECT_EQ(GiveLastEeError(), 4u);
    EXPECT_EQ(sent_frames(), (std::vector<Bytes>(2, store_frame({0x05, 7, 0}))));
    EXPECT_EQ(elapsed_ms(), 2 * 6 * 250);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(version, 5);
}

TEST_F(BlockExchangeTest, CommandsWithoutRepetitionGiveUpAfterOneGo) {
    phone->go_silent();
    uint32_t a = 1, b = 2, c = 3;
    EXPECT_EQ(WGiveSpaceInfoEelite(h, &a, &b, &c), 0);
    EXPECT_EQ(sent_codes(), Bytes{0x08});
    EXPECT_EQ(GiveLastEeError(), 4u);
    EXPECT_EQ((std::vector<uint32_t>{a, b, c}), (std::vector<uint32_t>{1, 2, 3}));
}

TEST_F(BlockExchangeTest, AnswerOfAnyTypeCountsAndFramesWithoutDataAreSkipped) {
    // A frame of length 0 is no answer; the next read finds one of another type.
    phone->script_raw(0x14, 0x06, concat({Bytes{0x14, 0x00, 0x14}, frame(0x02, {0x06, 9, 0, 0x0F})}));
    uint16_t id = 0;
    EXPECT_EQ(WGiveEeliteMaxBlockId(h, &id), 1);
    EXPECT_EQ(id, 9);
}

TEST_F(BlockExchangeTest, BusyAnswersWaitWith5000msAndRestoreTheTimeOut) {
    // Two seconds between busy answers: longer than six reads of the usual 250 ms.
    stores().busy_answers = 3;
    stores().busy_interval = sim::from_ms(2000);
    ASSERT_EQ(WGenerateEmptyEeliteBlock(h, 8, 10, 1), 1);
    EXPECT_EQ(received(), concat({store_frame({'P'}), store_frame({'P'}), store_frame({'P'}),
                                  store_frame({0x01})}));
    EXPECT_EQ(timeout(), 250u);
    EXPECT_GE(elapsed_ms(), 6000);
    EXPECT_LT(elapsed_ms(), 6010);
    EXPECT_EQ(stores().eelite.blocks.at(8).size(), 10);
}

TEST_F(BlockExchangeTest, BusyAnswerFollowedBySilenceFailsAfterSixLongReads) {
    phone->script_raw(0x14, 0x01, store_frame({'P'}));
    EXPECT_EQ(WGenerateEmptyEeliteBlock(h, 8, 10, 1), 0);
    EXPECT_EQ(GiveLastEeError(), 4u);
    EXPECT_EQ(sent_codes(), Bytes{0x01}); // begin is never repeated
    EXPECT_EQ(timeout(), 250u);
    EXPECT_GE(elapsed_ms(), 6 * 5000);
    EXPECT_LT(elapsed_ms(), 6 * 5000 + 10);
}

TEST_F(BlockExchangeTest, WrongRequestCheckByteIsAnsweredBlank) {
    const uint8_t bad[] = {0x06, 0x07};
    ASSERT_EQ(WComWrite(h, 0x14, 2, bad), 1);
    uint8_t type = 0, n = 0, data[32] = {};
    ASSERT_EQ(WComReceive(h, 0, 0, &type, &n, data), 1);
    EXPECT_EQ(received(), store_frame({' '}));
}

TEST_F(BlockExchangeTest, ClosedPortFailsAtOnceWithoutWaiting) {
    ASSERT_EQ(WComClose(h), 1);
    mark();
    uint16_t id = 3;
    EXPECT_EQ(WGiveEeliteMaxBlockId(h, &id), 0);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(GiveLastEeError(), 3u);
    EXPECT_EQ(WForceGarbageCollectionEefull(h), 0);
    EXPECT_EQ(elapsed_ms(), 0);
    EXPECT_TRUE(sent().empty());
}

TEST_F(BlockExchangeTest, ShortPieceAnswerIsAGarbledAnswerNotStaleBytes) {
    // The phone repeats the code but sends 3 bytes where 16 were asked for.
    phone->script_raw(0x14, 0x04, store_frame({0x04, 1, 2, 3}));
    phone->script_raw(0x14, 0x04, store_frame({0x04, 1, 2, 3}));
    uint16_t size = 0;
    uint8_t version = 0;
    Bytes buffer(16, 0xEE);
    EXPECT_EQ(WReadEeliteBlock(h, 7, &size, &version, buffer.data()), 0);
    EXPECT_EQ(GiveLastEeError(), 4u);
    EXPECT_EQ(sent_codes(), (Bytes{0x05, 0x04, 0x04}));
    EXPECT_EQ(buffer, Bytes(16, 0xEE));
}

TEST_F(BlockExchangeTest, InternalExchangeRefusesParametersThatDoNotFitAFrame) {
    stores::Answer answer;
    const Bytes thirty(30, 0), thirty_one(31, 0);
    // Thirty bytes fill the frame: the phone has no such command and stays quiet.
    EXPECT_FALSE(stores::exchange(h, 0x70, thirty.data(), 30, stores::Repeat::none,
                                  stores::Busy::refused, answer));
    EXPECT_EQ(sent_frames().size(), 1u);
    EXPECT_EQ(sent_frames()[0].size(), 3u + 32u);
    mark();
    EXPECT_FALSE(stores::exchange(h, 0x70, thirty_one.data(), 31, stores::Repeat::none,
                                  stores::Busy::refused, answer));
    EXPECT_TRUE(sent().empty());
}

} // namespace
} // namespace qvx::testing

// Restore of a block text file into a store, and backup and restore between two phones.
#include "stores/block_file_text.h"
#include "stores/block_service_support.h"

#include <array>
#include <random>
#include <set>
#include <string>

namespace qvx::testing {
namespace {

using Progress = std::vector<std::array<uint16_t, 3>>;
// The progress callback has no context parameter, so its calls are collected at namespace scope.
// The fixture's SetUp empties the list, which otherwise would carry one test's calls into the
// next.
Progress progress_calls;
void QVX_CALL record_progress(uint16_t first, uint16_t last, uint16_t current) {
    progress_calls.push_back({first, last, current});
}

// Builds one four-line block entry. Size and data are independent, so a test can claim more bytes
// than it lists: block_text(9, 3, 2, "5") announces three bytes and gives one.
std::string block_text(unsigned id, unsigned size, unsigned version, const std::string &data) {
    return "BLOCK_NUMBER = " + std::to_string(id) + "\nBLOCK_SIZE = " + std::to_string(size) +
           "\nBLOCK_VERSION = " + std::to_string(version) + "\nDATA_BYTES = " + data + "\n";
}

// Tests hand a text to the import and then look at the simulated phone from two sides: the blocks
// its store ended up with, and counts taken from the requests it recorded.
class BlockFileImportTest : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        progress_calls.clear();
    }
    void TearDown() override {
        // The fixture owns the files made by text_file, so a test must not close them itself; a
        // second fclose of the same stream is undefined.
        for (std::FILE *f : files) std::fclose(f);
        StoreTest::TearDown();
    }
    // EXPECT is used because the fatal ASSERT macros need a function returning void. A null file
    // is reported but kept out of the list, since TearDown passes each entry to fclose.
    std::FILE *text_file(const std::string &text) {
        std::FILE *f = file_with(text);
        EXPECT_NE(f, nullptr) << "no temporary file";
        if (f) files.push_back(f);
        return f;
    }
    sim::stores::BlockStore &eelite() { return stores().eelite; }

    // How often the phone was asked to begin writing block `id`, and pinged.
    int begin_writes(uint16_t id, uint8_t code = 0x01) {
        int n = 0;
        // A begin request has seven data bytes: code, identifier (low byte first), size, version
        // and check byte. The length test comes before the indexing. A piece carrying a single
        // byte is also seven long, so the code has to match too.
        for (const sim::Frame &f : phone->requests())
            if (f.type == 0x14 && f.data.size() == 7 && f.data[0] == code &&
                (f.data[1] | f.data[2] << 8) == id)
                ++n;
        return n;
    }
    int pings() {
        int n = 0;
        // A ping is a frame of type 0x02 whose only data byte is 0x14, the same pair under which
        // the tests override its answer.
        for (const sim::Frame &f : phone->requests())
            if (f.type == 0x02 && f.data == std::vector<uint8_t>{0x14}) ++n;
        return n;
    }
    // Begin-block-write requests for block `id` are answered with `status` while `fails`
    // says so; every other request is served as usual.
    void fail_begin_writes(uint16_t id, uint8_t status, std::function<bool()> fails) {
        // The lambda copies its captures because the phone calls it after this helper has
        // returned.
        phone->override_answer(0x14, 0x01, [=](sim::Phone &p, const sim::Frame &request) {
            // The identifier is compared first, so fails() runs only for begin requests of this
            // block. A predicate that counts its calls therefore counts the attempts on that block
            // alone.
            if ((request.data[1] | request.data[2] << 8) == id && fails())
                p.reply(0x14, sim::stores::with_check_byte({status}));
            else
                p.serve_normally(request);
        });
    }

    std::vector<std::FILE *> files;
};

// The file order 7, 3, 9 is deliberately unsorted: blocks go out as the file lists them, while
// each progress call carries the lowest and highest identifier of the whole file, here 3 and 9.
TEST_F(BlockFileImportTest, WritesEachBlockAndReportsProgress) {
    std::FILE *file = text_file(block_text(7, 2, 1, "0x11 0x22") + block_text(3, 0, 4, "") +
                                block_text(9, 3, 2, "5"));
    ASSERT_EQ(WComWriteFromFileToEelite(h, file, record_progress), 1);
    EXPECT_EQ(progress_calls, (Progress{{3, 9, 7}, {3, 9, 3}, {3, 9, 9}}));
    // Each block takes a begin (0x01 with identifier, size, version), its pieces (0x02 with
    // identifier, offset, data) and an end (0x03 with identifier), two-byte values low byte first.
    // Block 3 has size 0 and still sends one piece without data.
    EXPECT_EQ(sent_frames(),
              (std::vector<Bytes>{store_frame({0x01, 7, 0, 2, 0, 1}),
                                  store_frame({0x02, 7, 0, 0, 0, 0x11, 0x22}),
                                  store_frame({0x03, 7, 0}), store_frame({0x01, 3, 0, 0, 0, 4}),
                                  store_frame({0x02, 3, 0, 0, 0}), store_frame({0x03, 3, 0}),
                                  store_frame({0x01, 9, 0, 3, 0, 2}),
                                  store_frame({0x02, 9, 0, 0, 0, 5, 0xFF, 0xFF}),
                                  store_frame({0x03, 9, 0})}));
    EXPECT_EQ(eelite().blocks.at(3).size(), 0);
    EXPECT_EQ(eelite().blocks.at(3).version, 4);
    EXPECT_EQ(eelite().blocks.at(9).bytes, (Bytes{5, 0xFF, 0xFF}));
}

// Each block goes out at its full size, the bytes the file gave and 0xFF after them, never
// the bytes of the block before it; a size larger than its data takes pieces of 0xFF alone.
TEST_F(BlockFileImportTest, FillsEachBlockToItsSizeOnItsWayOut) {
    // Block 2 is shorter in data than block 1 but equal in size, so bytes left over from block 1
    // would show up as 2 and 3 behind its 9.
    std::FILE *file = text_file(block_text(1, 3, 0, "1 2 3") + block_text(2, 3, 0, "9") +
                                block_text(3, 30, 5, "0x44"));
    ASSERT_EQ(WComWriteFromFileToEelite(h, file, record_progress), 1);
    // Thirty bytes are split into pieces of at most 20. The first holds 0x44 and 19 fill bytes at
    // offset 0, the second 10 fill bytes at offset 20; the five bytes in front are code,
    // identifier and offset.
    Bytes first_piece{0x02, 3, 0, 0, 0, 0x44}, second_piece{0x02, 3, 0, 20, 0};
    first_piece.resize(first_piece.size() + 19, 0xFF);
    second_piece.resize(second_piece.size() + 10, 0xFF);
    EXPECT_EQ(sent_frames(),
              (std::vector<Bytes>{store_frame({0x01, 1, 0, 3, 0, 0}),
                                  store_frame({0x02, 1, 0, 0, 0, 1, 2, 3}), store_frame({0x03, 1, 0}),
                                  store_frame({0x01, 2, 0, 3, 0, 0}),
                                  store_frame({0x02, 2, 0, 0, 0, 9, 0xFF, 0xFF}),
                                  store_frame({0x03, 2, 0}), store_frame({0x01, 3, 0, 30, 0, 5}),
                                  store_frame(first_piece), store_frame(second_piece),
                                  store_frame({0x03, 3, 0})}));
    EXPECT_EQ(eelite().blocks.at(2).bytes, (Bytes{9, 0xFF, 0xFF}));
    EXPECT_EQ(progress_calls, (Progress{{1, 3, 1}, {1, 3, 2}, {1, 3, 3}}));
}

// A file that does not parse writes nothing, whatever it held before the fault.
TEST_F(BlockFileImportTest, WritesNothingFromAFileThatDoesNotParse) {
    struct Case {
        const char *name;
        std::string text;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"empty", "", "Zeile 1: Syntax error\n"},
        {"commas", block_text(1, 2, 0, "1, 2"), "Zeile 4: Syntax error\n"},
        {"an empty list for 2 bytes", block_text(1, 0, 0, "") + block_text(2, 2, 0, ""),
         "Zeile 9: Syntax error\n"},
        {"token overflow", block_text(1, 1, 0, "1") + "BLOCK_NUMBER = " + std::string(100, '9'),
         "yylex: Token buffer overflow\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Restarts the record, so that the check on sent() covers this case alone.
        mark();
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(WComWriteFromFileToEefull(h, text_file(c.text), record_progress), 0);
        // Fetching the text also ends the capture, which has to happen before the next round
        // starts a new one.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.err);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "couldnt parse file \n");
        EXPECT_EQ(sent(), Bytes{});
    }
    // The list is not cleared between cases, so this covers all of them.
    EXPECT_TRUE(progress_calls.empty());
    ::testing::internal::CaptureStdout();
    // A null file takes the same path as an unparsable one: the message on standard output and a
    // result of 0.
    EXPECT_EQ(WComWriteFromFileToEelite(h, nullptr, record_progress), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "couldnt parse file \n");
}

TEST_F(BlockFileImportTest, PassesOverABlockThePhoneDoesNotHave) {
    // Status '2' sets store error 2. The import does not count it as a failure: one begin, no
    // retry, no progress call for the block, and the result stays 1.
    fail_begin_writes(2, '2', [] { return true; });
    ASSERT_EQ(WComWriteFromFileToEelite(h, text_file(block_text(1, 1, 0, "1") +
                                                     block_text(2, 1, 0, "2") +
                                                     block_text(3, 1, 0, "3")),
                                        record_progress),
              1);
    EXPECT_EQ(begin_writes(2), 1);
    EXPECT_EQ(pings(), 0); // no reconnection for it
    EXPECT_EQ(progress_calls, (Progress{{1, 3, 1}, {1, 3, 3}}));
    EXPECT_FALSE(eelite().blocks.count(2));
    EXPECT_EQ(eelite().blocks.at(3).bytes, Bytes{3});
}

TEST_F(BlockFileImportTest, RetriesAfterReconnecting) {
    // The phone's own software holds block 2 until it has been pinged twice.
    eelite().in_use.insert(2);
    // The handler keeps its own count in the mutable capture. The sequence is begin refused, ping
    // 1, begin refused, ping 2 which frees the block, begin accepted: three begins and two pings.
    phone->override_answer(0x02, 0x14, [seen = 0](sim::Phone &p, const sim::Frame &request) mutable {
        if (++seen == 2) p.state<sim::stores::StoreModel>().eelite.in_use.clear();
        p.serve_normally(request);
    });
    ASSERT_EQ(WComWriteFromFileToEelite(h, text_file(block_text(2, 1, 0, "2") +
                                                     block_text(1, 1, 0, "1")),
                                        record_progress),
              1);
    EXPECT_EQ(begin_writes(2), 3);
    EXPECT_EQ(pings(), 2);
    // After the refused begin: the switch into service mode over the AT route (its speed
    // ladder, then the first piece of the older spelling, unanswered here), the ping, the
    // begin again.
    const Bytes begin = store_frame({0x01, 2, 0, 1, 0, 0});
    std::string at_route;
    for (int speed = 0; speed < 4; ++speed) at_route += "at^sqwe=1\r";
    at_route += "at^sqv";
    const Bytes expected = concat({begin, Bytes(at_route.begin(), at_route.end()),
                                   frame(0x02, {0x14}), begin});
    const Bytes all = sent();
    // Only the first round is compared, as the second ping and the rest of the import follow it in
    // the record. The length check keeps the iterator arithmetic below within the buffer.
    ASSERT_GE(all.size(), expected.size());
    EXPECT_EQ(hex(Bytes(all.begin(), all.begin() + expected.size())), hex(expected));
    EXPECT_EQ(progress_calls, (Progress{{1, 2, 2}, {1, 2, 1}}));
    EXPECT_EQ(eelite().blocks.at(2).bytes, Bytes{2});
}

// Four attempts, each followed by a reconnection; then the next block, and a result of 0.
TEST_F(BlockFileImportTest, GivesUpABlockAfterFourAttemptsAndSaysSo) {
    // Nothing releases block 2 here, so each of its begins is refused. Block 3 must still be
    // written, although the result is already bound to be 0.
    eelite().in_use.insert(2);
    ASSERT_EQ(WComWriteFromFileToEelite(h, text_file(block_text(1, 1, 0, "1") +
                                                     block_text(2, 1, 0, "2") +
                                                     block_text(3, 1, 0, "3")),
                                        record_progress),
              0);
    EXPECT_EQ(begin_writes(2), 4);
    EXPECT_EQ(pings(), 4);
    EXPECT_EQ(progress_calls, (Progress{{1, 3, 1}, {1, 3, 3}}));
    EXPECT_FALSE(eelite().blocks.count(2));
    EXPECT_EQ(eelite().blocks.at(3).bytes, Bytes{3});
}

// A block passed over for store-error 2 keeps the retries used on it for the next block.
TEST_F(BlockFileImportTest, RetryCountCarriesOverAPassedOverBlock) {
    int attempts_on_1 = 0;
    // The first begin for block 1 is served normally and refused as in use; the second gets the
    // scripted '2', which passes the block over.
    fail_begin_writes(1, '2', [&] { return ++attempts_on_1 == 2; });
    eelite().in_use = {1, 2};
    phone->override_answer(0x02, 0x14, [](sim::Phone &p, const sim::Frame &request) {
        // Pings release block 1 only, so block 2 stays held and uses up what is left of the four
        // attempts: one went to block 1, three remain.
        p.state<sim::stores::StoreModel>().eelite.in_use.erase(1);
        p.serve_normally(request);
    });
    EXPECT_EQ(WComWriteFromFileToEelite(h, text_file(block_text(1, 1, 0, "1") +
                                                     block_text(2, 1, 0, "2")),
                                        record_progress),
              0);
    EXPECT_EQ(begin_writes(1), 2); // "7", then "2"
    EXPECT_EQ(begin_writes(2), 3); // one retry was already used
    EXPECT_TRUE(progress_calls.empty());
}

// The phone goes quiet when block 30 is begun: what came before is written, the rest untouched.
TEST_F(BlockFileImportTest, StopsWhenThePhoneNoLongerAnswers) {
    std::string text;
    for (unsigned id = 10; id < 50; id += 5) text += block_text(id, 2, 1, "1 2");
    // Blocks 30 to 45 exist beforehand with version 9 and content 7, so that an overwritten or
    // half-written block can be told from an untouched one.
    for (unsigned id = 30; id < 50; id += 5) eelite().put(static_cast<uint16_t>(id), 9, {7});
    phone->override_answer(0x14, 0x01, [](sim::Phone &p, const sim::Frame &request) {
        // Looking at the low byte of the identifier is enough because the identifiers used here
        // are all below 256.
        if (request.data[1] == 30) p.go_silent();
        else p.serve_normally(request);
    });
    EXPECT_EQ(WComWriteFromFileToEelite(h, text_file(text), record_progress), 0);
    EXPECT_EQ(progress_calls, (Progress{{10, 45, 10}, {10, 45, 15}, {10, 45, 20}, {10, 45, 25}}));
    for (unsigned id = 10; id < 30; id += 5) {
        EXPECT_EQ(eelite().blocks.at(static_cast<uint16_t>(id)).bytes, (Bytes{1, 2})) << id;
        EXPECT_EQ(eelite().blocks.at(static_cast<uint16_t>(id)).version, 1) << id;
    }
    for (unsigned id = 30; id < 50; id += 5) {
        EXPECT_EQ(eelite().blocks.at(static_cast<uint16_t>(id)).bytes, Bytes{7}) << id;
        EXPECT_EQ(eelite().blocks.at(static_cast<uint16_t>(id)).version, 9) << id;
    }
    // The import ends at block 30 instead of trying the remaining blocks against a silent phone.
    EXPECT_EQ(begin_writes(35), 0);
    EXPECT_EQ(pings(), 3); // one WPingMobile: three attempts
}

// Backup of both stores of one phone, restore into a second, empty phone on COM2.
TEST_F(BlockFileImportTest, BackupRestoresIntoAnotherPhoneBlockForBlock) {
    // The fixed seed makes the data the same on each run. The numbers are reduced with % because
    // the standard fixes the engine's output but not that of its distributions.
    std::mt19937 random(8);
    auto fill = [&](sim::stores::BlockStore &store, uint16_t first) {
        // The sizes below add up to at most 5 * 16192 + 240 * 699 = 248720 bytes, well within this
        // capacity.
        store.capacity = 16u << 20;
        // The set drops duplicates, so the loop runs until 250 different identifiers out of 600
        // are found.
        std::set<uint16_t> ids;
        while (ids.size() < 250) ids.insert(static_cast<uint16_t>(first + random() % 600));
        int n = 0;
        for (uint16_t id : ids) {
            const int kind = n++ % 50;
            // In every 50 blocks one is empty and one has 8193 to 16192 bytes; the others have 0
            // to 699. With 250 blocks that makes five of each special kind.
            const size_t size = kind == 0 ? 0 : kind == 1 ? 8193 + random() % 8000 : random() % 700;
            Bytes bytes(size);
            for (uint8_t &b : bytes) b = static_cast<uint8_t>(random());
            store.put(id, static_cast<uint8_t>(random()), bytes);
        }
    };
    fill(stores().eelite, 0);
    // The export of this store begins at identifier 5000, so lower ones would not reach the file.
    fill(stores().eefull, 5000);

    std::FILE *lite = text_file(""), *full = text_file("");
    ASSERT_EQ(WComWriteUsedBlocksFromEeliteToFile(h, lite, nullptr), 1);
    ASSERT_EQ(WComWriteUsedBlocksFromEefullToFile(h, full, nullptr), 1);

    auto second = std::make_shared<sim::Phone>();
    second->listen(115200);
    sim::plug("COM2", second);
    // The port number counts from zero: 1 opens COM2, where the second phone was just plugged in.
    const QvxHandle h2 = WComOpen(1, 115200);
    ASSERT_NE(h2, QVX_INVALID_HANDLE);
    auto &restored = second->state<sim::stores::StoreModel>();
    restored.eelite.capacity = restored.eefull.capacity = 16u << 20;

    // The export leaves both files positioned at their end. Going back is needed to read from the
    // start, and C also demands a repositioning between writing and reading one stream.
    std::rewind(lite);
    std::rewind(full);
    ASSERT_EQ(WComWriteFromFileToEelite(h2, lite, record_progress), 1);
    // One call for each written block: 250 shows that none was passed over. The list keeps
    // growing, so the second store brings it to 500.
    ASSERT_EQ(progress_calls.size(), 250u);
    ASSERT_EQ(WComWriteFromFileToEefull(h2, full, record_progress), 1);
    ASSERT_EQ(progress_calls.size(), 500u);

    // Equal block counts, together with each source identifier being found in the target, mean
    // that both stores hold the same set of identifiers.
    for (auto [from, to] : {std::pair{&stores().eelite, &restored.eelite},
                            std::pair{&stores().eefull, &restored.eefull}}) {
        ASSERT_EQ(from->blocks.size(), to->blocks.size());
        for (const auto &[id, block] : from->blocks) {
            // Fatal on purpose, because the at() calls below would throw for a missing identifier.
            ASSERT_TRUE(to->blocks.count(id)) << id;
            EXPECT_EQ(to->blocks.at(id).version, block.version) << id;
            EXPECT_EQ(to->blocks.at(id).bytes, block.bytes) << id;
        }
    }
    // The test opened this second handle itself, so it also closes it.
    EXPECT_EQ(WComClose(h2), 1);
}

} // namespace
} // namespace qvx::testing

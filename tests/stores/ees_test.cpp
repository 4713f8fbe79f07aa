/*
 * Drives an EES block store through its library calls against a simulated phone, and checks the
 * frames sent, the flash contents, the last-error word and the message text. The store has a
 * header at 0x104000, a directory of 128 eight-byte entries from 0x104100 and block data from
 * 0x104500. Some tests lay down raw flash contents and then call WEesInit, which formats, repairs
 * or refuses them; others start from a freshly formatted, open store. The library keeps its state
 * between calls, so a store has to be opened before its blocks are used, and mark() starts a new
 * stretch of recorded traffic.
 */
#include "stores/ees_fixture.h"

#include <functional>

namespace qvx::testing {
namespace {

using namespace qvx::sim::ees;

// Puts the low byte first, the order in which addresses travel: 0x104500 becomes 00 45 10 00.
Bytes le32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}
Bytes ping_frame() { return frame(0x02, {0x14}); }
// The count goes out as two bytes, low byte first. A uint8_t parameter keeps the high byte at 0,
// so one request can ask for at most 255 bytes.
Bytes peek_frame(uint32_t address, uint8_t count) {
    return frame(0x02, concat({{0x02}, le32(address), {count, 0x00}}));
}
// Same layout as a peek, with the data after the two length bytes. The cast keeps the low byte of
// the size alone, so a piece must stay under 256 bytes; the pieces expected in these tests hold at
// most 16.
Bytes flash_frame(uint32_t address, const Bytes &bytes) {
    return frame(0x02, concat({{0x71}, le32(address), {static_cast<uint8_t>(bytes.size()), 0x00},
                               bytes}));
}

// Adds nothing to the base fixture: the store is still closed when a test body starts, so each
// test can prepare the flash and then open it itself.
class EesOpenTest : public EesTest {};

TEST_F(EesOpenTest, AnErasedAreaIsFormatted) {
    ASSERT_EQ(WEesInit(h), 1);
    const Bytes signature{'E', 'E', 'S', 'V', 0x00, 0x0A};
    // The order matters as much as the bytes. The signature goes out before the two layout words,
    // so a format that loses power in between leaves a signature without a layout, which a later
    // opening can recognise and finish. Two 16-byte reads of the header are enough here; the
    // directory is not read.
    EXPECT_EQ(sent_frames(), (std::vector<Bytes>{
                                 ping_frame(),
                                 peek_frame(0x104000, 16),
                                 peek_frame(0x104010, 16),
                                 flash_frame(0x104000, signature),
                                 flash_frame(0x104010, {0x00, 0x01}),
                                 flash_frame(0x104012, {0x00, 0x04}),
                             }));
    EXPECT_EQ(memory().read(base, 6), signature);
    // The layout words are stored low byte first: 00 01 reads as 0x0100, where the directory
    // starts, and 00 04 as 0x0400, its size in bytes.
    EXPECT_EQ(memory().read_u16(base + 0x10), 0x0100);
    EXPECT_EQ(memory().read_u16(base + 0x12), 0x0400);
    // The directory's 0x400 bytes hold 1024 / 8 = 128 entries. Data starts at 0x100 + 0x400 =
    // 0x500, which leaves 0x2000 - 0x500 = 0x1B00 = 6912 bytes.
    expect_space(128, 6912);
    // The filler value shows that the call really stores a 0 for an empty store and does not just
    // leave the variable alone.
    uint16_t max = 0xAAAA;
    EXPECT_EQ(WEesGiveMaxLogBlock(&max), 1);
    EXPECT_EQ(max, 0);
    EXPECT_EQ(message(), "");
}

TEST_F(EesOpenTest, AnEntryCutShortBeforeItsStateCostsItsSlotButNoDataSpace) {
    // Power went while the entry's eight bytes were programmed: its block number made it,
    // its length, offset and state did not, so no data followed.
    put_formatted_header();
    // Only the block number is given; the remaining fields stay at the defaults of DirEntry.
    put_entry(0, {.logical = 5});
    ASSERT_EQ(WEesInit(h), 1);
    // The damaged entry uses up one of the 128 slots, since its bytes are no longer erased and
    // cannot take a new entry. No data is charged to it.
    expect_space(127, 6912);
    EXPECT_EQ(WEesDoesBlockExist(5), 0);
    const uint8_t data[4] = {1, 2, 3, 4};
    ASSERT_EQ(WEesWriteBlock(h, 5, 4, data), 1);
    // The new entry goes into slot 1, leaving 126, and its four bytes come off the full 6912. The
    // block number is the same as in the damaged entry, which does not get in the way.
    expect_space(126, 6908);
}

TEST_F(EesOpenTest, AFormatCutShortIsFinished) {
    // The signature made it to flash, the layout did not.
    memory().write(base, {'E', 'E', 'S', 'V', 0x00, 0x0A});
    ASSERT_EQ(WEesInit(h), 1);
    // The whole signature is programmed again although it is already there. Programming the same
    // bits over themselves changes nothing, so finishing a format can simply run all three pieces.
    EXPECT_EQ(flash_writes(), (std::vector<FlashPiece>{
                                  {0x104000, {'E', 'E', 'S', 'V', 0x00, 0x0A}},
                                  {0x104010, {0x00, 0x01}},
                                  {0x104012, {0x00, 0x04}},
                              }));
    expect_space(128, 6912);
}

TEST_F(EesOpenTest, AnEntryTornWhileProgrammedCostsItsSlotButNoDataSpace) {
    // Block 2 holds 10 bytes at offset 0; the power went while entry 1 was programmed, before
    // its state: whatever its length and offset say, no data of its own followed.
    const DirEntry torn[] = {
        {.logical = 7, .length = 0xFFAA},                 // inside its length
        {.logical = 7, .length = 30, .offset = 0xFF5D},   // inside its offset
        {.logical = 7, .length = 3000, .offset = 10},     // all but its state
        {.logical = 0xFF55},                              // inside its block number
    };
    // Each torn entry gets an area of its own, erased and rebuilt, so that what one round wrote
    // cannot hide a failure in the next.
    for (const DirEntry &e : torn) {
        SCOPED_TRACE(::testing::PrintToString(e));
        memory().erase(area_start, area_size);
        put_formatted_header();
        put_block(0, 2, 0, pattern(10, 1));
        put_entry(1, e);
        ASSERT_EQ(WEesInit(h), 1) << message();
        // Two slots are gone, but only block 2's 10 bytes: 6912 - 10 = 6902. Were the torn length
        // of 3000 believed, thousands of usable bytes would be lost.
        expect_space(126, 6902);
        ASSERT_EQ(write_block(7, pattern(4, 2)), 1) << message();
        // The new data starts at offset 10, directly after block 2, and not after the place the
        // torn entry claims. Its entry is number 2 because slot 1 stays spent.
        EXPECT_EQ(entry(2), (DirEntry{7, 4, 10, state::valid}));
        // Opening again checks the harder position: the torn entry now has a good one after it, so
        // the scan of the directory must step over it and not stop there.
        ASSERT_EQ(WEesInit(h), 1) << message();
        EXPECT_EQ(read_block(2), pattern(10, 1));
        EXPECT_EQ(read_block(7), pattern(4, 2));
        expect_space(125, 6898);
    }
}

TEST_F(EesOpenTest, AFormatTornInsideAPieceIsFinished) {
    struct Case {
        const char *name;
        Bytes header; // the first 20 bytes of the area
    };
    // Starts from 20 erased bytes and sets only those named by position, so every byte a case does
    // not mention reads as 0xFF, as it would if programming never got that far.
    auto with = [](std::initializer_list<std::pair<size_t, uint8_t>> bytes) {
        Bytes header(20, 0xFF);
        for (auto [at, value] : bytes) header[at] = value;
        return header;
    };
    const std::initializer_list<std::pair<size_t, uint8_t>> signature = {
        {0, 'E'}, {1, 'E'}, {2, 'S'}, {3, 'V'}, {4, 0x00}, {5, 0x0A}};
    // Lays further bytes over a complete signature, for the cases where the power went later,
    // inside the layout words at 16 to 19.
    auto signed_with = [&](std::initializer_list<std::pair<size_t, uint8_t>> layout) {
        Bytes header = with(signature);
        for (auto [at, value] : layout) header[at] = value;
        return header;
    };
    // Programming flash turns ones into zeros, so a byte caught half-way still has every one of
    // its final value, plus some extra. 0x57 is 'S' (0x53) with 0x04 left over, 0xE5 is 'E' (0x45)
    // with 0xA0 left over, and 0x1F still contains the 0x04 of the directory size. That is why
    // programming the right value over it can complete it.
    const Case cases[] = {
        // 'S' (0x53) with one of its bits still set: refused as foreign bytes before.
        {"signature torn in its third byte", with({{0, 'E'}, {1, 'E'}, {2, 0x57}})},
        {"signature torn in its first byte", with({{0, 0xE5}})},
        // A directory size of 0xFFAA: refused as an unknown version before.
        {"directory size torn in its low byte", signed_with({{16, 0x00}, {17, 0x01}, {18, 0xAA}})},
        // A directory size of 0x1F00 fills the store: it opened with no room for data before.
        {"directory size torn in its high byte",
         signed_with({{16, 0x00}, {17, 0x01}, {18, 0x00}, {19, 0x1F}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        memory().erase(area_start, area_size);
        memory().write(base, c.header);
        // Recording restarts here, so the pieces compared below are those of this opening and not
        // of an earlier round.
        mark();
        const int32_t opened = WEesInit(h);
        EXPECT_EQ(opened, 1) << message();
        // A failed opening is noted and the loop goes on to the next case, since none of the
        // checks below mean anything on a store that is not open.
        if (opened != 1) continue;
        // All three pieces are written whichever one was torn, so the expected list is the same
        // for each case.
        EXPECT_EQ(flash_writes(), (std::vector<FlashPiece>{
                                      {0x104000, {'E', 'E', 'S', 'V', 0x00, 0x0A}},
                                      {0x104010, {0x00, 0x01}},
                                      {0x104012, {0x00, 0x04}},
                                  }));
        expect_space(128, 6912);
        // A full round trip through a reopened store shows that the repaired header is usable, not
        // merely accepted.
        ASSERT_EQ(write_block(4, pattern(6, 3)), 1) << message();
        ASSERT_EQ(WEesInit(h), 1) << message();
        EXPECT_EQ(read_block(4), pattern(6, 3));
    }
}

TEST_F(EesOpenTest, OpeningsThatFail) {
    struct Case {
        const char *name;
        std::function<void()> setup;
        uint16_t error;
        const char *text;
        // How many flash write requests are sent before the opening gives up. With 0, the test
        // also demands that the area is left byte for byte as it was.
        size_t flash_requests;
    };
    // The cases follow the opening's own stages: the signature, the EEFULL marker, the version and
    // layout, the flash writes of a format, the reads, and last the ping. Each setup runs on an
    // erased area and a phone that answers normally, so it only has to add its own disturbance.
    const std::vector<Case> cases = {
        {"foreign bytes", [&] { memory().write(base, {'E', 'E', 'S', 'W', 0x00}); },
         err::format_failed, "Impossible to \"format\" EES, you must erase the whole block\n", 0},
        // A format torn part-way is finished only over an empty directory, and only where the
        // bytes are those a torn format leaves.
        {"torn signature over a directory in use",
         [&] {
             memory().write(base, {'E', 'E', 0x57});
             // This entry makes the directory non-empty. Finishing the format here would treat a
             // store that holds a block as a new one, so the torn signature alone must not be
             // enough.
             put_block(0, 1, 0, pattern(3, 1));
         },
         err::format_failed, "Impossible to \"format\" EES, you must erase the whole block\n", 0},
        {"torn signature with a later byte written",
         [&] { memory().write(base, {'E', 0x55, 'S'}); }, err::format_failed,
         "Impossible to \"format\" EES, you must erase the whole block\n", 0},
        {"torn signature beside written unused bytes",
         [&] {
             memory().write(base, {'E', 'E', 0x57});
             // Byte 8 lies between the signature, which ends at byte 5, and the layout, which
             // begins at byte 16. A format does not write there, so a 0x00 shows that the bytes
             // came from something else.
             memory().write(base + 8, 0x00);
         },
         err::format_failed, "Impossible to \"format\" EES, you must erase the whole block\n", 0},
        {"torn signature beside the EEFULL marker",
         [&] {
             // The marker changes the outcome for a torn signature: it ends in format_failed here,
             // while the marker over an otherwise erased area gives flash_has_eefull in a later
             // case.
             hold_eefull_marker(*phone);
             memory().write(base, {'E', 'E', 0x57});
         },
         err::format_failed, "Impossible to \"format\" EES, you must erase the whole block\n", 0},
        {"torn directory size over a directory in use",
         [&] {
             put_formatted_header();
             // Puts 0xFFAA where the directory size belongs, the same value that is repaired in
             // the test above. The used entry added next is what turns it into a refusal.
             memory().write(base + 0x12, {0xAA, 0xFF});
             put_block(0, 1, 0, pattern(3, 1));
         },
         err::unknown_ees_version, "Unknown EES-Version !\n", 0},
        {"EEFULL marker", [&] { hold_eefull_marker(*phone); }, err::flash_has_eefull,
         "Mobile already contains EEFULL ! Don't touch any more \n", 0},
        {"version 0.11",
         [&] {
             put_formatted_header();
             // Byte 5 is the last byte of the signature, 0x0A in a store this library formats.
             // 0x0B differs only there, and is reported as another version and not as foreign
             // bytes.
             memory().write(base + 5, 0x0B);
         },
         err::unknown_ees_version, "Unknown EES-Version !\n", 0},
        {"directory past the store's end",
         [&] {
             put_formatted_header();
             // The directory would run from 0x1F00 for 0x400 bytes and end at 0x2300, beyond the
             // 0x2000 bytes of the area.
             memory().write_u16(base + 0x10, 0x1F00);
         },
         err::unknown_ees_version, "Unknown EES-Version !\n", 0},
        {"unknown flash while formatting", [&] { fault_flash_requests(1, 0x10); },
         err::unknown_flash, "Unknown Flash in Mobile !\n", 1},
        {"format refused", [&] { fault_flash_requests(2, 0x01); }, err::format_failed,
         "Impossible to \"format\" EES, you must erase the whole block\n", 2},
        {"no answer to a read",
         [&] { phone->override_answer(0x02, 0x02, [](sim::Phone &, const sim::Frame &) {}); },
         err::info_read_failed, "Could not get Information from Mobile \n", 0},
        {"directory entry unreadable",
         [&] {
             put_formatted_header();
             // The counter is held by a shared pointer because the handler is called long after
             // this setup has returned, and because copies of the handler must go on counting
             // together.
             auto reads = std::make_shared<int>(0);
             phone->override_answer(0x02, 0x02, [reads](sim::Phone &p, const sim::Frame &r) {
                 // Header and layout are read, the first directory entry is not.
                 if (++*reads > 2) return;
                 // Answers like a real read for the first two requests: the address is in bytes 1
                 // to 4 of the request and the count in byte 5, as peek_frame builds them.
                 Bytes answer =
                     p.state<sim::PhoneMemory>().read(get_u32(&r.data[1]), r.data[5]);
                 // A read's answer carries the command byte 0x02 before the data, so it has to be
                 // put in front.
                 answer.insert(answer.begin(), 0x02);
                 p.reply(0x02, answer);
             });
         },
         err::info_read_failed, "Could not get Information from Mobile \n", 0},
        {"phone silent", [&] { phone->silent = true; }, err::ping_failed,
         "Could not Ping Mobile", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Flash contents, overrides and silence all outlast a round of the loop, so they are put
        // back before the next setup.
        memory().erase(area_start, area_size);
        phone->clear_overrides();
        phone->silent = false;
        c.setup();
        // Taken after the setup and before the opening, so that a difference can only come from
        // the opening itself.
        const Bytes before = memory().read(area_start, area_size);
        mark();
        EXPECT_EQ(WEesInit(h), 0);
        // The error word combines the function that failed with the reason, so both are checked at
        // once.
        EXPECT_EQ(WComGetLastError(), error_word(fid::WEesInit, c.error));
        EXPECT_EQ(message(), c.text);
        EXPECT_EQ(requests_sent(0x71), c.flash_requests);
        // A format that fails at its second piece has already programmed the signature, so the
        // area may only be compared where no flash request was sent.
        if (c.flash_requests == 0) {
            EXPECT_EQ(memory().read(area_start, area_size), before);
        }
        uint16_t entries = 0, bytes = 0;
        EXPECT_EQ(WEesGiveMaxSpaceValues(&entries, &bytes), 0) << "the store stays closed";
    }
}

TEST_F(EesOpenTest, ASilentPhoneIsPingedThreeTimes) {
    phone->silent = true;
    EXPECT_EQ(WEesInit(h), 0);
    EXPECT_EQ(sent_frames(), std::vector<Bytes>(3, ping_frame()));
    EXPECT_EQ(message(), "Could not Ping Mobile");
    // Each ping waits out the port's 250 ms.
    EXPECT_GE(elapsed_ms(), 750);
    // Three waits of 250 ms make 750, which leaves under 10 ms for the frames themselves. A fourth
    // ping would take the total past 1000.
    EXPECT_LT(elapsed_ms(), 760);
}

// Opens the store before each test, on an area that gets formatted by that. Tests therefore begin
// with 128 free entries, 6912 free bytes and entry 0 at 0x104100, and their recorded traffic does
// not contain the format. If the opening fails, the fatal assertion keeps the test body from
// running.
class EesWriteTest : public EesTest {
  protected:
    void SetUp() override {
        EesTest::SetUp();
        ASSERT_EQ(WEesInit(h), 1);
        mark();
    }
};

TEST_F(EesWriteTest, AFirstWriteAppendsEntryDataAndState) {
    const Bytes data{0x11, 0x22, 0x33, 0x44, 0x55};
    ASSERT_EQ(write_block(3, data), 1);
    // The entry first goes out as Started (0xFFFE), then the data, and only then is its state
    // word, six bytes into the entry, set to Valid (0xFFFC). A cut anywhere before the last frame
    // leaves an entry that does not pass for a finished block.
    EXPECT_EQ(sent_frames(), (std::vector<Bytes>{
                                 ping_frame(),
                                 flash_frame(0x104100, {0x03, 0x00, 0x05, 0x00, 0x00, 0x00, 0xFE, 0xFF}),
                                 flash_frame(0x104500, data),
                                 flash_frame(0x104106, {0xFC, 0xFF}),
                             }));
    // Five bytes are charged as six, because the next block's data has to begin at an even offset:
    // 6912 - 6 = 6906.
    expect_space(127, 6906);
    EXPECT_EQ(WEesDoesBlockExist(3), 1);
    mark();
    EXPECT_EQ(read_block(3), data);
    // A read fetches the entry from flash again and takes length and offset from there, then asks
    // for exactly the five data bytes.
    EXPECT_EQ(sent_frames(), (std::vector<Bytes>{ping_frame(), peek_frame(0x104100, 8),
                                                 peek_frame(0x104500, 5)}));
}

TEST_F(EesWriteTest, ARewriteRetiresTheOldCopyAndKeepsOffsetsEven) {
    ASSERT_EQ(write_block(5, {1, 2, 3}), 1);
    mark();
    ASSERT_EQ(write_block(5, {4, 5, 6}), 1);
    // The old entry is marked Ending (0xFFF8) before the new one is begun, and becomes Invalid
    // (0xFFF0) only once the new one is Valid. A copy of the block is thus in flash at each step.
    // The states FFFE, FFFC, FFF8 and FFF0 each clear one bit more, so they can be programmed over
    // one another without an erase. The new data sits at offset 4, three bytes rounded up.
    EXPECT_EQ(flash_writes(), (std::vector<FlashPiece>{
                                  {0x104106, {0xF8, 0xFF}},
                                  {0x104108, {0x05, 0x00, 0x03, 0x00, 0x04, 0x00, 0xFE, 0xFF}},
                                  {0x104504, {4, 5, 6}},
                                  {0x10410E, {0xFC, 0xFF}},
                                  {0x104106, {0xF0, 0xFF}},
                              }));
    EXPECT_EQ(entry(0), (DirEntry{5, 3, 0, state::invalid}));
    EXPECT_EQ(entry(1), (DirEntry{5, 3, 4, state::valid}));
    EXPECT_EQ(read_block(5), (Bytes{4, 5, 6}));
    // Both copies still count: two entries, and twice four bytes, 6912 - 8 = 6904. Retiring the
    // old copy gives nothing back.
    expect_space(126, 6904);
}

TEST_F(EesWriteTest, DataLongerThanPiecesGoesOutIn16ByteSteps) {
    const Bytes data = pattern(40, 1);
    ASSERT_EQ(write_block(0, data), 1);
    const auto pieces = flash_writes();
    // Entry, three data pieces of 16, 16 and 8 bytes, and the state. The assertion is fatal
    // because the lines below index into the list.
    ASSERT_EQ(pieces.size(), 5u);
    EXPECT_EQ(pieces[1], (FlashPiece{0x104500, Bytes(data.begin(), data.begin() + 16)}));
    EXPECT_EQ(pieces[2], (FlashPiece{0x104510, Bytes(data.begin() + 16, data.begin() + 32)}));
    EXPECT_EQ(pieces[3], (FlashPiece{0x104520, Bytes(data.begin() + 32, data.end())}));
    EXPECT_EQ(read_block(0), data);
}

TEST_F(EesWriteTest, TheDataAreaTakesOneByteLessThanItsSize) {
    // The length must be smaller than the free space, not equal to it, so 6912 bytes into 6912 are
    // turned down while 6911 go in.
    EXPECT_EQ(write_block(1, Bytes(6912, 0x5A)), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WEesWriteBlock, err::no_data_space));
    EXPECT_EQ(message(), "No Space in Data-Area, please use the Garbage-Collection. Space in "
                         "Data-Area: 6912 Bytes, Space in Dir: 1024 Bytes");
    // The space check comes before the first flash request, so the store stays open and the next
    // write can succeed.
    EXPECT_EQ(requests_sent(0x71), 0u);

    const Bytes big = pattern(6911, 3);
    ASSERT_EQ(write_block(1, big), 1);
    EXPECT_EQ(read_block(1), big);
    // 6911 bytes round up to 6912, which uses up the whole data area.
    expect_space(127, 0);
    // With 0 bytes free even an empty block is refused, since 0 is not smaller than 0. The
    // directory figure in the message is 127 free entries of 8 bytes, 1016.
    EXPECT_EQ(write_block(2, {}), 0);
    EXPECT_EQ(message(), "No Space in Data-Area, please use the Garbage-Collection. Space in "
                         "Data-Area: 0 Bytes, Space in Dir: 1016 Bytes");
}

TEST_F(EesTest, AFullDirectoryRefusesWrites) {
    put_formatted_header();
    // Retired entries of length 0 fill all 128 slots without using any data space, so the refusal
    // below can only be about the directory. The same block number in all of them does no harm, as
    // Invalid entries are not current copies.
    for (uint16_t i = 0; i < 128; ++i) put_entry(i, {7, 0, 0, state::invalid});
    ASSERT_EQ(WEesInit(h), 1);
    expect_space(0, 6912);
    mark();
    EXPECT_EQ(write_block(1, {1}), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WEesWriteBlock, err::no_directory_space));
    EXPECT_EQ(message(), "No space in Directory, please use the Garbage-Collection. Space in "
                         "Data-Area: 6912 Bytes");
    EXPECT_EQ(requests_sent(0x71), 0u);
}

TEST_F(EesWriteTest, AnEmptyBlockIsWrittenAndReadBack) {
    ASSERT_EQ(write_block(9, {}), 1);
    EXPECT_EQ(flash_writes().size(), 2u) << "entry and state, no data";
    Bytes buffer(4, 0xEE);
    uint16_t length = 0xAAAA;
    ASSERT_EQ(WEesReadBlock(h, 9, &length, buffer.data()), 1);
    EXPECT_EQ(length, 0);
    // The filler bytes are intact: with a length of 0 the caller's buffer is not written to.
    EXPECT_EQ(buffer, Bytes(4, 0xEE));
}

// The highest block number is worked out while the store is opened and then kept. Neither a write
// nor a delete changes it, so a caller who needs the present value has to open the store again.
TEST_F(EesWriteTest, TheHighestBlockNumberIsTheOpeningsOne) {
    for (uint16_t b = 0; b < 4; ++b) ASSERT_EQ(write_block(b, {static_cast<uint8_t>(b)}), 1);
    ASSERT_EQ(WEesInit(h), 1);
    ASSERT_EQ(write_block(40, {40}), 1);
    uint16_t max = 0;
    ASSERT_EQ(WEesGiveMaxLogBlock(&max), 1);
    // Block 40 exists by now, but the value is still that of the opening, which saw blocks 0 to 3.
    EXPECT_EQ(max, 3);
    ASSERT_EQ(WEesDeleteBlock(h, 3), 1);
    ASSERT_EQ(WEesGiveMaxLogBlock(&max), 1);
    EXPECT_EQ(max, 3);
    ASSERT_EQ(WEesInit(h), 1);
    ASSERT_EQ(WEesGiveMaxLogBlock(&max), 1);
    // The new opening finds blocks 0, 1, 2 and 40, so the value jumps to 40.
    EXPECT_EQ(max, 40);
}

TEST_F(EesWriteTest, ADeleteRetiresTheEntryAndRegainsNoSpace) {
    ASSERT_EQ(write_block(2, {1, 2, 3, 4}), 1);
    expect_space(127, 6908);
    mark();
    ASSERT_EQ(WEesDeleteBlock(h, 2), 1);
    // One flash write is enough: the state goes straight from Valid (0xFFFC) to Invalid (0xFFF0),
    // clearing two bits together, as there is no new copy to wait for.
    EXPECT_EQ(sent_frames(), (std::vector<Bytes>{ping_frame(), flash_frame(0x104106, {0xF0, 0xFF})}));
    expect_space(127, 6908);
    EXPECT_EQ(WEesDoesBlockExist(2), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WEesDoesBlockExist, err::block_missing));

    Bytes buffer(8);
    uint16_t length = 0;
    EXPECT_EQ(WEesReadBlock(h, 2, &length, buffer.data()), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WEesReadBlock, err::block_missing));
    EXPECT_EQ(message(), "Block 2 doesn't exist in EES");

    // Deleting it again touches nothing and leaves the message as it was.
    mark();
    EXPECT_EQ(WEesDeleteBlock(h, 2), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WEesDeleteBlock, err::block_missing));
    EXPECT_EQ(message(), "Block 2 doesn't exist in EES");
    EXPECT_TRUE(sent().empty());

    // A reopened store still counts the retired entry and its data.
    ASSERT_EQ(WEesInit(h), 1);
    expect_space(127, 6908);
}

// Block numbers run from 0 to 99. A larger one is answered as a missing block before the phone is
// contacted, even for a write, so not so much as a ping is sent.
TEST_F(EesWriteTest, BlockNumbersFrom100OnAreRefused) {
    uint16_t length = 0;
    Bytes buffer(8);
    mark();
    EXPECT_EQ(write_block(100, {1}), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WEesWriteBlock, err::block_missing));
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(WEesReadBlock(h, 100, &length, buffer.data()), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WEesReadBlock, err::block_missing));
    EXPECT_EQ(message(), "Block 100 doesn't exist in EES");
    EXPECT_EQ(WEesDeleteBlock(h, 0xFFFE), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WEesDeleteBlock, err::block_missing));
    EXPECT_EQ(WEesDoesBlockExist(100), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WEesDoesBlockExist, err::block_missing));
}

TEST_F(EesWriteTest, DataMissingIsRefusedBeforeTheEntryIsWritten) {
    // An entry left Started without its data would need a repair by hand at the next opening.
    ASSERT_EQ(write_block(4, {1, 2}), 1);
    // Kept in order to show that this refusal sets the error word but leaves the message text
    // alone.
    const std::string before = message();
    mark();
    EXPECT_EQ(WEesWriteBlock(h, 4, 3, nullptr), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WEesWriteBlock, err::null_pointer));
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(message(), before);
    // Length 0 makes the pointer irrelevant, so null is accepted here. It also shows that the
    // store is still open after the refusal.
    EXPECT_EQ(WEesWriteBlock(h, 5, 0, nullptr), 1) << "an empty block needs no data";
    EXPECT_EQ(read_block(4), (Bytes{1, 2}));
}

TEST_F(EesTest, EntriesOfHighBlockNumbersAreCountedButNeverTouched) {
    // Written by other software: a Valid block 150 with the highest data, an Ending block 200.
    put_formatted_header();
    put_block(0, 150, 0, pattern(10, 1));
    put_block(1, 200, 10, pattern(6, 2), state::ending);
    put_block(2, 4, 16, {9});
    ASSERT_EQ(WEesInit(h), 1);
    EXPECT_EQ(requests_sent(0x71), 0u) << "the Ending entry of block 200 is left alone";
    // Three entries are used, and 10 + 6 + 2 = 18 bytes, the single byte of block 4 rounded up.
    // Leaving out the high-numbered blocks would let later writes land on their data.
    expect_space(125, 6912 - 18);
    uint16_t max = 0;
    ASSERT_EQ(WEesGiveMaxLogBlock(&max), 1);
    // Block 150 is Valid, yet it does not count towards the highest number, which covers only the
    // numbers the library accepts.
    EXPECT_EQ(max, 4);
    ASSERT_EQ(write_block(7, {1, 2}), 1);
    // The next write takes the slot and the offset after all three entries, including the two it
    // does not manage.
    EXPECT_EQ(entry(3), (DirEntry{7, 2, 18, state::valid}));
    EXPECT_EQ(memory().read(data_area, 10), pattern(10, 1));
    EXPECT_EQ(entry(1).state, state::ending);
}

TEST_F(EesWriteTest, TheStoredLengthMustFitTheDataArea) {
    ASSERT_EQ(write_block(1, {1, 2}), 1);
    // Flash changed behind the library's back: a length that would overrun the caller's buffer.
    memory().write_u16(directory + 2, 0x2000);
    uint16_t length = 0xAAAA;
    // As large as the whole data area, 8192 - 1280 = 6912 bytes. The stored length of 0x2000 is
    // larger than that, so it has to be caught before any data is copied.
    Bytes buffer(8192 - 0x500);
    EXPECT_EQ(WEesReadBlock(h, 1, &length, buffer.data()), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WEesReadBlock, err::block_read_failed));
    EXPECT_EQ(message(), "Error reading Block 1 from EES");
    // The caller's length is set only by a successful read; after this failure it still has its
    // filler value.
    EXPECT_EQ(length, 0xAAAA);
}

TEST_F(EesWriteTest, AnUnreadableBlock) {
    ASSERT_EQ(write_block(1, {1, 2}), 1);
    // Swallows read requests only. The ping is still answered, so the failure is reported as an
    // unreadable block and not as a silent phone.
    phone->override_answer(0x02, 0x02, [](sim::Phone &, const sim::Frame &) {});
    uint16_t length = 0;
    Bytes buffer(8);
    EXPECT_EQ(WEesReadBlock(h, 1, &length, buffer.data()), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WEesReadBlock, err::block_read_failed));
    EXPECT_EQ(message(), "Error reading Block 1 from EES");
}

// ---- Failed flash writes ----------------------------------------------------------------

TEST_F(EesWriteTest, FailedWritesReportTheirStepAndCloseTheStore) {
    // Describes one failing step of a rewrite. A status is the byte the phone answers with; an
    // empty one stands for no answer at all.
    struct Case {
        const char *name;
        size_t request; // which flash request of a rewrite fails (1 Ending, 2 entry, 3 data,
                        // 4 Valid, 5 Invalid)
        std::optional<uint8_t> status;
        uint16_t error;
        const char *text;
    };
    // Status 0x10 is reported as unknown flash for the Ending state, the entry and the data, but
    // as a missing acknowledgment when it comes at the change to Valid.
    const std::vector<Case> cases = {
        {"old entry refused", 1, 0x01, err::no_write_ack, "Error while writing DIR"},
        {"old entry on unknown flash", 1, 0x10, err::unknown_flash, "Unknown Flash in Mobile"},
        {"entry unacknowledged", 2, std::nullopt, err::no_write_ack, "Error while writing DIR"},
        {"entry on unknown flash", 2, 0x10, err::unknown_flash, "Unknown Flash in Mobile"},
        {"data refused", 3, 0x01, err::no_write_ack, "Error while writing Data"},
        {"data on unknown flash", 3, 0x10, err::unknown_flash, "Unknown Flash in Mobile"},
        {"Valid on unknown flash", 4, 0x10, err::no_write_ack, "Error while writing DIR"},
        {"Invalid unacknowledged", 5, std::nullopt, err::no_write_ack, "Error while writing DIR"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        memory().erase(area_start, area_size);
        phone->clear_overrides();
        ASSERT_EQ(WEesInit(h), 1);
        // Block 6 has to exist already, because only a rewrite goes through all five steps. Its
        // three bytes fit one piece, so request numbers and steps coincide.
        ASSERT_EQ(write_block(6, {1, 2, 3}), 1);
        // An answered refusal ends the write at once, so one fault will do. Silence is retried, so
        // three attempts in a row have to go unanswered before the step fails.
        fault_flash_requests(c.request, c.status, c.status ? 1 : 3);
        mark();
        EXPECT_EQ(write_block(6, {4, 5, 6}), 0);
        EXPECT_EQ(WComGetLastError(), error_word(fid::WEesWriteBlock, c.error));
        EXPECT_EQ(message(), c.text);
        // For an entry that is not acknowledged this is 2 + 2 = 4: one request for the Ending
        // state and three attempts at the entry.
        EXPECT_EQ(requests_sent(0x71), c.request + (c.status ? 0 : 2)) << "nothing after the failure";
        // The counters no longer match the flash, so nothing more is written until reopened.
        EXPECT_EQ(write_block(7, {7}), 0);
        EXPECT_EQ(WComGetLastError(), error_word(fid::WEesWriteBlock, err::ees_not_initialised));
        EXPECT_EQ(message(), "EES is not initialised");
    }
}

TEST_F(EesWriteTest, AfterAFailedWriteNothingLandsOnWhatItLeft) {
    ASSERT_EQ(write_block(6, {1, 2, 3}), 1);
    // The new entry and its data reach the flash, the Valid state does not.
    fault_flash_requests(5, 0x01);
    // The requests are Ending, the entry, two data pieces (16 and 4 bytes) and Valid, which makes
    // the fifth the one that fails. It leaves entry 0 Ending and entry 1 Started.
    ASSERT_EQ(write_block(6, pattern(20, 9)), 0);
    phone->clear_overrides();
    // The opening will not choose between an Ending and a Started copy of a block. It names both
    // entries and leaves it to the caller to retire one.
    ASSERT_EQ(WEesInit(h), 0);
    EXPECT_EQ(message(), "Logischer Block 6 umkopieren, Starting: 1 Ending 0\n");
    ASSERT_EQ(WEesDeleteBlockWithPhysicalNr(h, 1), 1);
    ASSERT_EQ(WEesInit(h), 1);
    EXPECT_EQ(read_block(6), (Bytes{1, 2, 3}));
    ASSERT_EQ(write_block(8, {8}), 1);
    EXPECT_EQ(entry(1), (DirEntry{6, 20, 4, state::invalid}));
    // The leftover data occupies offsets 4 to 23, so the copy begins at 4 + 20 = 24 and block 8
    // after it at 28.
    EXPECT_EQ(entry(2), (DirEntry{6, 3, 24, state::valid})) << "copied anew past the leftovers";
    EXPECT_EQ(entry(3), (DirEntry{8, 1, 28, state::valid}));
    // The abandoned 20 bytes are unchanged, which proves that nothing was programmed over them.
    EXPECT_EQ(memory().read(data_area + 4, 20), pattern(20, 9));
}

TEST_F(EesWriteTest, AnUnacknowledgedPieceIsTriedThreeTimes) {
    fault_flash_requests(1, std::nullopt, 3);
    mark();
    EXPECT_EQ(write_block(1, {1}), 0);
    const FlashPiece entry_piece{0x104100, {0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFE, 0xFF}};
    // Each attempt repeats the identical piece at the same address, so it does no harm if an
    // earlier attempt did reach the flash.
    EXPECT_EQ(flash_writes(), std::vector<FlashPiece>(3, entry_piece));
    EXPECT_EQ(message(), "Error while writing DIR");
    // Three waits of the port's 250 ms, beside the line time of the frames.
    EXPECT_GE(elapsed_ms(), 750);
    EXPECT_LT(elapsed_ms(), 770);
}

TEST_F(EesWriteTest, AcknowledgmentsThatCount) {
    // A lost answer is made up by the next attempt; an answer without status counts as done.
    fault_flash_requests(2, std::nullopt);
    ASSERT_EQ(write_block(1, {1, 2}), 1);
    // Entry, the data twice, and the state. Only the unanswered piece is sent again, not the whole
    // block.
    EXPECT_EQ(flash_writes().size(), 4u);
    // Programs the flash as asked but replies with the bare command byte. The bytes to program
    // start at index 7, after the command, four address bytes and two length bytes.
    phone->override_answer(0x02, 0x71, [](sim::Phone &p, const sim::Frame &r) {
        p.state<sim::PhoneMemory>().program_flash(get_u32(&r.data[1]), &r.data[7],
                                                  r.data.size() - 7);
        p.reply(0x02, {0x71});
    });
    ASSERT_EQ(write_block(2, {3}), 1);
    EXPECT_EQ(read_block(1), (Bytes{1, 2}));
    EXPECT_EQ(read_block(2), (Bytes{3}));
}

// Unlike a failed write, a failed delete does not close the store: the entry is still Valid and
// none of the counters depended on the step, so the block can be read afterwards.
TEST_F(EesWriteTest, AFailedDeleteKeepsTheBlock) {
    ASSERT_EQ(write_block(2, {5}), 1);
    fault_flash_requests(1, 0x10);
    EXPECT_EQ(WEesDeleteBlock(h, 2), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WEesDeleteBlock, err::unknown_flash));
    EXPECT_EQ(message(), "Unknown Flash in Mobile");
    fault_flash_requests(1, 0x01);
    EXPECT_EQ(WEesDeleteBlock(h, 2), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WEesDeleteBlock, err::no_write_ack));
    EXPECT_EQ(message(), "Error while deleting DIR-Entry");
    phone->clear_overrides();
    EXPECT_EQ(read_block(2), (Bytes{5}));
}

// ---- Repairs at the opening ----------------------------------------------------------------

TEST_F(EesTest, AnEndingEntryWithANewerValidCopyIsRetired) {
    put_formatted_header();
    put_block(0, 2, 0, {1, 1}, state::ending);
    put_block(1, 2, 2, {2, 2});
    ASSERT_EQ(WEesInit(h), 1);
    // The Valid copy is complete, so retiring entry 0 is all that is left of the interrupted
    // rewrite. No data is copied.
    EXPECT_EQ(flash_writes(), (std::vector<FlashPiece>{{0x104106, {0xF0, 0xFF}}}));
    EXPECT_EQ(entry(0).state, state::invalid);
    EXPECT_EQ(read_block(2), (Bytes{2, 2}));
    expect_space(126, 6908);
}

// Whether the store can be worked on after a failed repair depends on the cause. A refusal or
// silence leaves it Inconsistent, open for retiring entries by number; unknown flash closes it.
// The 65535 in the message stands where a Started entry's number would be, as there is none.
TEST_F(EesTest, RetiringAReplacedEndingEntryFails) {
    struct Case {
        std::optional<uint8_t> status;
        uint16_t error;
        const char *text;
        bool inconsistent;
    };
    for (const Case &c : std::vector<Case>{
             {0x01, err::invalid_block_state,
              "Logischer Block 2 umkopieren, Starting: 65535 Ending 0\n", true},
             {std::nullopt, err::invalid_block_state,
              "Logischer Block 2 umkopieren, Starting: 65535 Ending 0\n", true},
             {0x10, err::unknown_flash, "Unknown Flash in Mobile", false},
         }) {
        SCOPED_TRACE(c.text);
        phone->clear_overrides();
        memory().erase(area_start, area_size);
        put_formatted_header();
        put_block(0, 2, 0, {1, 1}, state::ending);
        put_block(1, 2, 2, {2, 2});
        fault_flash_requests(1, c.status, c.status ? 1 : 3);
        EXPECT_EQ(WEesInit(h), 0);
        EXPECT_EQ(WComGetLastError(), error_word(fid::WEesInit, c.error));
        EXPECT_EQ(message(), c.text);
        // Closing tells the two states apart: it succeeds on an Inconsistent store and fails on
        // one that is already closed.
        EXPECT_EQ(WEesDeact(), c.inconsistent ? 1 : 0) << "Inconsistent, or Closed";
        phone->clear_overrides();
        // The failed attempt changed nothing that matters, so with the phone answering again the
        // same repair simply goes through.
        ASSERT_EQ(WEesInit(h), 1);
        EXPECT_EQ(read_block(2), (Bytes{2, 2}));
    }
}

TEST_F(EesTest, AnInterruptedRewriteIsRepairedByEntryNumber) {
    put_formatted_header();
    put_block(0, 1, 0, {7});
    put_block(1, 2, 2, {1, 1}, state::ending);
    put_block(2, 2, 4, {2, 0}, state::started); // its data may be incomplete
    ASSERT_EQ(WEesInit(h), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WEesInit, err::invalid_block_state));
    // Both numbers are entry numbers, not block numbers, and are meant for
    // WEesDeleteBlockWithPhysicalNr: 2 drops the unfinished new copy.
    EXPECT_EQ(message(), "Logischer Block 2 umkopieren, Starting: 2 Ending 1\n");
    EXPECT_EQ(requests_sent(0x71), 0u);

    // Inconsistent: only retiring entries and closing work.
    uint16_t length = 0, free_entries = 0, free_bytes = 0;
    Bytes buffer(8);
    EXPECT_EQ(WEesReadBlock(h, 1, &length, buffer.data()), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WEesReadBlock, err::ees_not_initialised));
    EXPECT_EQ(write_block(1, {1}), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WEesWriteBlock, err::ees_not_initialised));
    EXPECT_EQ(WEesGiveMaxSpaceValues(&free_entries, &free_bytes), 0);
    EXPECT_EQ(WEesDoesBlockExist(1), 0);
    EXPECT_EQ(WEesDeleteBlock(h, 1), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WEesDeleteBlock, err::ees_not_initialised));

    mark();
    ASSERT_EQ(WEesDeleteBlockWithPhysicalNr(h, 2), 1);
    // The entry is read before it is retired. Entry 2 is at 0x104100 + 2 * 8 = 0x104110, and its
    // state word six bytes further on.
    EXPECT_EQ(sent_frames(), (std::vector<Bytes>{ping_frame(), peek_frame(0x104110, 8),
                                                 flash_frame(0x104116, {0xF0, 0xFF})}));
    EXPECT_EQ(write_block(1, {1}), 0) << "the store must be opened again";

    // The old copy is now the block's only one: the opening copies it anew.
    mark();
    ASSERT_EQ(WEesInit(h), 1);
    // The copy uses the next free slot, entry 3, and offset 6, behind the data of all three
    // earlier entries. No Ending state is written for the old entry because it already has it; it
    // is retired last, once the copy is Valid.
    EXPECT_EQ(flash_writes(), (std::vector<FlashPiece>{
                                  {0x104118, {0x02, 0x00, 0x02, 0x00, 0x06, 0x00, 0xFE, 0xFF}},
                                  {0x104506, {1, 1}},
                                  {0x10411E, {0xFC, 0xFF}},
                                  {0x10410E, {0xF0, 0xFF}},
                              }));
    EXPECT_EQ(read_block(2), (Bytes{1, 1}));
    EXPECT_EQ(read_block(1), (Bytes{7}));
    // Four entries used, and four blocks of data at two bytes each: 6912 - 8 = 6904.
    expect_space(124, 6904);
}

TEST_F(EesTest, EveryEndingEntryIsJudgedAndStartedPairsByBlock) {
    put_formatted_header();
    put_block(0, 1, 0, {1}, state::ending);  // interrupted rewrite of block 1, with entry 3
    put_block(1, 2, 2, {2}, state::ending);  // replaced by entry 2
    put_block(2, 2, 4, {3});
    put_block(3, 1, 6, {4}, state::started);
    put_block(4, 5, 8, {5}, state::ending);  // the only copy of block 5
    ASSERT_EQ(WEesInit(h), 0);
    EXPECT_EQ(message(), "Logischer Block 1 umkopieren, Starting: 3 Ending 0\n");
    // Entry 1 could have been retired right away, but the unresolved pair of block 1 stops the
    // opening before it writes anything.
    EXPECT_EQ(requests_sent(0x71), 0u);
    ASSERT_EQ(WEesDeleteBlockWithPhysicalNr(h, 3), 1);
    mark();
    ASSERT_EQ(WEesInit(h), 1);
    // Ending entries are dealt with in directory order: entry 0 is copied to entry 5, entry 1 is
    // retired because entry 2 replaces it, and entry 4 is copied to entry 6. The five old blocks
    // take two bytes each, so the copies go to offsets 10 and 12.
    EXPECT_EQ(flash_writes(), (std::vector<FlashPiece>{
                                  {0x104128, {0x01, 0x00, 0x01, 0x00, 0x0A, 0x00, 0xFE, 0xFF}},
                                  {0x10450A, {1}},
                                  {0x10412E, {0xFC, 0xFF}},
                                  {0x104106, {0xF0, 0xFF}},
                                  {0x10410E, {0xF0, 0xFF}},
                                  {0x104130, {0x05, 0x00, 0x01, 0x00, 0x0C, 0x00, 0xFE, 0xFF}},
                                  {0x10450C, {5}},
                                  {0x104136, {0xFC, 0xFF}},
                                  {0x104126, {0xF0, 0xFF}},
                              }));
    EXPECT_EQ(entry(1).state, state::invalid);
    EXPECT_EQ(entry(0).state, state::invalid);
    EXPECT_EQ(entry(4).state, state::invalid);
    EXPECT_EQ(entry(5), (DirEntry{1, 1, 10, state::valid}));
    EXPECT_EQ(entry(6), (DirEntry{5, 1, 12, state::valid}));
    EXPECT_EQ(read_block(1), (Bytes{1}));
    EXPECT_EQ(read_block(2), (Bytes{3}));
    EXPECT_EQ(read_block(5), (Bytes{5}));
}

// A Started entry needs an Ending entry of the same block to count as an interrupted rewrite.
// Without one there is no older copy to fall back on, and an Ending entry of some other block does
// not help.
TEST_F(EesTest, StartedEntriesWithoutTheirBlocksEndingEntry) {
    struct Case {
        const char *name;
        std::function<void()> setup;
        const char *text;
        // The entry number named in the message, which is also the last entry that can be retired
        // until the store is opened again.
        uint16_t stopped_at;
    };
    const std::vector<Case> cases = {
        {"first write interrupted", [&] { put_block(0, 4, 0, {1}, state::started); },
         "Logischer Block 4 hat ungueltigen Zustand: Started im Phys-Block 0", 0},
        {"beside another block's Ending entry",
         [&] {
             put_block(0, 2, 0, {1}, state::ending);
             put_block(1, 7, 2, {2}, state::started);
         },
         "Logischer Block 7 hat ungueltigen Zustand: Started im Phys-Block 1", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        memory().erase(area_start, area_size);
        put_formatted_header();
        c.setup();
        EXPECT_EQ(WEesInit(h), 0);
        EXPECT_EQ(WComGetLastError(), error_word(fid::WEesInit, err::invalid_block_state));
        EXPECT_EQ(message(), c.text);
        // The entry the message names can be retired, and nothing past it.
        EXPECT_EQ(WEesDeleteBlockWithPhysicalNr(h, c.stopped_at + 1), 0);
        EXPECT_EQ(WComGetLastError(),
                  error_word(fid::WEesDeleteBlockWithPhysicalNr, err::block_missing));
        ASSERT_EQ(WEesDeleteBlockWithPhysicalNr(h, c.stopped_at), 1);
        ASSERT_EQ(WEesInit(h), 1);
        // The unfinished block is gone for good: 4 in the first case, 7 in the second.
        EXPECT_EQ(WEesDoesBlockExist(c.stopped_at == 0 ? 4 : 7), 0);
    }
}

// Two Valid copies give no hint which is newer, so the opening stops and names both entries. The
// caller decides by retiring one; here entry 0 goes and the data of entry 2 remains.
TEST_F(EesTest, ABlockValidTwice) {
    put_formatted_header();
    put_block(0, 1, 0, {1});
    put_block(1, 3, 2, {3});
    put_block(2, 1, 4, {2});
    ASSERT_EQ(WEesInit(h), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WEesInit, err::block_valid_twice));
    EXPECT_EQ(message(), "Logischer Block 1 ist physikalisch im Block 0 und im Block 2 definiert !");
    ASSERT_EQ(WEesDeleteBlockWithPhysicalNr(h, 0), 1);
    ASSERT_EQ(WEesInit(h), 1);
    EXPECT_EQ(read_block(1), (Bytes{2}));
}

TEST_F(EesTest, AnOrphanedEndingEntryIsCopiedAnew) {
    // Power went after the old copy became Ending and before the new entry was written.
    put_formatted_header();
    put_block(0, 8, 0, pattern(20, 4), state::ending);
    put_block(1, 9, 20, {9});
    ASSERT_EQ(WEesInit(h), 1);
    const Bytes data = pattern(20, 4);
    // Block 9's single byte at offset 20 takes up two, so the copy starts at 22 (0x16). Its 20
    // bytes go out as 16 and 4, the second piece at 0x104516 + 16 = 0x104526.
    EXPECT_EQ(flash_writes(), (std::vector<FlashPiece>{
                                  {0x104110, {0x08, 0x00, 0x14, 0x00, 0x16, 0x00, 0xFE, 0xFF}},
                                  {0x104516, Bytes(data.begin(), data.begin() + 16)},
                                  {0x104526, Bytes(data.begin() + 16, data.end())},
                                  {0x104116, {0xFC, 0xFF}},
                                  {0x104106, {0xF0, 0xFF}},
                              }));
    EXPECT_EQ(read_block(8), data);
    // Three entries are used, and 20 + 2 + 20 = 42 bytes.
    expect_space(125, 6912 - 42);
    uint16_t max = 0;
    ASSERT_EQ(WEesGiveMaxLogBlock(&max), 1);
    EXPECT_EQ(max, 9);
    ASSERT_EQ(WEesInit(h), 1);
    EXPECT_EQ(read_block(8), data);
}

TEST_F(EesTest, AnOrphanedEndingEntryWithoutRoomStaysTheCurrentCopy) {
    put_formatted_header();
    put_block(0, 12, 0, {1, 2, 3}, state::ending);
    // Fills the remaining 127 slots so that there is no entry left to copy into.
    for (uint16_t i = 1; i < 128; ++i) put_entry(i, {30, 0, 4, state::invalid});
    ASSERT_EQ(WEesInit(h), 1);
    EXPECT_EQ(requests_sent(0x71), 0u);
    // The opening still succeeds, and the Ending entry serves as the block's current copy: it can
    // be read, counts for the highest number and can be deleted.
    EXPECT_EQ(entry(0).state, state::ending);
    EXPECT_EQ(read_block(12), (Bytes{1, 2, 3}));
    uint16_t max = 0;
    ASSERT_EQ(WEesGiveMaxLogBlock(&max), 1);
    EXPECT_EQ(max, 12);
    ASSERT_EQ(WEesDeleteBlock(h, 12), 1);
    EXPECT_EQ(entry(0).state, state::invalid);
}

TEST_F(EesTest, AKeptEndingEntryIsRetiredByTheBlocksNextWrite) {
    put_formatted_header();
    put_block(0, 12, 0, {1, 2, 3}, state::ending);
    for (uint16_t i = 1; i < 127; ++i) put_entry(i, {30, 0, 4, state::invalid});
    // One entry free, but not enough data room for a copy: the entry is kept.
    put_entry(126, {30, 6905, 4, state::invalid});
    ASSERT_EQ(WEesInit(h), 1);
    // Entry 126 ends at 4 + 6905 = 6909, rounded up to 6910, which leaves 2 bytes. The three bytes
    // of block 12 do not fit, but a one-byte block does.
    expect_space(1, 2);
    ASSERT_EQ(write_block(12, {4}), 1);
    // The old entry was already Ending when the write began, and still it is retired once the new
    // copy is Valid.
    EXPECT_EQ(entry(0).state, state::invalid);
    EXPECT_EQ(entry(127), (DirEntry{12, 1, 6910, state::valid}));
    EXPECT_EQ(read_block(12), (Bytes{4}));
}

TEST_F(EesTest, AKeptEndingEntryAndALaterValidCopyAreNotValidTwice) {
    // The kept copy's next write made its new copy Valid; power went before the old was retired.
    put_formatted_header();
    put_block(0, 12, 0, {1, 2, 3}, state::ending);
    put_block(1, 12, 4, {4});
    ASSERT_EQ(WEesInit(h), 1);
    // Only two Valid entries are a conflict. An Ending one beside a Valid one is an unfinished
    // rewrite, so it is retired and the later copy stays.
    EXPECT_EQ(flash_writes(), (std::vector<FlashPiece>{{0x104106, {0xF0, 0xFF}}}));
    EXPECT_EQ(read_block(12), (Bytes{4}));
}

TEST_F(EesTest, TheOpeningsOwnCopyFails) {
    struct Case {
        const char *name;
        // One step fewer than a rewrite, because the old entry is already Ending when the opening
        // starts to copy it.
        size_t request; // 1 entry, 2 data, 3 Valid, 4 Invalid
        std::optional<uint8_t> status;
        uint16_t error;
        const char *text;
    };
    // Unknown flash at the change to Valid is reported as such here, while the same answer during
    // an ordinary rewrite is reported as a missing acknowledgment.
    const std::vector<Case> cases = {
        {"entry refused", 1, 0x01, err::invalid_block_state,
         "Logischer Block 8 umkopieren, Starting: 65535 Ending 0\n"},
        {"data unacknowledged", 2, std::nullopt, err::invalid_block_state,
         "Logischer Block 8 umkopieren, Starting: 65535 Ending 0\n"},
        {"Valid on unknown flash", 3, 0x10, err::unknown_flash, "Unknown Flash in Mobile"},
        {"retiring the old copy refused", 4, 0x01, err::invalid_block_state,
         "Logischer Block 8 umkopieren, Starting: 65535 Ending 0\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        memory().erase(area_start, area_size);
        phone->clear_overrides();
        put_formatted_header();
        put_block(0, 8, 0, {1, 2, 3}, state::ending);
        fault_flash_requests(c.request, c.status, c.status ? 1 : 3);
        EXPECT_EQ(WEesInit(h), 0);
        EXPECT_EQ(WComGetLastError(), error_word(fid::WEesInit, c.error));
        EXPECT_EQ(message(), c.text);
        // Inconsistent lets entries be retired; Closed does not.
        const bool inconsistent = c.error == err::invalid_block_state;
        // Entry 5 was never used, so an Inconsistent store looks for it and reports it missing,
        // while a closed one refuses before looking. The call tells the states apart without
        // changing the flash.
        EXPECT_EQ(WEesDeleteBlockWithPhysicalNr(h, 5), 0);
        EXPECT_EQ(WComGetLastError(),
                  error_word(fid::WEesDeleteBlockWithPhysicalNr,
                             inconsistent ? err::block_missing : err::ees_not_initialised));
        // A later opening finds what the copy got to and finishes it, by hand where it asks.
        phone->clear_overrides();
        int32_t opened = WEesInit(h);
        // Needed where the copy stopped with entry 1 Started, after a failure in the data or at
        // Valid. A refused entry leaves the slot unused, and a copy already Valid merely needs the
        // old entry retired, so those cases open at once.
        if (!opened) {
            EXPECT_EQ(message(), "Logischer Block 8 umkopieren, Starting: 1 Ending 0\n");
            ASSERT_EQ(WEesDeleteBlockWithPhysicalNr(h, 1), 1);
            opened = WEesInit(h);
        }
        ASSERT_EQ(opened, 1);
        EXPECT_EQ(read_block(8), (Bytes{1, 2, 3}));
        EXPECT_EQ(entry(0).state, state::invalid);
    }
}

// ---- Entry numbers, states, the odd ones ----------------------------------------------------

TEST_F(EesWriteTest, RetiringByEntryNumberRefusesANeverUsedEntry) {
    ASSERT_EQ(write_block(1, {1}), 1);
    mark();
    // Entry 1 is the first unused slot. Writing an Invalid state into it would spoil the place of
    // the next block, so it is refused like entry 2 beyond it.
    EXPECT_EQ(WEesDeleteBlockWithPhysicalNr(h, 1), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WEesDeleteBlockWithPhysicalNr, err::block_missing));
    EXPECT_EQ(requests_sent(0x71), 0u);
    EXPECT_EQ(WEesDeleteBlockWithPhysicalNr(h, 2), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WEesDeleteBlockWithPhysicalNr, err::block_missing));
    ASSERT_EQ(write_block(2, {2}), 1) << "entry 1 can still be written";
    ASSERT_EQ(WEesDeleteBlockWithPhysicalNr(h, 0), 1);
    EXPECT_EQ(WEesDoesBlockExist(1), 0);
    EXPECT_EQ(message(), "");
}

TEST_F(EesTest, RetiringByEntryNumberPastAFullDirectoryWritesNothing) {
    // Entry 128 of a full directory would be the first bytes of the data area.
    put_formatted_header();
    // The last two bytes are 0xFF on purpose. Read as an entry, these eight bytes would have an
    // erased state word at 0x104506, and retiring it would turn the block's FF FF into F0 FF.
    put_block(0, 0, 0, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0xFF, 0xFF});
    for (uint16_t i = 1; i < 128; ++i) put_entry(i, {0, 8, 0, state::invalid});
    ASSERT_EQ(WEesInit(h), 1);
    expect_space(0, 6904);
    mark();
    // 0x104100 + 128 * 8 is 0x104500, the first byte of block data, so the number has to be
    // checked against the size of the directory.
    EXPECT_EQ(WEesDeleteBlockWithPhysicalNr(h, 128), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WEesDeleteBlockWithPhysicalNr, err::block_missing));
    EXPECT_EQ(requests_sent(0x71), 0u);
    const Bytes block0 = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0xFF, 0xFF};
    EXPECT_EQ(read_block(0), block0);
    ASSERT_EQ(WEesInit(h), 1);
    EXPECT_EQ(read_block(0), block0);
}

TEST_F(EesWriteTest, NullPointersAreRefusedBeforeAnythingIsSent) {
    uint16_t number = 0;
    // Starts at 7 so that the check after the loop can show it was set to 0 by the refused read.
    uint32_t got = 7;
    struct Case {
        const char *name;
        std::function<uint32_t()> call;
        uint32_t error; // 0: the word is left alone
    };
    // WGetWord and WGetLong expect 0 because they return 0 for null without setting an error,
    // unlike the calls that have a function id to report.
    const std::vector<Case> cases = {
        {"WComGetData", [&] { return uint32_t(WComGetData(h, 4, nullptr, &got)); },
         error_word(fid::WComGet, err::null_pointer)},
        {"WEesReadBlock", [&] { return uint32_t(WEesReadBlock(h, 1, nullptr, nullptr)); },
         error_word(fid::WEesReadBlock, err::null_pointer)},
        {"WEesReadBlock without buffer",
         [&] { return uint32_t(WEesReadBlock(h, 1, &number, nullptr)); },
         error_word(fid::WEesReadBlock, err::null_pointer)},
        {"WEesGiveMaxLogBlock", [&] { return uint32_t(WEesGiveMaxLogBlock(nullptr)); },
         error_word(fid::WEesGiveMaxLogBlock, err::null_pointer)},
        {"WEesGiveMaxSpaceValues", [&] { return uint32_t(WEesGiveMaxSpaceValues(nullptr, nullptr)); },
         error_word(fid::WEesGiveMaxSpaceValues, err::null_pointer)},
        {"WEesGiveMaxSpaceValues, one of two",
         [&] { return uint32_t(WEesGiveMaxSpaceValues(&number, nullptr)); },
         error_word(fid::WEesGiveMaxSpaceValues, err::null_pointer)},
        {"WGetWord", [&] { return uint32_t(WGetWord(nullptr)); }, 0},
        {"WGetLong", [&] { return uint32_t(WGetLong(nullptr)); }, 0},
    };
    // Block 1 exists, so the refused reads fail because of their pointers and not because the
    // block is missing.
    ASSERT_EQ(write_block(1, {1}), 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the word before each call, so that an error from the previous case cannot be
        // mistaken for one from this call.
        set_error(0, 0);
        mark();
        EXPECT_EQ(c.call(), 0u);
        EXPECT_EQ(WComGetLastError(), c.error);
        EXPECT_TRUE(sent().empty());
    }
    EXPECT_EQ(got, 0u) << "no byte counted";
    EXPECT_EQ(WComGetData(h, 0, nullptr, &got), 0) << "nothing asked, nothing read";
}

TEST_F(EesTest, WithoutAnOpenStore) {
    uint16_t number = 0, length = 0, free_entries = 0, free_bytes = 0;
    Bytes buffer(8);
    struct Case {
        const char *name;
        std::function<int32_t()> call;
        uint16_t function_id;
        // Of these calls only the read and the write replace the message text; the others report
        // through the error word alone.
        const char *text; // nullptr: the message is left as it was
    };
    const std::vector<Case> cases = {
        {"read", [&] { return WEesReadBlock(h, 1, &length, buffer.data()); }, fid::WEesReadBlock,
         "EES is not initialised"},
        {"write", [&] { return write_block(1, {1}); }, fid::WEesWriteBlock,
         "EES is not initialised"},
        {"delete", [&] { return WEesDeleteBlock(h, 1); }, fid::WEesDeleteBlock, nullptr},
        {"delete by entry", [&] { return WEesDeleteBlockWithPhysicalNr(h, 0); },
         fid::WEesDeleteBlockWithPhysicalNr, nullptr},
        {"max block", [&] { return WEesGiveMaxLogBlock(&number); }, fid::WEesGiveMaxLogBlock,
         nullptr},
        {"space", [&] { return WEesGiveMaxSpaceValues(&free_entries, &free_bytes); },
         fid::WEesGiveMaxSpaceValues, nullptr},
        {"exists", [&] { return WEesDoesBlockExist(1); }, fid::WEesDoesBlockExist, nullptr},
        {"close", [&] { return WEesDeact(); }, fid::WEesDeact, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, because the read and write cases change the message that the
        // later ones must leave alone.
        const std::string before = message();
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(WComGetLastError(), error_word(c.function_id, err::ees_not_initialised));
        EXPECT_EQ(message(), c.text ? std::string(c.text) : before);
    }
    EXPECT_TRUE(sent().empty());
}

// A ping that gets no answer is harmless, since no flash write has been tried and the counters
// still match. That is why the store stays open here, in contrast to a write that fails later on.
TEST_F(EesWriteTest, ClosingAndThePing) {
    ASSERT_EQ(WEesDeact(), 1);
    EXPECT_EQ(WEesDeact(), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WEesDeact, err::ees_not_initialised));
    ASSERT_EQ(WEesInit(h), 1);
    phone->silent = true;
    EXPECT_EQ(write_block(1, {1}), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WEesWriteBlock, err::ping_failed));
    EXPECT_EQ(message(), "Could not Ping Mobile");
    phone->silent = false;
    ASSERT_EQ(write_block(1, {1}), 1) << "a failed ping leaves the store open";
    phone->silent = true;
    EXPECT_EQ(WEesDeleteBlockWithPhysicalNr(h, 0), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WEesDeleteBlockWithPhysicalNr, err::ping_failed));
}

// Uses no fixture and opens nothing. The reset is needed because the message outlives the test
// that caused it, so an earlier test could leave its text behind.
TEST(EesLibrary, VersionAndAnEmptyMessageAtLoad) {
    reset_library_state();
    EXPECT_STREQ(WEesGiveLibVersion(), "0.95");
    EXPECT_STREQ(WEesGiveExtendedErrInformation(), "");
}

} // namespace
} // namespace qvx::testing

/*
 * Exercises reading and writing phone memory by byte, word and range, and programming flash
 * blocks, against a simulated phone. Ranges are cut into pieces that fit a frame, each answered
 * before the next is sent, so the tests compare frames as well as memory. Overridden answers bring
 * in wrong lengths and silence, while hooks on the simulated memory cut the power after or during
 * a flash write. Flash writes return without waiting, so the tests fetch the 0x71 answer
 * themselves.
 */
#include "sim/services/memory/phone_memory.h"
#include "support/library_test.h"
#include "transport/errors.h"

#include <numeric>

namespace qvx::testing {
namespace {

using sim::PhoneMemory;

class PeekPokeTest : public PhoneTest {
  protected:
    PhoneMemory &memory() { return phone->state<PhoneMemory>(); }
    static constexpr uint32_t ram = PhoneMemory::external_ram_start;

    static Bytes pattern(size_t n) {
        Bytes b(n);
        // Neighbouring bytes differ by 7 modulo 256, so a piece copied to the wrong offset does
        // not match by chance, as it would with a constant fill.
        for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
        return b;
    }
    // Answers every peek with `length` data bytes, whatever was asked.
    void answer_peeks_with_length(size_t length) {
        // Here length counts the command byte too: 3 gives 0x02 and two data bytes. The lambda
        // holds a copy of it because it runs after this method has returned.
        phone->override_answer(0x02, 0x02, [length](sim::Phone &p, const sim::Frame &) {
            Bytes answer(length, 0x5A);
            answer[0] = 0x02;
            p.reply(0x02, answer);
        });
    }
};

TEST_F(PeekPokeTest, SixtyFourKiBRoundTripTakesOneExchangePerPiece) {
    const size_t k = 64 * 1024;
    const Bytes data = pattern(k);
    ASSERT_EQ(WPokeMemory(h, ram, ram + k, data.data()), 1);
    // Rounds up: 65536 bytes make 2621 pieces of 25 and one of 11, so 2622 frames. Reading below
    // takes 2114 pieces of 31 and one of 2, so 2115.
    EXPECT_EQ(sent_frames().size(), (k + 24) / 25);
    EXPECT_EQ(split_frames(received()).size(), (k + 24) / 25);
    EXPECT_EQ(memory().read(ram, k), data);

    mark();
    Bytes back(k, 0);
    ASSERT_EQ(WPeekMemory(h, ram, ram + k, back.data()), 1);
    EXPECT_EQ(sent_frames().size(), (k + 30) / 31);
    EXPECT_EQ(split_frames(received()).size(), (k + 30) / 31);
    EXPECT_EQ(back, data);
    EXPECT_EQ(WComGetLastError(), 0u);
}

TEST_F(PeekPokeTest, RangesAreCutIntoFullPiecesAndOneRemainder) {
    memory().write(0x1000, pattern(63));
    struct Case {
        uint32_t count;
        std::vector<uint16_t> pieces;
    };
    // An exact multiple must not bring an empty piece after it: 62 gives two requests, 63 gives a
    // third for one byte.
    for (const Case &c : {Case{62, {31, 31}}, Case{63, {31, 31, 1}}, Case{31, {31}}, Case{1, {1}}}) {
        mark();
        Bytes buffer(c.count);
        ASSERT_EQ(WPeekMemory(h, 0x1000, 0x1000 + c.count, buffer.data()), 1) << c.count;
        std::vector<Bytes> expected;
        uint32_t address = 0x1000;
        for (uint16_t piece : c.pieces) {
            // Two address bytes are enough here because the ranges lie below 0x10000; the upper
            // two stay 0.
            expected.push_back(frame(0x02, {0x02, uint8_t(address), uint8_t(address >> 8), 0, 0,
                                            uint8_t(piece), 0}));
            address += piece;
        }
        EXPECT_EQ(sent_frames(), expected) << c.count;
        EXPECT_EQ(buffer, memory().read(0x1000, c.count));
    }
    const Bytes data = pattern(51);
    for (uint32_t count : {50u, 51u}) {
        mark();
        ASSERT_EQ(WPokeMemory(h, ram, ram + count, data.data()), 1);
        const auto frames = sent_frames();
        ASSERT_EQ(frames.size(), count == 50 ? 2u : 3u);
        // Three bytes of frame header, then 32 of data: command, four address bytes, two count
        // bytes and 25 bytes to write.
        EXPECT_EQ(frames[0].size(), 3u + 32u);
        EXPECT_EQ(frames[1].size(), 3u + 32u);
        if (count == 51) {
            // The 51st byte goes alone to ram + 50, which is 0x400032, sent low byte first.
            Bytes last{0x01, 0x32, 0x00, 0x40, 0x00, 0x01, 0x00, data[50]};
            EXPECT_EQ(frames[2], frame(0x02, last));
        }
    }
    Bytes first{0x01, 0x00, 0x00, 0x40, 0x00, 25, 0x00};
    first.insert(first.end(), data.begin(), data.begin() + 25);
    EXPECT_EQ(sent_frames()[0], frame(0x02, first));
}

TEST_F(PeekPokeTest, EmptyRangesFailWithNothingToDoAndSendNothing) {
    uint8_t buffer[4] = {};
    EXPECT_EQ(WPeekMemory(h, 0x2000, 0x2000, buffer), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WPeekMemory, err::nothing_to_do));
    // An end below the start counts as empty too; it must not wrap round into a huge length.
    EXPECT_EQ(WPeekMemory(h, 0x2001, 0x2000, buffer), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WPeekMemory, err::nothing_to_do));
    EXPECT_EQ(WPokeMemory(h, 0x2000, 0x2000, buffer), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WPokeMemory, err::nothing_to_do));
    EXPECT_EQ(WPokeMemory(h, 0x2000, 0x1000, buffer), 0);
    EXPECT_EQ(sent(), Bytes{});
}

TEST_F(PeekPokeTest, RangeReadStopsAtAFailingPieceKeepingTheEarlierOnes) {
    memory().write(0x3000, pattern(62));
    int peeks = 0;
    // Installs an answer that serves the first peek from memory and gives the second the bytes
    // passed in, or silence if they are empty. The count lives outside the lambda, so it has to go
    // back to 0 before another run.
    auto second_answer = [&](Bytes answer) {
        phone->override_answer(0x02, 0x02, [&peeks, answer](sim::Phone &p, const sim::Frame &request) {
            if (++peeks == 2) {
                if (!answer.empty()) p.reply(0x02, answer);
                return;
            }
            const uint32_t address = request.data[1] | request.data[2] << 8;
            Bytes reply{0x02};
            const Bytes bytes = p.state<PhoneMemory>().read(address, request.data[5]);
            reply.insert(reply.end(), bytes.begin(), bytes.end());
            p.reply(0x02, reply);
        });
    };
    // Second piece answered short: 0, the first piece in place, the rest untouched, the
    // error word as it was.
    second_answer(Bytes(20, 0x02));
    Bytes buffer(62, 0xEE);
    EXPECT_EQ(WPeekMemory(h, 0x3000, 0x3000 + 62, buffer.data()), 0);
    EXPECT_EQ(sent_frames().size(), 2u);
    const Bytes head = memory().read(0x3000, 31);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 31), head);
    EXPECT_EQ(Bytes(buffer.begin() + 31, buffer.end()), Bytes(31, 0xEE));
    EXPECT_EQ(WComGetLastError(), 0u);

    // Second piece not answered: the frame layer's error stays in the word.
    peeks = 0;
    second_answer({});
    std::fill(buffer.begin(), buffer.end(), 0xEE);
    EXPECT_EQ(WPeekMemory(h, 0x3000, 0x3000 + 62, buffer.data()), 0);
    EXPECT_EQ(Bytes(buffer.begin() + 31, buffer.end()), Bytes(31, 0xEE));
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComRead, err::no_header));
}

TEST_F(PeekPokeTest, PokeRangeStopsAtAMissingAcknowledgement) {
    int pokes = 0;
    phone->override_answer(0x02, 0x01, [&pokes](sim::Phone &p, const sim::Frame &) {
        // Only the first piece is acknowledged. The 75 bytes would make three pieces, so two
        // frames show that the third was held back.
        if (++pokes < 2) p.reply(0x02, {0x01});
    });
    const Bytes data = pattern(75);
    EXPECT_EQ(WPokeMemory(h, ram, ram + 75, data.data()), 0);
    EXPECT_EQ(sent_frames().size(), 2u);
}

TEST_F(PeekPokeTest, PeekAndPokeBytesAndWords) {
    memory().write(0xE010, {0x34, 0x12});
    uint8_t byte = 0;
    uint16_t word = 0;
    ASSERT_EQ(WPeekByte(h, 0xE010, &byte), 1);
    ASSERT_EQ(WPeekWord(h, 0xE010, &word), 1);
    EXPECT_EQ(byte, 0x34);
    EXPECT_EQ(word, 0x1234);
    ASSERT_EQ(WPokeByte(h, 0xE020, 0xAB), 1);
    ASSERT_EQ(WPokeWord(h, 0xE022, 0xBEEF), 1);
    EXPECT_EQ(memory().read(0xE020), 0xAB);
    EXPECT_EQ(memory().read_u16(0xE022), 0xBEEF);
    // Byte and word reads share the range read's command 0x02 with counts 1 and 2, while the
    // writes have commands of their own, 0x30 and 0x31. Words go low byte first.
    EXPECT_EQ(sent(), concat({frame(0x02, {0x02, 0x10, 0xE0, 0, 0, 1, 0}),
                              frame(0x02, {0x02, 0x10, 0xE0, 0, 0, 2, 0}),
                              frame(0x02, {0x30, 0x20, 0xE0, 0, 0, 0xAB}),
                              frame(0x02, {0x31, 0x22, 0xE0, 0, 0, 0xEF, 0xBE})}));
}

TEST_F(PeekPokeTest, AnAnswerOfTheWrongLengthCopiesNothing) {
    // These answers carry 0, 2 and 31 data bytes. Two is right for a word, so the word read is
    // left out for length 3; the range read wants four and refuses them all.
    for (size_t length : {1u, 3u, 32u}) {
        answer_peeks_with_length(length);
        uint8_t byte = 0x11;
        uint16_t word = 0x2222;
        EXPECT_EQ(WPeekByte(h, 0x10, &byte), length == 2 ? 1 : 0);
        EXPECT_EQ(byte, 0x11) << length;
        if (length != 3) {
            EXPECT_EQ(WPeekWord(h, 0x10, &word), 0);
            EXPECT_EQ(word, 0x2222);
        }
        Bytes buffer(5, 0xEE);
        EXPECT_EQ(WPeekMemory(h, 0x10, 0x14, buffer.data()), 0);
        EXPECT_EQ(buffer, Bytes(5, 0xEE));
    }
    // A wrong length shows only in the return value; the error word is not set.
    EXPECT_EQ(WComGetLastError(), 0u);
}

TEST_F(PeekPokeTest, PokesIntoFlashLeaveItUnchangedButFlashBlocksProgramIt) {
    const uint32_t flash = 0x104000;
    // The poke is acknowledged and returns 1 although nothing changed, so success here does not
    // prove that the byte was stored.
    ASSERT_EQ(WPokeByte(h, flash, 0x00), 1);
    EXPECT_EQ(memory().read(flash), 0xFF);

    struct Case {
        uint32_t address;
        Bytes bytes;
        uint8_t status;
        Bytes after;
    };
    // The order matters, as each row finds the flash as the one before left it. From F0, 70 only
    // clears bit 7 and is taken; going back to F0 would set it and is refused with 0x01. The last
    // two rows get 0x10: one block runs a byte past the end of the flash, the other lies in RAM.
    const Case cases[] = {
        {flash, {0xF0, 0x0F}, 0x00, {0xF0, 0x0F}},
        {flash, {0x70, 0x0F}, 0x00, {0x70, 0x0F}}, // clears one more bit, rewrites the rest
        {flash, {0xF0, 0x0F}, 0x01, {0x70, 0x0F}}, // would set a bit: refused, unchanged
        {PhoneMemory::flash_start + PhoneMemory::flash_size - 1, {0x00, 0x00}, 0x10, {0xFF, 0x00}},
        {ram, {0x00}, 0x10, {0x00}},
    };
    for (const Case &c : cases) {
        mark();
        ASSERT_EQ(WAWriteFlashBlock(h, c.address, uint16_t(c.bytes.size()), c.bytes.data()), 1);
        uint8_t type = 0, n = 0, data[32] = {};
        ASSERT_EQ(WComReceive(h, 0x02, 0x71, &type, &n, data), 1);
        EXPECT_EQ(Bytes(data, data + n), (Bytes{0x71, c.status})) << hex(c.bytes);
        EXPECT_EQ(memory().read(c.address, c.bytes.size()), c.after) << hex(c.bytes);
    }
    // Refused writes are counted as well.
    EXPECT_EQ(memory().flash_writes(), std::size(cases));
}

TEST_F(PeekPokeTest, FlashHookRunsAfterTheAnswerOfEachWrite) {
    std::vector<size_t> seen;
    memory().after_flash_write = [&seen](sim::Phone &p, const sim::FlashWrite &w) {
        seen.push_back(w.number);
        if (w.number == 2) p.set_mode(sim::Mode::off); // power cut after the second write
    };
    const uint8_t zero = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(WAWriteFlashBlock(h, 0x104000 + i, 1, &zero), 1);
        uint8_t n = 0, data[32];
        // The second write is still answered because the hook runs after the reply. The third is
        // sent without an error, but the phone is off: no answer, no hook call, and its byte stays
        // 0xFF.
        EXPECT_EQ(WComReceive(h, 0x02, 0x71, nullptr, &n, data), i < 2 ? 1 : 0) << i;
    }
    EXPECT_EQ(seen, (std::vector<size_t>{1, 2}));
    EXPECT_EQ(memory().read(0x104000, 3), (Bytes{0x00, 0x00, 0xFF}));
}

TEST_F(PeekPokeTest, APowerLossInsideAFlashBlockLeavesAPrefixAndOneByteOnItsWay) {
    const uint32_t flash = 0x104000;
    struct Case {
        Bytes old, bytes;
        sim::TornWrite torn;
        Bytes after;
    };
    // The first number of torn is how many bytes were finished, the second a mask for the byte
    // after them. With {1, 0x0F} the first byte is 00 and the next goes from FF to F0. From FC to
    // F0 the write clears 0C: mask 04 takes only that bit and leaves F8, mask FB takes only 08 and
    // leaves F4. A count beyond the block, such as 9, means all of it.
    const Case cases[] = {
        {{0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00}, {0, 0x00}, {0xFF, 0xFF, 0xFF}}, // nothing yet
        {{0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00}, {1, 0x0F}, {0x00, 0xF0, 0xFF}},
        {{0xFF, 0xFF, 0xFF}, {0x12, 0x34, 0x56}, {3, 0xFF}, {0x12, 0x34, 0x56}}, // all, unanswered
        {{0xFF, 0xFF, 0xFF}, {0x12, 0x34, 0x56}, {9, 0xFF}, {0x12, 0x34, 0x56}},
        // Only bits the write clears can go, and only those in the mask: FC -> F0 halfway.
        {{0xFC, 0xFF}, {0xF0, 0xFF}, {0, 0x04}, {0xF8, 0xFF}},
        {{0xFC, 0xFF}, {0xF0, 0xFF}, {0, 0xFB}, {0xF4, 0xFF}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(hex(c.bytes) + " torn after " + std::to_string(c.torn.programmed));
        // Sets the bytes directly, past the rule that flash bits can only be cleared; otherwise
        // the 00 left by one case could not become FF for the next.
        memory().write(flash, c.old);
        size_t asked = 0;
        // Asked once per block, before the programming. The hook switches the phone off itself,
        // and the value it returns says how far the write got.
        memory().power_fails_during = [&](sim::Phone &p, uint32_t address, size_t n) {
            ++asked;
            EXPECT_EQ(address, flash);
            EXPECT_EQ(n, c.bytes.size());
            p.set_mode(sim::Mode::off);
            return std::optional<sim::TornWrite>(c.torn);
        };
        ASSERT_EQ(WAWriteFlashBlock(h, flash, uint16_t(c.bytes.size()), c.bytes.data()), 1);
        uint8_t n = 0, data[32];
        EXPECT_EQ(WComReceive(h, 0x02, 0x71, nullptr, &n, data), 0) << "never acknowledged";
        EXPECT_EQ(asked, 1u);
        EXPECT_EQ(memory().read(flash, c.bytes.size()), c.after);
        // The hook left the phone off, and the next case needs it to take requests again.
        phone->set_mode(sim::Mode::service);
    }

    // A write the flash refuses is refused as ever: the power is not asked about it.
    memory().write(flash, Bytes{0x00});
    size_t asked = 0;
    // This also replaces the last hook of the loop, which refers to a counter that ended with it.
    memory().power_fails_during = [&](sim::Phone &, uint32_t, size_t) {
        ++asked;
        return std::optional<sim::TornWrite>(sim::TornWrite{});
    };
    const uint8_t erased = 0xFF;
    ASSERT_EQ(WAWriteFlashBlock(h, flash, 1, &erased), 1);
    uint8_t n = 0, data[32];
    // The answer arrives because the power stayed on: turning 00 into FF would set bits, so the
    // block is refused before the hook is reached.
    ASSERT_EQ(WComReceive(h, 0x02, 0x71, nullptr, &n, data), 1);
    EXPECT_EQ(Bytes(data, data + n), (Bytes{0x71, sim::flash_status::needs_erase}));
    EXPECT_EQ(asked, 0u);
}

} // namespace
} // namespace qvx::testing

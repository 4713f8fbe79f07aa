// The block-file scanner, parser and writer on their own: text in, blocks and messages out.
#include "stores/block_files/reader.h"
#include "stores/block_files/writer.h"
#include "stores/block_file_text.h"
#include "support/failing_new.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

namespace qvx::testing {
namespace {

using stores::block_files::BlockFile;
using Bytes = std::vector<uint8_t>;

struct Parsed {
    bool ok = false;
    BlockFile file;
    std::string out, err;
};

// Runs the reader on real files: the text goes into one, the two message streams into two others,
// which are then read back as strings. Without its files it returns ok as false and records a
// failure.
Parsed parse(const std::string &text) {
    Parsed p;
    std::FILE *in = file_with(text);
    std::FILE *out = temporary_file();
    std::FILE *err = temporary_file();
    if (!in || !out || !err) {
        ADD_FAILURE() << "no temporary file";
        for (std::FILE *f : {in, out, err})
            if (f) std::fclose(f);
        return p;
    }
    // The first stream takes the reports that do not stop a read, such as an unknown character or
    // data past a block's size; the second takes the message of a read that fails.
    p.ok = stores::block_files::read_block_file(in, p.file, {out, err});
    // contents() flushes and rewinds its file, so both calls must come before the files are
    // closed.
    p.out = contents(out);
    p.err = contents(err);
    std::fclose(in);
    std::fclose(out);
    std::fclose(err);
    return p;
}

struct ExpectedBlock {
    uint16_t id;
    uint16_t size;
    uint8_t version;
    Bytes content;
};

// The count is checked first and with ASSERT, since the loop indexes file.blocks by the expected
// length. A mismatch leaves only this helper; the calling test goes on.
void expect_blocks(const BlockFile &file, const std::vector<ExpectedBlock> &expected) {
    ASSERT_EQ(file.blocks.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("block " + std::to_string(i));
        EXPECT_EQ(file.blocks[i].id, expected[i].id);
        EXPECT_EQ(file.blocks[i].size, expected[i].size);
        EXPECT_EQ(file.blocks[i].version, expected[i].version);
        EXPECT_EQ(file.blocks[i].content(), expected[i].content);
    }
}

// Gives the writer's exact text for one block. write_block gets a bare pointer, so content must
// hold at least size bytes; with size 0 an empty vector will do, though its data() may be null.
std::string written(uint16_t id, uint16_t size, uint8_t version, const Bytes &content) {
    std::FILE *f = temporary_file();
    if (!f) {
        ADD_FAILURE() << "no temporary file";
        return {};
    }
    // EXPECT and not ASSERT: the ASSERT macros return without a value, which a function returning
    // a string does not allow.
    EXPECT_TRUE(stores::block_files::write_block(f, id, size, version, content.data()));
    std::string text = contents(f);
    std::fclose(f);
    return text;
}

// Fixes the layout to the character: two line feeds open a block, and each row of data begins with
// a line feed, holds up to ten bytes and keeps a blank after its last one. Twelve bytes make one
// row of ten and one of two; size 0 makes no row.
TEST(BlockFileWriter, WritesTheExampleBlockExactly) {
    Bytes bytes(12);
    std::iota(bytes.begin(), bytes.end(), uint8_t{0});
    EXPECT_EQ(written(7, 12, 1, bytes), "\n\nBLOCK_NUMBER = 7\n"
                                        "BLOCK_SIZE   = 12\n"
                                        "BLOCK_VERSION = 1\n"
                                        "DATA_BYTES   = \n"
                                        "\n0x00 0x01 0x02 0x03 0x04 0x05 0x06 0x07 0x08 0x09 "
                                        "\n0x0a 0x0b ");
    EXPECT_EQ(written(65535, 0, 255, {}), "\n\nBLOCK_NUMBER = 65535\nBLOCK_SIZE   = 0\n"
                                          "BLOCK_VERSION = 255\nDATA_BYTES   = \n");
}

TEST(BlockFileWriter, WhatItWritesReadsBack) {
    Bytes twelve(12), big(8200);
    std::iota(twelve.begin(), twelve.end(), uint8_t{0});
    // Seven is odd, so the pattern runs through all 256 byte values before it repeats: 3, 10, 17
    // and so on, reaching 255 at i = 36 and wrapping to 6 at i = 37.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7 + 3);
    // Two blocks in one file, the second of size 0 (its DATA_BYTES list is empty).
    const Parsed p = parse(written(7, 12, 1, twelve) + written(9, 0, 3, {}) +
                           written(5000, 8200, 200, big));
    EXPECT_TRUE(p.ok) << p.err;
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(p.err, "");
    expect_blocks(p.file, {{7, 12, 1, twelve}, {9, 0, 3, {}}, {5000, 8200, 200, big}});
}

// Files that parse, with the blocks and messages they give.
struct GoodCase {
    const char *name;
    std::string text;
    std::vector<ExpectedBlock> blocks;
    std::string out;
};

// An unknown character is reported and passed over, and the read still succeeds. A token ends at
// the first character that cannot belong to it: BLOCK_SIZEX is the keyword BLOCK_SIZE and a
// reported 'X', and 0xg is the number 0 with 'x' and 'g' reported.
TEST(BlockFileReader, AcceptsAndReports) {
    // Numbers are held at 0x7FFFFFFF at most, then cut to the width of their field. 0x10002 as a
    // size leaves 2, while 4294967297, which cutting alone would turn into 1, becomes 0x7FFFFFFF
    // and leaves 0xFFFF. A word that straddles the end of its block is split: with size 3, 0xABCD
    // at offset 2 stores 0xCD, drops 0xAB and is reported whole.
    const std::vector<GoodCase> cases = {
        {"12 numbers for 10 bytes",
         "BLOCK_NUMBER = 3 BLOCK_SIZE = 10 DATA_BYTES = 1 2 3 4 5 6 7 8 9 10 11 12",
         {{3, 10, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}},
         "Data 0b in Block 3 exceeds Block-Size 10, not written !\n"
         "Data 0c in Block 3 exceeds Block-Size 10, not written !\n"},
        {"8 numbers leave the rest 0xFF",
         "BLOCK_NUMBER = 3 BLOCK_SIZE = 10 DATA_BYTES = 1 2 3 4 5 6 7 8",
         {{3, 10, 0, {1, 2, 3, 4, 5, 6, 7, 8, 0xFF, 0xFF}}},
         ""},
        {"binary and hex numbers, low bits kept",
         "BLOCK_NUMBER = %101\nBLOCK_VERSION = 0x1FF\nBLOCK_SIZE = 0x10002\nDATA_BYTES = 0x1ff 0Xa",
         {{5, 2, 0xFF, {0xFF, 0}}},
         "Line  4 : unknown char 'X'\nLine  4 : unknown char 'a'\n"},
        {"numbers saturate at the signed 32-bit maximum",
         "BLOCK_NUMBER = 4294967297 BLOCK_SIZE = 1 DATA_BYTES = 0x100000001\n"
         "BLOCK_NUMBER = 99999999999999999999999999999999999999 BLOCK_VERSION = %100000000000000000000000000000001",
         {{0xFFFF, 1, 0, {0xFF}}, {0xFFFF, 0, 0xFF, {}}},
         ""},
        {"carriage returns: one message per line",
         "BLOCK_NUMBER = 1\r\nBLOCK_SIZE = 1\r\nDATA_BYTES = \r\n0x2a \r\n",
         {{1, 1, 0, {0x2a}}},
         "Line  1 : unknown char '\r'\nLine  2 : unknown char '\r'\n"
         "Line  3 : unknown char '\r'\nLine  4 : unknown char '\r'\n"},
        {"keywords end with their last letter; 0x needs a hex digit",
         "BLOCK_NUMBER = 1 BLOCK_SIZEX = 2 DATA_BYTES = 0x 0xg",
         {{1, 2, 0, {0, 0}}},
         "Line  1 : unknown char 'X'\nLine  1 : unknown char 'x'\n"
         "Line  1 : unknown char 'x'\nLine  1 : unknown char 'g'\n"},
        {"comments, a lone slash, texts across lines",
         "// backup\nMOBILE_TYP = \"two\nlines\" / BLOCK_NUMBER = 2 // id\n"
         "BLOCK_SIZE = 1 DATA_BYTES = 7 // x",
         {{2, 1, 0, {7}}},
         // A comment needs its line feed: at the end of the file "//" is two characters.
         "Line  3 : unknown char '/'\nLine  4 : unknown char '/'\nLine  4 : unknown char '/'\n"
         "Line  4 : unknown char 'x'\n"},
        {"data words: low byte first; past the size dropped and reported",
         "BLOCK_NUMBER = 4 BLOCK_SIZE = 3 DATA_WORDS = 0x1234 0xABCD 0x5678",
         {{4, 3, 0, {0x34, 0x12, 0xCD}}},
         "Data abcd in Block 4 exceeds Block-Size 3, not written !\n"
         "Data 5678 in Block 4 exceeds Block-Size 3, not written !\n"},
        {"data before the block's size has nowhere to go",
         "BLOCK_NUMBER = 4 DATA_BYTES = 1 DATA_WORDS = 0x0302 BLOCK_SIZE = 2 DATA_BYTES = 9",
         {{4, 2, 0, {9, 0xFF}}},
         "Data 01 in Block 4 exceeds Block-Size 0, not written !\n"
         "Data 0302 in Block 4 exceeds Block-Size 0, not written !\n"},
        {"a second BLOCK_SIZE starts the block afresh",
         "BLOCK_NUMBER = 4 BLOCK_SIZE = 2 DATA_BYTES = 1 2 BLOCK_SIZE = 3 DATA_BYTES = 5",
         {{4, 3, 0, {5, 0xFF, 0xFF}}},
         ""},
        {"an empty list is a size-0 block, also at the end of the file",
         "BLOCK_NUMBER = 8 BLOCK_SIZE = 0 DATA_BYTES = BLOCK_NUMBER = 9 DATA_WORDS =",
         {{8, 0, 0, {}}, {9, 0, 0, {}}},
         ""},
        {"longest tokens that fit: 99 digits, 99 blanks, 98 text characters, 97 comment characters",
         "BLOCK_NUMBER = " + std::string(98, '0') + "7" + std::string(99, ' ') + "IMEI = \"" +
             std::string(98, 'i') + "\" //" + std::string(97, 'c') + "\n",
         {{7, 0, 0, {}}},
         ""},
    };
    for (const GoodCase &c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed p = parse(c.text);
        EXPECT_TRUE(p.ok);
        EXPECT_EQ(p.err, "");
        EXPECT_EQ(p.out, c.out);
        expect_blocks(p.file, c.blocks);
    }
}

// Files that do not parse, with what goes to the error stream.
struct BadCase {
    const char *name;
    std::string text;
    std::string err;
};

TEST(BlockFileReader, RejectsAndSaysWhere) {
    // A token may have 99 characters, counting an opening quote, slashes or 0x, but not the
    // closing quote or line feed. So a text fails at 99 characters of its own, a comment at 98,
    // and 0x with 98 digits at 100 in all.
    const std::vector<BadCase> cases = {
        {"an empty file", "", "Zeile 1: Syntax error\n"},
        {"only white space and comments", "\n// nothing\n\n", "Zeile 4: Syntax error\n"},
        {"commas in a list", "BLOCK_NUMBER = 1\nBLOCK_SIZE = 2\nDATA_BYTES = 1, 2",
         "Zeile 3: Syntax error\n"},
        {"an empty list for a block with a size", "BLOCK_NUMBER = 1\nBLOCK_SIZE = 2\nDATA_BYTES =\n\n",
         "Zeile 5: Syntax error\n"},
        {"a missing '='", "BLOCK_NUMBER 1", "Zeile 1: Syntax error\n"},
        {"a text where a number belongs", "BLOCK_NUMBER = \"1\"", "Zeile 1: Syntax error\n"},
        {"a number where a text belongs", "SW_VERSION = 12", "Zeile 1: Syntax error\n"},
        {"braces", "BLOCK_NUMBER = 1 {", "Zeile 1: Syntax error\n"},
        {"a number after a single-number entry", "BLOCK_NUMBER = 1 2", "Zeile 1: Syntax error\n"},
        {"a size before any block number", "BLOCK_SIZE = 4\nBLOCK_NUMBER = 1",
         "Zeile 1: BLOCK_SIZE without BLOCK_NUMBER\n"},
        {"a version before any block number", "IMEI = \"1\"\nBLOCK_VERSION = 4",
         "Zeile 2: BLOCK_VERSION without BLOCK_NUMBER\n"},
        {"bytes before any block number", "DATA_BYTES = 1 2", "Zeile 1: DATA_BYTES without BLOCK_NUMBER\n"},
        {"words before any block number", "\nDATA_WORDS = 1", "Zeile 2: DATA_WORDS without BLOCK_NUMBER\n"},
        {"a 100-digit number", "BLOCK_NUMBER = " + std::string(100, '1'),
         "yylex: Token buffer overflow\n"},
        {"100 blanks", "BLOCK_NUMBER = 1" + std::string(100, '\n') + "BLOCK_SIZE = 0",
         "yylex: Token buffer overflow\n"},
        {"a 99-character text", "IMEI = \"" + std::string(99, 'i') + "\"",
         "yylex: Token buffer overflow\n"},
        {"an unclosed text", "BLOCK_NUMBER = 1 SAVE_DATE = \"" + std::string(200, 'd'),
         "yylex: Token buffer overflow\n"},
        {"a 98-character comment", "BLOCK_NUMBER = 1 //" + std::string(98, 'c') + "\n",
         "yylex: Token buffer overflow\n"},
        {"an overflow in a list", "BLOCK_NUMBER = 1 BLOCK_SIZE = 0 DATA_BYTES = 0x" + std::string(98, 'f'),
         "yylex: Token buffer overflow\n"},
    };
    for (const BadCase &c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed p = parse(c.text);
        EXPECT_FALSE(p.ok);
        EXPECT_EQ(p.err, c.err);
    }
}

// A text of 40 characters or more is dropped without failing the read, and the value from before
// stays: SAVE_DATE remains empty and the 41-character SW_VERSION leaves 4.72. A later text that
// fits replaces the earlier one, as the second IMEI does.
TEST(BlockFileReader, KeepsHeaderTextsOfUpTo39Characters) {
    const Parsed p = parse("MOBILE_TYP = \"" + std::string(39, 'm') + "\" SAVE_DATE = \"" +
                           std::string(40, 'd') + "\" SW_VERSION = \"4.72\" IMEI = \"\" "
                           "IMEI = \"350000000000001\" SW_VERSION = \"" + std::string(41, 'v') +
                           "\" BLOCK_NUMBER = 1");
    EXPECT_TRUE(p.ok) << p.err;
    EXPECT_EQ(p.file.header.mobile_typ, std::string(39, 'm'));
    EXPECT_EQ(p.file.header.save_date, "");
    EXPECT_EQ(p.file.header.sw_version, "4.72");
    EXPECT_EQ(p.file.header.imei, "350000000000001");
}

// Each read has its own scanner: two files read in turns do not disturb each other.
TEST(BlockFileReader, KeepsNoStateBetweenReads) {
    // This text is never closed, but the file ends before it reaches the token limit, so the read
    // succeeds. Were the scanner still inside it at the next read, the start of that file would be
    // swallowed and block 2 would be missing.
    const Parsed broken = parse("BLOCK_NUMBER = 1 \"" + std::string(20, 'x'));
    EXPECT_TRUE(broken.ok);
    const Parsed p = parse("\nBLOCK_NUMBER = 2 ?");
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.out, "Line  2 : unknown char '?'\n");
    expect_blocks(p.file, {{2, 0, 0, {}}});
}

// The file is read a piece at a time. The longest tokens, and those one character too long,
// read the same wherever a piece ends: each begins at every place from well before the end
// of the first piece to just after it, behind a comment so that nothing runs into it.
TEST(BlockFileReader, ReadsTokensAlikeWhereverAReadPieceEnds) {
    using stores::block_files::read_chunk;
    using stores::block_files::token_capacity;
    struct Case {
        const char *name;
        std::string token;
        bool ok;
        uint8_t version; // of block 1, after the token
    };
    // Both spread line feeds through the token, so the line count has to stay right inside it:
    // text98 has them at 29, 59 and 89, blanks99 at every third character.
    std::string text98, blanks99;
    for (int i = 0; i < 98; ++i) text98 += i % 30 == 29 ? '\n' : 't';
    for (int i = 0; i < 33; ++i) blanks99 += " \t\n";
    const std::vector<Case> cases = {
        {"99 digits", "BLOCK_VERSION = " + std::string(96, '0') + "123", true, 123},
        {"0x and 97 hex digits", "BLOCK_VERSION = 0x" + std::string(95, '0') + "7f", true, 0x7f},
        {"% and 98 binary digits", "BLOCK_VERSION = %" + std::string(96, '0') + "11", true, 3},
        {"98 text characters over four lines", "IMEI = \"" + text98 + "\"", true, 2},
        {"97 comment characters", "//" + std::string(97, 'c') + "\n", true, 2},
        {"99 blanks over 34 lines", blanks99, true, 2},
        {"a keyword and a short number", "BLOCK_VERSION = 5", true, 5},
        {"100 digits", "BLOCK_VERSION = " + std::string(100, '1'), false, 0},
        {"100 blanks", std::string(100, '\n'), false, 0},
        {"99 text characters", "IMEI = \"" + std::string(99, 'i') + "\"", false, 0},
        {"98 comment characters", "//" + std::string(98, 'c') + "\n", false, 0},
    };
    // Each ends in an empty comment, which closes the number before it and takes the line feed, so
    // copies can be joined without blanks. The filler sets version 2, which is what remains when a
    // token sets none.
    const std::string head = "BLOCK_NUMBER = 1//\n", filler = "BLOCK_VERSION = 2//\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t at = read_chunk - token_capacity - 30; at <= read_chunk + 1; ++at) {
            SCOPED_TRACE("the token at " + std::to_string(at));
            // Fillers, then a comment of the length that brings the token to `at`.
            const size_t fillers = (at - head.size() - 3) / filler.size();
            std::string text = head;
            for (size_t i = 0; i < fillers; ++i) text += filler;
            // Three characters go to the slashes and the line feed. For at = 100, three fillers of
            // 20 bring the 19-character head to 79, and 18 letters make 79 + 2 + 18 + 1 = 100.
            // There are at most 19 letters, far below the comment limit.
            text += "//" + std::string(at - text.size() - 3, 'p') + "\n";
            ASSERT_EQ(text.size(), at);
            // The '?' marks where the token ended: its report shows that scanning went on right
            // after the token and on the right line. After an overflow it is not reached, so the
            // first stream stays empty.
            text += c.token + "?";
            const Parsed p = parse(text);
            ASSERT_EQ(p.ok, c.ok) << p.err;
            if (!c.ok) {
                EXPECT_EQ(p.err, "yylex: Token buffer overflow\n");
                EXPECT_EQ(p.out, "");
                continue;
            }
            const auto line = 1 + std::count(text.begin(), text.end(), '\n');
            EXPECT_EQ(p.out, "Line  " + std::to_string(line) + " : unknown char '?'\n");
            EXPECT_EQ(p.err, "");
            ASSERT_EQ(p.file.blocks.size(), 1u);
            EXPECT_EQ(p.file.blocks[0].version, c.version);
        }
    }
}

// A block's size is a claim: the reader keeps the bytes the file gives and makes the 0xFF
// fill only when the block goes out. So what it asks of the heap stays within 64 KiB for
// reading and 12 bytes for each byte of text, for 1 MB of blocks claiming 65535 bytes each
// as for the shortest blocks and the densest data the grammar allows.
TEST(BlockFileReader, HoldsMemoryInProportionToTheTextNotToTheClaims) {
    using stores::block_files::read_chunk;
    std::FILE *quiet = temporary_file();
    ASSERT_NE(quiet, nullptr);
    // Returns what one read asked of the heap; the file and the BlockFile are made before the
    // first count. With no file it returns 0, which would pass the limit below, but the failure is
    // already recorded.
    const auto requested_by_read = [&](const std::string &text, bool &ok) {
        std::FILE *in = file_with(text);
        if (!in) {
            ADD_FAILURE() << "no temporary file";
            return size_t{0};
        }
        BlockFile file;
        const size_t before = allocations::bytes_requested();
        ok = stores::block_files::read_block_file(in, file, {quiet, quiet});
        const size_t requested = allocations::bytes_requested() - before;
        std::fclose(in);
        return requested;
    };
    bool ok = false;
    // A counted read asks for at least read_chunk bytes even for this short text. Less means that
    // the counter does not see the reader's allocations, and the limit below would prove nothing.
    if (requested_by_read("IMEI = \"1\"", ok) < read_chunk)
        GTEST_SKIP() << "the heap is not counted here (another operator new stands in)";

    std::string words;
    // The '%' ends the 2, and the next 2 ends the binary 1. The 3000 characters become 2000 words
    // or 4000 bytes, well inside the claimed size.
    for (int i = 0; i < 1000; ++i) words += "2%1"; // two numbers in three characters
    // The first line has 36 characters, so 1 MiB of it gives about 29,000 blocks. Filled to their
    // claimed 65535 bytes they would need about 1.9 GB, against a limit near 12.6 MB. The shortest
    // block has 14 characters, which allows it 168 bytes.
    const std::vector<std::pair<const char *, std::string>> lines = {
        {"claims of 65535 bytes", "BLOCK_NUMBER = 1 BLOCK_SIZE = 65535\n"},
        {"claims of 65535 bytes with one byte each", "BLOCK_NUMBER = 1 BLOCK_SIZE = 65535 DATA_BYTES = 7\n"},
        {"the shortest blocks", "BLOCK_NUMBER=0"},
        {"words as dense as they go", "BLOCK_NUMBER=1 BLOCK_SIZE=65535 DATA_WORDS=" + words + "\n"},
    };
    for (const auto &[name, line] : lines) {
        SCOPED_TRACE(name);
        std::string text;
        while (text.size() < (size_t{1} << 20)) text += line;
        const size_t requested = requested_by_read(text, ok);
        EXPECT_TRUE(ok);
        EXPECT_LE(requested, read_chunk + 12 * text.size()) << "for " << text.size() << " bytes of text";
    }
    std::fclose(quiet);
}

} // namespace
} // namespace qvx::testing

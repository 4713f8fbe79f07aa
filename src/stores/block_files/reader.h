// The block-file reader: parses a whole file into the list of blocks it describes and its
// header record. The scanner and parser state belong to one call.
#pragma once

#include "stores/block_files/scanner.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qvx::stores::block_files {

struct Block {
    uint16_t id = 0;
    uint16_t size = 0;
    uint8_t version = 0;
    // The bytes the file gave the block since its BLOCK_SIZE, from byte 0 on and never more
    // than `size`. The rest of the block is 0xFF, but that fill is made only when the block
    // goes out (content()), so a file that claims large blocks costs no more than its text.
    std::vector<uint8_t> given;
    // Data bytes the file gave after its BLOCK_SIZE (a word counts two), those past the size
    // included: fewer than `size` leave the rest of the content at 0xFF.
    size_t data_given = 0;

    // The block as it is written: `size` bytes, the given ones and 0xFF after them.
    std::vector<uint8_t> content() const {
        std::vector<uint8_t> bytes;
        content_into(bytes);
        return bytes;
    }
    // The same into a buffer the caller keeps from block to block.
    void content_into(std::vector<uint8_t> &bytes) const {
        bytes.assign(size, 0xFF);
        std::copy(given.begin(), given.end(), bytes.begin());
    }
};

// The four texts of the header record, 39 characters at most each.
struct Header {
    std::string mobile_typ, save_date, sw_version, imei;
};

struct BlockFile {
    std::vector<Block> blocks; // in file order, one per BLOCK_NUMBER entry
    Header header;
};

constexpr size_t header_text_limit = 39;

// Reads `in` to its end. False when the file does not parse; the messages saying why are
// on `streams` (unknown characters and data past a block's size on out, parser errors on
// err), as they are for a file that parses.
bool read_block_file(std::FILE *in, BlockFile &file, Streams streams = {});

} // namespace qvx::stores::block_files

// The block-file reader: parses a whole file into the list of blocks it describes and its
// header record. The scanner and parser state belong to one call.
#pragma once

#include "stores/block_files/scanner.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qvx::stores::block_files {

struct Block {
    uint16_t id = 0;
    uint16_t size = 0;
    uint8_t version = 0;
    // `size` bytes once a BLOCK_SIZE entry gave the block a buffer, empty before.
    std::vector<uint8_t> content;
    // Data bytes the file gave after its BLOCK_SIZE (a word counts two), those past the size
    // included: fewer than `size` leave the rest of the content at 0xFF.
    size_t data_given = 0;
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

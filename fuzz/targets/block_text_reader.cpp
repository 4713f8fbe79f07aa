// The block text-file reader on arbitrary file contents: it must end, with the file read or
// refused, and every block it hands back must hold exactly the bytes its size says.
#include "support/fuzz_support.h"

#include "stores/block_files/reader.h"

#include <cstdio>

using namespace qvx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static std::FILE *quiet = std::fopen("/dev/null", "w");
    std::FILE *in = size ? fmemopen(const_cast<uint8_t *>(data), size, "rb") : std::tmpfile();
    if (!in) return 0;
    block_files::BlockFile file;
    if (block_files::read_block_file(in, file, {quiet, quiet})) {
        for (const block_files::Block &block : file.blocks)
            fuzz::require(block.content.empty() || block.content.size() == block.size,
                          "a block's content is its size");
        const block_files::Header &h = file.header;
        for (const std::string *text : {&h.mobile_typ, &h.save_date, &h.sw_version, &h.imei})
            fuzz::require(text->size() <= block_files::header_text_limit, "header texts are bounded");
    }
    std::fclose(in);
    return 0;
}

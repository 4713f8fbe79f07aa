// The block-file reader fed arbitrary files. Whatever parses must hold only blocks within
// their sizes, and written back by the writer must parse into the same blocks again.
// Seeds reach: qvx::stores::block_files::read_block_file
// Seeds reach: qvx::stores::block_files::write_block
// libFuzzer options: -max_len=1048576
#include "support/fuzz_support.h"

#include "stores/block_files/reader.h"
#include "stores/block_files/writer.h"

#include <cstdio>
#include <vector>

using namespace qvx;

namespace {

std::FILE *file_with(const uint8_t *data, size_t size) {
    std::FILE *f = std::tmpfile();
    fuzz::require(f != nullptr, "a temporary file opens");
    if (size) std::fwrite(data, 1, size, f);
    std::rewind(f);
    return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static std::FILE *quiet = std::fopen("/dev/null", "w");
    const stores::block_files::Streams streams{quiet, quiet};

    std::FILE *in = file_with(data, size);
    stores::block_files::BlockFile parsed;
    const bool ok = stores::block_files::read_block_file(in, parsed, streams);
    std::fclose(in);
    if (!ok) return 0;

    std::FILE *again = std::tmpfile();
    fuzz::require(again != nullptr, "a temporary file opens");
    for (const stores::block_files::Block &b : parsed.blocks) {
        fuzz::require(b.given.size() <= b.size, "a block holds no more than its size");
        const std::vector<uint8_t> content = b.content();
        fuzz::require(content.size() == b.size, "a block goes out as exactly its size");
        fuzz::require(stores::block_files::write_block(again, b.id, b.size, b.version, content.data()),
                      "the writer takes every parsed block");
    }
    std::rewind(again);
    stores::block_files::BlockFile reread;
    const bool reparsed = stores::block_files::read_block_file(again, reread, streams);
    std::fclose(again);
    if (parsed.blocks.empty()) return 0; // a file of header texts alone writes an empty file
    fuzz::require(reparsed, "what the writer wrote parses");
    fuzz::require(reread.blocks.size() == parsed.blocks.size(), "the same number of blocks");
    for (size_t i = 0; i < parsed.blocks.size(); ++i) {
        const stores::block_files::Block &a = parsed.blocks[i], &b = reread.blocks[i];
        fuzz::require(a.id == b.id && a.size == b.size && a.version == b.version,
                      "the same identifier, size and version");
        fuzz::require(a.content() == b.content(), "the same bytes");
    }
    return 0;
}

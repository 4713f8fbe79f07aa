#include "stores/block_files/writer.h"

namespace qvx::stores::block_files {

bool write_block(std::FILE *out, uint16_t id, uint16_t size, uint8_t version,
                 const uint8_t *content) {
    bool ok = std::fputs("\n\n", out) >= 0;
    ok = ok && std::fprintf(out, "BLOCK_NUMBER = %u\n", unsigned{id}) > 0;
    ok = ok && std::fprintf(out, "BLOCK_SIZE   = %u\n", unsigned{size}) > 0;
    ok = ok && std::fprintf(out, "BLOCK_VERSION = %u\n", unsigned{version}) > 0;
    ok = ok && std::fputs("DATA_BYTES   = \n", out) >= 0;
    for (size_t i = 0; ok && i < size; ++i) {
        if (i % 10 == 0) ok = std::fputc('\n', out) != EOF;
        ok = ok && std::fprintf(out, "0x%02x ", unsigned{content[i]}) > 0;
    }
    return ok;
}

} // namespace qvx::stores::block_files

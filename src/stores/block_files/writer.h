// The block-file writer: the subset of the format the export produces.
#pragma once

#include <cstdint>
#include <cstdio>

namespace qvx::stores::block_files {

// Appends one block: an empty line, the number, size and version lines, the DATA_BYTES
// line, then the bytes ten to a line after a line break. False when the file refused text.
bool write_block(std::FILE *out, uint16_t id, uint16_t size, uint8_t version,
                 const uint8_t *content);

} // namespace qvx::stores::block_files

// The container the phone's DSP loader takes a program in, as the loader reads it:
//
//   offset  size  field
//        0     4  "QDSP"
//        4     1  container version, 1
//        5     1  program number
//        6     2  image length, header and check included (low byte first)
//        8     2  code length, the bytes following the header
//       10     2  entry point (DSP word address)
//       12  code  program words, then zero padding
//  len - 4     4  CRC-32 (the reflected one of 0xEDB88320) of every byte before it, low byte first
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvx::sim::dsp_loader {

constexpr size_t header_size = 12;
constexpr size_t smallest_image = header_size + 4;

struct ProgramHeader {
    uint8_t program = 0;
    uint16_t image_length = 0;
    uint16_t code_length = 0;
    uint16_t entry = 0;
};

enum class Verdict {
    ok,
    too_short,   // not even a header and a check
    bad_magic,   // no DSP program at all
    bad_version, // a container this loader does not know
    bad_length,  // lengths that do not fit together or run past what is there
    bad_check,   // damaged, or its tail never arrived
};

// The header fields of an image of at least header_size bytes.
ProgramHeader read_header(const uint8_t *image);
// The loader's verdict on an image of which `available` bytes can be read.
Verdict check(const uint8_t *image, size_t available);

} // namespace qvx::sim::dsp_loader

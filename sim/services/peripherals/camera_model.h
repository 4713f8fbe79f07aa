// The phone's camera behind command 0x85 of type 0x05. Two generations exist: the first
// (camera types 194 and 195) hands the picture out in requested chunks of raw frames; the
// other answers a read with a frame count and then sends that many 0x85 frames.
//
// The picture is deterministic: 176 x 144 pixels, 8-bit gray, one byte a pixel, rows top
// first (25344 bytes: more than 10 KiB and no multiple of 5120). Pixel (x, y) is
// (x + 2y) mod 256 with every 16th row inverted, so a shifted or dropped byte shows.
#pragma once

#include "sim/scheduler.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvx::sim {

class Phone;

struct CameraModel {
    enum class Generation { chunked, counted };
    Generation generation = Generation::counted;

    static constexpr uint16_t picture_width = 176;
    static constexpr uint16_t picture_height = 144;
    static std::vector<uint8_t> test_picture();

    // ---- Configuration ----
    uint32_t identifier = 0x00C30001;
    // How long the camera takes to tell its identifier.
    Time identifier_delay = from_ms(400);
    uint32_t self_test_result = 0;
    uint8_t status = 1;
    uint16_t status_value = 0x0102;
    // The information value for a selector: selector × 0x01010101 unless set here.
    std::vector<std::pair<uint8_t, uint32_t>> information;
    // How long taking a picture takes before the phone answers.
    Time take_time = from_ms(800);
    // Chunked reads: the frames' type and data length (any of 1 to 32), and bytes the
    // phone sends beyond each chunk on cue.
    uint8_t chunk_frame_type = 0x05;
    size_t chunk_frame_size = 32;
    size_t extra_chunk_bytes = 0;

    // ---- State ----
    std::vector<uint8_t> picture;       // the last picture taken, kept until it is read
    size_t read_offset = 0;             // how much of it the chunk requests sent so far
    std::vector<uint32_t> modes;        // the mode of every take
    std::vector<std::array<uint8_t, 5>> parameters; // every set-parameters request
    size_t chunk_requests = 0;
};

// Makes the phone's camera one of the first generation (the "camera194" profile).
void use_chunked_camera(Phone &phone);

} // namespace qvx::sim

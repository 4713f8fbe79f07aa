// The EES layout in the phone's flash, and the acknowledged flash write every change of the
// store goes through. Shared by the store's code and by the tests that check its bytes.
#pragma once

#include "qvx/qvx.h"

#include <cstddef>
#include <cstdint>

namespace qvx::stores {

// The store lives at a fixed place in the phone's flash and ends 8192 bytes later.
constexpr uint32_t store_base = 0x104000;
constexpr int store_size = 8192;

// Header fields, as offsets from the store base.
constexpr uint32_t signature_offset = 0x00; // "EESV", then the version bytes 0x00, 0x0A
constexpr uint32_t layout_offset = 0x10;    // directory offset, then directory size
constexpr uint8_t format_version_minor = 0x0A;
constexpr int highest_known_version = 10;
constexpr uint16_t format_directory_offset = 0x0100;
constexpr uint16_t format_directory_size = 0x0400;

// A directory entry: logical number, data length, data offset, state (16 bits each).
constexpr uint32_t entry_size = 8;
constexpr uint32_t entry_state_offset = 6;
constexpr uint16_t never_used = 0xFFFF; // as logical number: the end of the directory

// Each state only clears bits of the one before, so advancing it is a single flash write.
namespace entry_state {
enum : uint16_t {
    empty = 0xFFFF,
    started = 0xFFFE,
    valid = 0xFFFC,
    ending = 0xFFF8,
    invalid = 0xFFF0,
};
} // namespace entry_state

// Logical blocks 0-99 have a map slot; higher numbers are refused.
constexpr uint16_t logical_blocks = 100;

// Flash writes go out in pieces of at most this many bytes, each tried three times.
constexpr size_t flash_piece_size = 16;
constexpr int flash_attempts = 3;
constexpr uint8_t flash_status_unknown_flash = 0x10;

enum class FlashResult { done, no_acknowledgment, refused, unknown_flash };

// Writes `length` bytes at a phone address, piece by piece, each acknowledged by the phone.
FlashResult write_flash(QvxHandle handle, uint32_t address, size_t length, const uint8_t *bytes);

} // namespace qvx::stores

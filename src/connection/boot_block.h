// The boot block: the small loader program the boot ROM runs, which starts the phone's
// software in the mode its parameter bytes select.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qvx::connection {

// Parameter A sits at two offsets; B and C at one each.
constexpr size_t offset_a = 50, offset_a_copy = 70, offset_b = 78, offset_c = 86;

// The block as built, with its parameter bytes at 0xFF.
const std::array<uint8_t, 104> &pristine_boot_block();

} // namespace qvx::connection

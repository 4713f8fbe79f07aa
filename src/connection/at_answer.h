// The text of a tunnelled AT answer (a type-0x06 frame): its data bytes from `first` to the
// frame's end. Of a full frame only 31 data bytes count: the place of the last one holds the
// text's terminator on the phone's side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qvx::connection {

constexpr size_t at_answer_bytes = 31;

std::string at_answer_text(const uint8_t *data, uint8_t length, size_t first = 1);

} // namespace qvx::connection

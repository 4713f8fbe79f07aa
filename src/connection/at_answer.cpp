/*
 * Copies the text part of an AT answer out of frame data.
 */
#include "connection/at_answer.h"

#include <algorithm>

namespace qvx::connection {

std::string at_answer_text(const uint8_t *data, uint8_t length, size_t first) {
    const size_t end = std::min<size_t>(length, at_answer_bytes);
    // Keeps begin from passing end: length 0 with first 1 gives an empty string.
    const size_t begin = std::min(first, end);
    return std::string(reinterpret_cast<const char *>(data) + begin, reinterpret_cast<const char *>(data) + end);
}

} // namespace qvx::connection

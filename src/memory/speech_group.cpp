// The speech group text of the phone's software, found through its software information
// record: in the record itself, or, where the record says "N/A", behind a pointer.
#include "memory/software_record.h"
#include "qvx/qvx.h"
#include "transport/boundary.h"

#include <cstring>

namespace qvx::memory {
namespace {

constexpr uint32_t speech_group_offset = record::speech_group;
constexpr size_t text_size = 16;

enum Status : uint32_t { in_record = 0, behind_pointer = 1, none = 2 };

// The bytes up to the first zero, at most 16, and a terminating zero (17 bytes in all).
void copy_text(char *text, const uint8_t *bytes) {
    size_t n = 0;
    while (n < text_size && bytes[n]) ++n;
    std::memcpy(text, bytes, n);
    text[n] = '\0';
}

} // namespace
} // namespace qvx::memory

using namespace qvx;
using namespace qvx::memory;

extern "C" QVX_API int32_t QVX_CALL WGetSpeechGroupInfo(QvxHandle handle, char *text, uint32_t *status) QVX_GUARD {
    if (!text || !status) return 0;
    const auto located = software_record(handle);
    if (!located.address) return 0;
    const uint32_t record = *located.address;

    uint8_t group[text_size];
    if (!WPeekMemory(handle, record + speech_group_offset, record + speech_group_offset + text_size, group))
        return 0;
    if (std::strncmp(reinterpret_cast<const char *>(group), "N/A", text_size) != 0) {
        copy_text(text, group);
        *status = in_record;
        return 1;
    }
    // Where the record has no text of its own it keeps a pointer to one, most significant
    // byte first.
    const uint32_t pointer = (uint32_t{group[4]} << 24) | (uint32_t{group[5]} << 16) |
                             (uint32_t{group[6]} << 8) | uint32_t{group[7]};
    uint8_t found[text_size];
    if (!WPeekMemory(handle, pointer, pointer + text_size, found)) return 0;
    if (found[0] == 0xFF && found[1] == 0xFF && found[2] == 0xFF && found[3] == 0xFF) {
        *status = none;
        return 1;
    }
    copy_text(text, found);
    *status = behind_pointer;
    return 1;
} QVX_GUARD_END

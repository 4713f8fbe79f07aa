// Security strings the caller hands to the phone, and the SUC request block in EEFULL.
#include "commands/level1.h"
#include "core/bytes.h"
#include "qvx/qvx.h"
#include "stores/block_service.h"
#include "transport/boundary.h"

#include <cstring>

namespace qvx::connection {
namespace {

constexpr size_t longest_security_string = 31;
constexpr uint8_t delay_marker = 'W';

constexpr uint16_t suc_block = 5163;
constexpr size_t suc_size = 64;
constexpr uint8_t suc_tag = 0xA7;

// The phone's answer to a security string: any frame of the security type.
constexpr level1::Row security_answer{.request = commands::request::security_string};

bool send_security_string(QvxHandle handle, const char *text) {
    if (!text) return false;
    const size_t length = strnlen(text, longest_security_string + 1);
    if (length > longest_security_string) return false;
    return WComWrite(handle, commands::request::security_string.type,
                     static_cast<uint8_t>(length), reinterpret_cast<const uint8_t *>(text)) != 0;
}

} // namespace
} // namespace qvx::connection

using namespace qvx;
using namespace qvx::connection;

extern "C" QVX_API int32_t QVX_CALL WSendOpenSecurityString(QvxHandle handle, const char *text) QVX_GUARD {
    const bool sent = send_security_string(handle, text);
    // Whether the phone took the string shows in what it allows afterwards, not here.
    level1::exchange(handle, security_answer, sent);
    return sent ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WSendCloseSecurityString(QvxHandle handle, const char *text) QVX_GUARD {
    return level1::exchange(handle, security_answer, send_security_string(handle, text)) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WSendOpenSecurityStringwithDelayValue(QvxHandle handle,
                                                                        const char *text) QVX_GUARD {
    if (!WSendOpenSecurityString(handle, text)) return -1;
    level1::Answer answer;
    if (!level1::receive(handle, security_answer, answer)) return 1;
    if (answer.length >= 2 && answer.byte(0) == delay_marker) return answer.byte(1);
    return -1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WSUCSetReq(QvxHandle handle, uint8_t *block) QVX_GUARD {
    if (!block) return 0;
    block[1] = suc_tag;
    block[suc_size - 1] = xor_of(block, suc_size - 1);
    return WWriteEefullBlock(handle, suc_block, suc_size, block[0], block);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WSUCCheckAbort(QvxHandle handle, uint8_t *buffer) QVX_GUARD {
    if (!buffer) return 0;
    // The caller's buffer holds 64 bytes: a larger block is refused unread, and a shorter one
    // cannot be a request block (its check would run over bytes the phone never sent).
    uint16_t size = 0;
    uint8_t version = 0;
    if (!stores::read_block(handle, stores::Store::eefull, suc_block, buffer, suc_size, &size,
                            &version) ||
        size != suc_size)
        return 0;
    return buffer[1] == suc_tag && xor_of(buffer, suc_size) == 0 ? 1 : 0;
} QVX_GUARD_END

// Security strings the caller hands to the phone, and the SUC request block in EEFULL.
#include "qvx/qvx.h"
#include "stores/block_service.h"

#include <cstring>

namespace qvx::connection {
namespace {

constexpr uint8_t security_type = 0x0B;
constexpr size_t longest_security_string = 31;
constexpr uint8_t delay_marker = 'W';

constexpr uint16_t suc_block = 5163;
constexpr size_t suc_size = 64;
constexpr uint8_t suc_tag = 0xA7;

struct Received {
    uint8_t type = 0, length = 0;
    uint8_t data[QVX_FRAME_DATA_SIZE] = {};
};

bool send_security_string(QvxHandle handle, const char *text) {
    if (!text) return false;
    const size_t length = strnlen(text, longest_security_string + 1);
    if (length > longest_security_string) return false;
    return WComWrite(handle, security_type, static_cast<uint8_t>(length),
                     reinterpret_cast<const uint8_t *>(text)) != 0;
}

bool receive_security_answer(QvxHandle handle, Received &answer) {
    return WComReceive(handle, security_type, 0, &answer.type, &answer.length, answer.data) != 0;
}

uint8_t xor_of(const uint8_t *bytes, size_t n) {
    uint8_t x = 0;
    for (size_t i = 0; i < n; ++i) x = static_cast<uint8_t>(x ^ bytes[i]);
    return x;
}

} // namespace
} // namespace qvx::connection

using namespace qvx;
using namespace qvx::connection;

extern "C" QVX_API int32_t QVX_CALL WSendOpenSecurityString(QvxHandle handle, const char *text) {
    if (!send_security_string(handle, text)) return 0;
    // Whether the phone took the string shows in what it allows afterwards, not here.
    Received answer;
    receive_security_answer(handle, answer);
    return 1;
}

extern "C" QVX_API int32_t QVX_CALL WSendCloseSecurityString(QvxHandle handle, const char *text) {
    if (!send_security_string(handle, text)) return 0;
    Received answer;
    return receive_security_answer(handle, answer) ? 1 : 0;
}

extern "C" QVX_API int32_t QVX_CALL WSendOpenSecurityStringwithDelayValue(QvxHandle handle,
                                                                        const char *text) {
    if (!WSendOpenSecurityString(handle, text)) return -1;
    Received answer;
    if (!receive_security_answer(handle, answer)) return 1;
    if (answer.length >= 2 && answer.data[0] == delay_marker) return answer.data[1];
    return -1;
}

extern "C" QVX_API int32_t QVX_CALL WSUCSetReq(QvxHandle handle, uint8_t *block) {
    if (!block) return 0;
    block[1] = suc_tag;
    block[suc_size - 1] = xor_of(block, suc_size - 1);
    return WWriteEefullBlock(handle, suc_block, suc_size, block[0], block);
}

extern "C" QVX_API int32_t QVX_CALL WSUCCheckAbort(QvxHandle handle, uint8_t *buffer) {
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
}

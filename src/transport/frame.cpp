// QVX frames on the wire, resynchronisation, waiting for a wanted answer, and unframed
// byte and string I/O for the dialogues that run before the phone speaks QVX.
#include "core/bytes.h"
#include "platform/platform.h"
#include "qvx/qvx.h"
#include "transport/boundary.h"
#include "transport/errors.h"
#include "transport/serial_port.h"
#include "transport/trace.h"

namespace qvx::transport {
namespace {

// The largest data part in either direction, which makes the longest frame 3 + 32 = 35 bytes. The
// stack buffers below are sized by it, so lengths must be checked against it before data is copied
// or read.
constexpr size_t max_frame_data = 32;
constexpr int resync_limit = 100;
constexpr uint32_t receive_step_ms = 50;

// Success alone does not mean that n bytes arrived; callers also have to check got.
bool read_bytes(uint32_t handle, uint8_t *buffer, size_t n, size_t &got) {
    return platform::read(handle, buffer, n, got);
}

// A read that succeeds but delivers nothing counts as a failure here.
bool read_one(uint32_t handle, uint8_t &byte) {
    size_t got = 0;
    return read_bytes(handle, &byte, 1, got) && got == 1;
}

} // namespace
} // namespace qvx::transport

using namespace qvx;
using namespace qvx::transport;

extern "C" QVX_API int32_t QVX_CALL WComWrite(QvxHandle handle, uint8_t type, uint8_t length,
                                              const uint8_t *data) QVX_GUARD {
    // Both checks come before the frame is built: the first keeps the copy inside the buffer, the
    // second allows a null pointer only for a frame without data.
    if (length > max_frame_data) return fail(fid::WComWrite, err::length_overflow);
    if (length > 0 && !data) return fail(fid::WComWrite, err::null_pointer);
    uint8_t frame[3 + max_frame_data];
    frame[0] = type;
    frame[1] = length;
    // The check byte covers type and length but not the data: type 0x11 with length 0x02 gives
    // 0x13.
    frame[2] = static_cast<uint8_t>(type ^ length);
    for (size_t i = 0; i < length; ++i) frame[3 + i] = data[i];
    if (!platform::write(handle, frame, 3u + length)) {
        return fail(fid::WComWrite, err::write_failed);
    }
    trace::header(handle, frame, trace::sent);
    trace::data(handle, frame + 3, length);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WComRead(QvxHandle handle, uint8_t *type, uint8_t *length,
                                             uint8_t *data) QVX_GUARD {
    uint8_t header[3];
    size_t got = 0;
    // Nothing at all is reported without a trace entry. One or two bytes are taken as the start of
    // a header, which the loop below completes byte by byte.
    if (!read_bytes(handle, header, 3, got) || got == 0) return fail(fid::WComRead, err::no_header);
    while (got < 3) {
        if (!read_one(handle, header[got])) {
            set_error(fid::WComRead, err::no_header);
            trace::raw(handle, header, got, trace::received);
            return 0;
        }
        ++got;
    }
    if (header[2] != static_cast<uint8_t>(header[0] ^ header[1])) {
        // Slide one byte at a time; the checksum error stays in the word even when a valid
        // header turns up.
        set_error(fid::WComRead, err::wrong_checksum);
        trace::raw(handle, header, 1, trace::received);
        // The first byte is given up and the other two become the next candidate. With 55 11 02 13
        // on the line, 55^11 is 44 and not 02; the candidate 11 02 then meets 13, which is 11^02,
        // and the header is found.
        uint8_t candidate_type = header[1], candidate_length = header[2];
        bool found = false;
        for (int i = 0; i < resync_limit; ++i) {
            uint8_t byte = 0;
            if (!read_one(handle, byte)) {
                set_error(fid::WComRead, err::no_header);
                // These two bytes were read but belong to no header, so they are traced before the
                // call gives up.
                const uint8_t pending[2] = {candidate_type, candidate_length};
                trace::raw(handle, pending, 2, trace::received);
                return 0;
            }
            if (byte == static_cast<uint8_t>(candidate_type ^ candidate_length)) {
                header[0] = candidate_type;
                header[1] = candidate_length;
                header[2] = byte;
                found = true;
                break;
            }
            candidate_type = candidate_length;
            candidate_length = byte;
        }
        if (!found) return fail(fid::WComRead, err::no_header);
    }
    const uint8_t n = header[1];
    if (n == 0) return fail(fid::WComRead, err::length_zero);
    // Besides rejecting the frame, this keeps the read below within its 32-byte buffer. The zero
    // check above also catches a run of zero bytes, since 0^0 = 0 passes as a valid header.
    if (n > max_frame_data) return fail(fid::WComRead, err::length_overflow);
    // Type and length are handed over before the data is read, so they are set even when the call
    // then fails as incomplete. The caller's data buffer is written only once all n bytes are in.
    if (type) *type = header[0];
    if (length) *length = n;
    trace::header(handle, header, trace::received);
    uint8_t buffer[max_frame_data];
    got = 0;
    if (!read_bytes(handle, buffer, n, got) || got < n) {
        // The header's line is still open: what did arrive (perhaps nothing) completes it.
        set_error(fid::WComRead, err::incomplete);
        trace::raw(handle, buffer, got, trace::received);
        return 0;
    }
    if (data) std::memcpy(data, buffer, n);
    trace::data(handle, buffer, n);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WComReceive(QvxHandle handle, uint8_t wanted_type,
                                                uint8_t wanted_first, uint8_t *type,
                                                uint8_t *length, uint8_t *data) QVX_GUARD {
    uint32_t budget = 0;
    // Without a slot there is no time-out to restore and no budget to count against.
    if (!WComGetTimeOut(handle, &budget)) return 0;
    WComSetTimeOut(handle, receive_step_ms);
    // 64 bits, so that a time-out near 2^32 ms (an application's "forever") still ends.
    uint64_t elapsed = 0;
    for (;;) {
        // Each round counts as 50 ms, however long it really took. A budget of 120 allows three
        // rounds (50, 100, 150), and a budget of 0 still allows one.
        elapsed += receive_step_ms;
        uint8_t t = 0, n = 0, buffer[max_frame_data];
        // A wanted value of 0 matches anything. Looking at buffer[0] is valid because WComRead
        // succeeds only with at least one data byte. Frames that do not match are dropped.
        if (WComRead(handle, &t, &n, buffer) && (wanted_type == 0 || t == wanted_type) &&
            (wanted_first == 0 || buffer[0] == wanted_first)) {
            if (type) *type = t;
            if (length) *length = n;
            if (data) std::memcpy(data, buffer, n);
            WComSetTimeOut(handle, budget);
            return 1;
        }
        if (elapsed >= budget) {
            // The caller's time-out is put back on this exit as on the successful one. No error is
            // stored here; the word keeps whatever WComRead last left in it.
            WComSetTimeOut(handle, budget);
            return 0;
        }
    }
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WComPut(QvxHandle handle, uint8_t byte) QVX_GUARD {
    if (!platform::write(handle, &byte, 1)) return fail(fid::WComPut, err::write_failed);
    trace::raw(handle, &byte, 1, trace::sent);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WComGet(QvxHandle handle, uint8_t *byte) QVX_GUARD {
    uint8_t b = 0;
    if (!read_one(handle, b)) return fail(fid::WComGet, err::read_failed);
    // With a null pointer the byte is still taken from the line and discarded.
    if (byte) *byte = b;
    trace::raw(handle, &b, 1, trace::received);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WComGetWithTimeOut(QvxHandle handle, uint8_t *byte,
                                                       uint32_t milliseconds) QVX_GUARD {
    uint32_t saved = 0;
    if (!WComGetTimeOut(handle, &saved)) return 0;
    if (!WComSetTimeOut(handle, milliseconds)) return 0;
    const int32_t got = WComGet(handle, byte);
    // Restored even when no byte came. Success needs both results, so the byte may already be
    // stored although the call returns 0.
    const int32_t restored = WComSetTimeOut(handle, saved);
    return got && restored ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WComSendString(QvxHandle handle, uint8_t count,
                                                   const uint8_t *bytes) QVX_GUARD {
    if (count > 0 && !bytes) return fail(fid::WComWrite, err::null_pointer);
    // Failures are filed under WComWrite, as this function has no identifier of its own.
    if (!platform::write(handle, bytes, count)) return fail(fid::WComWrite, err::write_failed);
    trace::raw(handle, bytes, count, trace::sent);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WComGetString(QvxHandle handle, uint8_t size, char *buffer) QVX_GUARD {
    // A zero-size buffer has no room even for the terminator.
    if (size == 0 || !buffer) return 0;
    size_t count = 0;
    bool quiet = false;
    // One place is kept for the terminator, so a size of 5 takes at most 4 bytes.
    while (count + 1 < size) {
        uint8_t b = 0;
        // A failed read is the normal end of the string. WComGet has then stored read_failed, so
        // the error word changes even when this call returns 1.
        if (!WComGet(handle, &b)) {
            quiet = true;
            break;
        }
        buffer[count++] = static_cast<char>(b);
    }
    buffer[count] = '\0';
    // Filling the buffer before the line goes quiet returns 0, though the terminated text is in
    // the buffer.
    return count > 0 && quiet ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WComGetData(QvxHandle handle, uint32_t count, uint8_t *buffer,
                                                uint32_t *received) QVX_GUARD {
    if (count > 0 && !buffer) {
        if (received) *received = 0;
        set_error(fid::WComGet, err::null_pointer);
        return 0;
    }
    size_t got = 0;
    const bool ok = platform::read(handle, buffer, count, got);
    // Written before the result is judged, so the count is valid on failure too. Fewer bytes than
    // requested still count as success, and the caller has to compare.
    if (received) *received = static_cast<uint32_t>(got);
    if (!ok || got == 0) return fail(fid::WComGet, err::read_failed);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API uint16_t QVX_CALL WGetWord(const uint8_t *bytes) QVX_GUARD {
    // A null pointer gives 0, which cannot be told from a stored zero.
    return bytes ? get_u16(bytes) : 0;
} QVX_GUARD_END

extern "C" QVX_API uint32_t QVX_CALL WGetLong(const uint8_t *bytes) QVX_GUARD {
    return bytes ? get_u32(bytes) : 0;
} QVX_GUARD_END

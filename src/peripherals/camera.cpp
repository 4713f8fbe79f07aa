// The camera: self-test, taking a picture, reading it in either generation's way, status,
// parameters and information, all behind command 0x85 with the camera service after it.
#include "commands/level1.h"
#include "commands/message.h"
#include "commands/protocol.h"
#include "qvx/qvx.h"
#include "transport/boundary.h"
#include "transport/errors.h"
#include "transport/serial_port.h"


namespace qvx::peripherals {
namespace {

using commands::request::camera;
// The byte-sized underlying type makes each service number one byte in the frame, right behind the
// camera command.
enum : uint8_t { self_test = 1, take = 3, read_picture = 4, status = 5, parameters = 6, information = 7 };

// Bytes requested at a time by the chunked read; many frames answer one request.
constexpr uint16_t chunk_size = 5120;
constexpr uint32_t chunk_timeout_ms = 1000;
constexpr uint32_t take_timeout_ms = 10000;
// The reported status of a first-generation camera, which has no status service.
constexpr uint32_t chunked_camera_status = 3;

// Types 194 and 195 take the chunked path; every other value, unknown ones included, is handled as
// a camera with the counted read.
bool chunked_camera(uint32_t camera_type) { return camera_type == 194 || camera_type == 195; }

// The query services: an answer of one exact length, services 1 to 3 echoing their number;
// none stores a pair of its own.
constexpr level1::Row self_test_row{.request = camera, .length = level1::exactly(6)};
// Taking a picture gets its own 10-second wait. The six bytes are command, service and a 32-bit
// size starting at byte 2.
constexpr level1::Row take_row{.request = camera, .length = level1::exactly(6), .timeout_ms = take_timeout_ms};
constexpr level1::Row status_row{.request = camera, .length = level1::exactly(7)};
// The 32-bit value starts at byte 3 and fills the answer to its seventh and last byte.
constexpr level1::Row information_row{.request = camera, .length = level1::exactly(7)};
// The counted read's header carries the frame count in bytes 2 and 3; any answer will do
// for the parameters and for each picture frame.
constexpr level1::Row count_row{.request = camera, .length = level1::at_least(4)};
constexpr level1::Row any_answer_row{.request = camera};

// Bytes of a picture into the caller's buffer, never past its size.
class PictureBuffer {
  public:
    // The buffer is borrowed, so it must outlive this object; it may be null only when size is 0.
    PictureBuffer(uint8_t *buffer, uint32_t size) : buffer_(buffer), size_(size) {}
    bool append(const uint8_t *bytes, size_t n) {
        // total_ never exceeds size_, so the subtraction can't wrap, while total_ + n might. With
        // size 100 and 90 bytes stored, 11 more are refused and none of them is copied.
        if (n > size_ - total_) return false;
        for (size_t i = 0; i < n; ++i) buffer_[total_ + i] = bytes[i];
        total_ += static_cast<uint32_t>(n);
        return true;
    }
    uint32_t total() const { return total_; }

  private:
    uint8_t *buffer_;
    uint32_t size_;
    uint32_t total_ = 0;
};

// One request starts the whole transfer: a header answer announces the number of frames, and the
// phone then sends them without being asked again.
int32_t read_counted_picture(QvxHandle handle, uint32_t size, uint8_t *buffer) {
    if (size && !buffer) return 0;
    level1::Answer answer;
    if (!level1::exchange(handle, count_row, commands::send(handle, camera, read_picture), answer, {read_picture}))
        return 0;
    // A count of 0 skips the loop and succeeds with the buffer untouched.
    const uint16_t count = answer.word(2);
    PictureBuffer picture(buffer, size);
    for (uint16_t i = 0; i < count; ++i) {
        // receive, not exchange, because no request belongs to the single frames. The header
        // answer can be overwritten here since its count is already saved.
        if (!level1::receive(handle, any_answer_row, answer)) return 0;
        // Byte 0 is the command, so a 32-byte frame adds 31 picture bytes. Without the length
        // test, an empty frame would turn length - 1u into a huge number; as it is, it counts as a
        // frame but adds nothing.
        if (answer.length && !picture.append(answer.bytes(1), answer.length - 1u)) return 0;
    }
    return 1;
}

} // namespace
} // namespace qvx::peripherals

using namespace qvx;
using namespace qvx::peripherals;

extern "C" QVX_API int32_t QVX_CALL WCameraTest(QvxHandle handle, uint32_t *result) QVX_GUARD {
    if (!result) return 0;
    level1::Answer answer;
    // The trailing {self_test} is the service number expected back behind the command. On any
    // failure *result stays as it was.
    if (!level1::exchange(handle, self_test_row, commands::send(handle, camera, self_test), answer, {self_test}))
        return 0;
    *result = answer.dword(2);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WCameraTakePicture(QvxHandle handle, uint32_t mode, uint32_t *size) QVX_GUARD {
    if (!size) return 0;
    level1::Answer answer;
    // The mode travels as four bytes. The size read from the answer is what the caller passes on
    // when fetching the picture.
    if (!level1::exchange(handle, take_row, commands::send(handle, camera, take, commands::U32{mode}), answer, {take}))
        return 0;
    *size = answer.dword(2);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WCameraGetPicture(QvxHandle handle, uint32_t size, uint8_t *buffer) QVX_GUARD {
    // Checked before the time-out is changed, so a refused call leaves the port alone.
    if (size && !buffer) return 0;
    // Raw frames are read below without a level1 row to carry a time-out, so the port's own is
    // changed for the whole transfer.
    transport::ScopedTimeout wait(handle, chunk_timeout_ms);
    if (!wait.applied()) return 0;
    PictureBuffer picture(buffer, size);
    // One request more than whole chunks: the last one asks for the remainder.
    for (uint32_t k = 0; k <= size / chunk_size; ++k) {
        // Each request names the full 5120 bytes, even the last. For a size of 12000, k runs from
        // 0 to 2 and the chunks bring 5120, 5120 and 1760 bytes.
        if (!commands::send(handle, camera, read_picture, commands::U16{chunk_size})) return 0;
        // The difference is what this chunk has brought so far: with k = 1 and 5120 bytes stored
        // it is 0, and reading goes on until the total reaches 10240. The second condition ends a
        // shorter last chunk, which would otherwise wait for bytes that never come.
        while (int64_t{picture.total()} - int64_t{chunk_size} * k < chunk_size && picture.total() < size) {
            uint8_t type = 0, length = 0;
            uint8_t data[QVX_FRAME_DATA_SIZE];
            // These frames are pure picture data, with no command byte to skip as in the counted
            // read, and their type isn't looked at.
            if (!WComRead(handle, &type, &length, data)) return 0;
            // A frame running past size fails the whole read; it isn't cut to fit.
            if (!picture.append(data, length)) return 0;
        }
    }
    // restore runs first, so the time-out is put back even when the total is wrong, and failing to
    // put it back also makes the result 0.
    return wait.restore() && picture.total() == size ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WCameraTakePictureGeneric(QvxHandle handle, uint32_t camera_type,
                                                              uint32_t mode, uint32_t *size) QVX_GUARD {
    (void)camera_type;
    // The caller tells a failed take by its size.
    if (!WCameraTakePicture(handle, mode, size) && size) *size = 0;
    // With a null size, WCameraTakePicture refuses before sending anything, and the result here is
    // still 1.
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WCameraGetPictureGeneric(QvxHandle handle, uint32_t camera_type,
                                                             uint32_t size, uint8_t *buffer) QVX_GUARD {
    // The type must be the one the picture was taken with, since the two reads expect different
    // frames for the same service.
    if (chunked_camera(camera_type)) return WCameraGetPicture(handle, size, buffer);
    return read_counted_picture(handle, size, buffer);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WCameraGetStatusGeneric(QvxHandle handle, uint32_t camera_type,
                                                            uint32_t *status_out, uint16_t *value) QVX_GUARD {
    if (!status_out || !value) return 0;
    // Answered without any traffic to the phone; *value is not written for these types.
    if (chunked_camera(camera_type)) {
        *status_out = chunked_camera_status;
        return 1;
    }
    level1::Answer answer;
    // No service number is passed for checking here, unlike in the self-test; the command and the
    // exact length have to identify the answer.
    if (!level1::exchange(handle, status_row, commands::send(handle, camera, status), answer)) return 0;
    *status_out = answer.byte(2);
    *value = answer.word(3);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WCameraSetParametersGeneric(QvxHandle handle, uint32_t camera_type,
                                                                uint32_t p1, uint32_t p2, uint32_t p3,
                                                                uint32_t p4, uint32_t p5) QVX_GUARD {
    // Reported as success with nothing sent, so callers can set parameters without first checking
    // the type.
    if (chunked_camera(camera_type)) return 1;
    // Each parameter is one byte on the wire and higher bits are dropped: 300 goes out as 44.
    const auto low = [](uint32_t p) { return static_cast<uint8_t>(p); };
    return level1::exchange(handle, any_answer_row,
                            commands::send(handle, camera, parameters, low(p1), low(p2), low(p3), low(p4), low(p5)))
               ? 1
               : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGetCameraInfo(QvxHandle handle, uint32_t camera_type, uint8_t selector,
                                                   uint32_t *value) QVX_GUARD {
    (void)camera_type;
    if (!value) return 0;
    level1::Answer answer;
    // The selector follows the service number as one byte and chooses which value the phone
    // returns.
    if (!level1::exchange(handle, information_row, commands::send(handle, camera, information, selector), answer))
        return 0;
    *value = answer.dword(3);
    return 1;
} QVX_GUARD_END

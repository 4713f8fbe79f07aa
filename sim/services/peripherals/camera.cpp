// The camera service of the phone's software: command 0x85 of type 0x05, the camera
// service in the second data byte.
#include "sim/services/peripherals/camera_model.h"

#include "core/bytes.h"
#include "sim/phone.h"
#include "sim/profiles/contents.h"
#include "sim/sim.h"

#include <algorithm>

namespace qvx::sim {
namespace {

// Plays the phone's side of the camera dialogue: a request's second byte picks the service, and
// the answer is built from the phone's CameraModel. A take must come before a read, since it fills
// the picture that the reads then hand out. The model's generation decides which read form is
// answered and whether the status and parameter services answer at all. A request that is too
// short or meant for the other generation gets silence, not an error answer.
constexpr uint8_t service_type = 0x05;
constexpr uint8_t camera = 0x85;
enum : uint8_t { self_test = 1, identifier = 2, take = 3, read_picture = 4, status = 5,
                 parameters = 6, information = 7 };
// The 25344-byte test picture therefore takes five chunk requests: four of 5120 bytes and a last
// one of 4864.
constexpr size_t chunk_size = 5120;
constexpr size_t frame_capacity = 32;

std::vector<uint8_t> with_u32(uint8_t service, uint32_t value) {
    std::vector<uint8_t> answer{camera, service, 0, 0, 0, 0};
    put_u32(&answer[2], value);
    return answer;
}

// Answers of several frames: the first after the turnaround, the others right behind it.
void send_frames(Phone &phone, uint8_t type, std::vector<std::vector<uint8_t>> frames) {
    // Nothing is scheduled for an empty list, so a chunk request past the end of the picture stays
    // unanswered unless extra bytes are configured.
    if (frames.empty()) return;
    // The frames move into the callback because the caller's vectors are gone by the time it runs.
    phone.later(phone.turnaround, [&phone, type, frames = std::move(frames)] {
        for (const auto &data : frames) phone.send_frame(type, data);
    });
}

// First generation: the next chunk of the picture as raw frames, then the extra bytes the
// test asked for.
void send_chunk(Phone &phone, CameraModel &cam) {
    ++cam.chunk_requests;
    // Capping at the picture's size makes the last chunk short; once everything is sent, begin and
    // end coincide and the chunk is empty.
    const size_t end = std::min(cam.picture.size(), cam.read_offset + chunk_size);
    std::vector<uint8_t> bytes(cam.picture.begin() + static_cast<std::ptrdiff_t>(cam.read_offset),
                               cam.picture.begin() + static_cast<std::ptrdiff_t>(end));
    // The offset advances when the chunk is queued, so the next request continues from here; only
    // a new take sets it back to 0.
    cam.read_offset = end;
    bytes.resize(bytes.size() + cam.extra_chunk_bytes, 0xEE);
    // The lower bound of 1 keeps the loop below advancing when the configured size is 0. At the
    // default of 32, a full chunk becomes 160 frames.
    const size_t piece = std::clamp<size_t>(cam.chunk_frame_size, 1, frame_capacity);
    std::vector<std::vector<uint8_t>> frames;
    for (size_t at = 0; at < bytes.size(); at += piece) {
        const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(at);
        frames.emplace_back(from, from + static_cast<std::ptrdiff_t>(std::min(piece, bytes.size() - at)));
    }
    send_frames(phone, cam.chunk_frame_type, std::move(frames));
}

// The other generation: the frame count, then the picture in 0x85 frames of 31 bytes.
void send_counted(Phone &phone, CameraModel &cam) {
    // One byte of each frame goes to the command echo, which leaves 31 for pixels.
    constexpr size_t piece = frame_capacity - 1;
    // Rounds up so that a partial last frame counts: 25344 bytes give 818 frames, the last
    // carrying 17 bytes. The count goes out low byte first, as 0x32 0x03, and does not include the
    // frame that announces it.
    const size_t frames = (cam.picture.size() + piece - 1) / piece;
    std::vector<std::vector<uint8_t>> answers{{camera, read_picture, static_cast<uint8_t>(frames),
                                               static_cast<uint8_t>(frames >> 8)}};
    for (size_t at = 0; at < cam.picture.size(); at += piece) {
        const size_t n = std::min(piece, cam.picture.size() - at);
        std::vector<uint8_t> data(1 + n);
        data[0] = camera;
        std::copy_n(cam.picture.begin() + static_cast<std::ptrdiff_t>(at), n, data.begin() + 1);
        answers.push_back(std::move(data));
    }
    send_frames(phone, service_type, std::move(answers));
    // The queued frames hold their own copies, so clearing here does not disturb them. Another
    // read before the next take is answered with a count of 0 and no picture frames.
    cam.picture.clear();
}

void serve_camera(Phone &phone, const Frame &request) {
    if (request.data.size() < 2) return;
    auto &cam = phone.state<CameraModel>();
    const bool chunked = cam.generation == CameraModel::Generation::chunked;
    switch (request.data[1]) {
    case self_test: phone.reply(service_type, with_u32(self_test, cam.self_test_result)); break;
    case identifier:
        // The answer is built now and only sent later, so changing the model during the delay does
        // not alter it.
        phone.later(cam.identifier_delay, [&phone, answer = with_u32(identifier, cam.identifier)] {
            phone.reply(service_type, answer);
        });
        break;
    case take: {
        if (request.data.size() < 6) return;
        cam.modes.push_back(get_u32(&request.data[2]));
        // The picture is replaced and the offset rewound at once, while the answer waits for
        // take_time; a read arriving in between already gets the new picture.
        cam.picture = CameraModel::test_picture();
        cam.read_offset = 0;
        const auto answer = with_u32(take, static_cast<uint32_t>(cam.picture.size()));
        phone.later(cam.take_time, [&phone, answer] { phone.reply(service_type, answer); });
        break;
    }
    case read_picture:
        // Each generation understands its own form of the read.
        if (chunked && request.data.size() == 4 && get_u16(&request.data[2]) == chunk_size)
            send_chunk(phone, cam);
        else if (!chunked && request.data.size() == 2)
            send_counted(phone, cam);
        break;
    case status:
        if (chunked) return;
        phone.reply(service_type, {camera, status, cam.status, static_cast<uint8_t>(cam.status_value),
                                   static_cast<uint8_t>(cam.status_value >> 8), 0, 0});
        break;
    case parameters:
        if (chunked || request.data.size() < 7) return;
        cam.parameters.push_back({request.data[2], request.data[3], request.data[4], request.data[5],
                                  request.data[6]});
        phone.reply(service_type, {camera, parameters});
        break;
    case information: {
        if (request.data.size() < 3) return;
        const uint8_t selector = request.data[2];
        // Repeats the selector in all four bytes, so selector 4 gives 0x04040404. The loop below
        // does not stop at a match, so the last entry for a selector wins.
        uint32_t value = selector * 0x01010101u;
        for (const auto &[s, v] : cam.information)
            if (s == selector) value = v;
        std::vector<uint8_t> answer{camera, information, selector, 0, 0, 0, 0};
        put_u32(&answer[3], value);
        phone.reply(service_type, answer);
        break;
    }
    default: break;
    }
}

} // namespace

std::vector<uint8_t> CameraModel::test_picture() {
    std::vector<uint8_t> pixels(size_t{picture_width} * picture_height);
    for (size_t y = 0; y < picture_height; ++y)
        for (size_t x = 0; x < picture_width; ++x) {
            // The cast keeps the sum modulo 256. Pixel (10, 15) has the sum 40 and, being in an
            // inverted row, is stored as 215.
            const auto value = static_cast<uint8_t>(x + 2 * y);
            pixels[y * picture_width + x] = y % 16 == 15 ? static_cast<uint8_t>(~value) : value;
        }
    return pixels;
}

void use_chunked_camera(Phone &phone) {
    phone.state<CameraModel>().generation = CameraModel::Generation::chunked;
}

QVX_SIM_SERVICE(camera_service) { phone.serve(service_type, camera, serve_camera); }

// The factory phone with a camera of the first generation.
QVX_SIM_PROFILE(chunked_camera_profile, "camera194") {
    profiles::load_factory_contents(phone);
    use_chunked_camera(phone);
}

} // namespace qvx::sim

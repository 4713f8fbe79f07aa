/*
 * Builds and takes apart frames, and sets up the simulated phone for the tests that need one. The
 * fixture's traffic readers start from the position that mark() saved, and their bytes pass
 * through split_frames() and frames_hex() to become text a test can compare.
 */
#include "support/library_test.h"

#include <cstdio>

namespace qvx::testing {

// The check byte is type XOR length: type 05 with one data byte 3F gives 05 01 04 3F. The length
// is a single byte, so data must stay within 255 bytes.
Bytes frame(uint8_t type, const Bytes &data) {
    Bytes out{type, static_cast<uint8_t>(data.size()),
              static_cast<uint8_t>(type ^ static_cast<uint8_t>(data.size()))};
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes frame(uint8_t type, std::initializer_list<uint8_t> data) { return frame(type, Bytes(data)); }

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::string hex(const Bytes &bytes) {
    std::string out;
    char text[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(text, sizeof text, i ? " %02X" : "%02X", bytes[i]);
        out += text;
    }
    return out;
}

std::vector<Bytes> split_frames(const Bytes &bytes) {
    std::vector<Bytes> frames;
    size_t i = 0;
    while (i + 3 <= bytes.size()) {
        const size_t n = bytes[i + 1];
        // A last frame that was cut short is kept as far as it goes.
        const size_t end = std::min(bytes.size(), i + 3 + n);
        frames.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(i),
                            bytes.begin() + static_cast<std::ptrdiff_t>(end));
        i = end;
    }
    // One or two bytes left over are too few for a header, but still show up as an entry.
    if (i < bytes.size()) frames.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(i), bytes.end());
    return frames;
}

std::string frames_hex(const std::vector<Bytes> &frames) {
    std::string out;
    for (const Bytes &f : frames) out += (out.empty() ? "" : " | ") + hex(f);
    return out;
}

void PhoneTest::SetUp() {
    LibraryTest::SetUp();
    phone = std::make_shared<sim::Phone>();
    phone->listen(115200);
    sim::plug("COM1", phone);
    h = WComOpen(0, 115200);
    ASSERT_NE(h, QVX_INVALID_HANDLE);
    // Keeps the traffic and time of opening the port out of what the test measures.
    mark();
}

Bytes PhoneTest::sent() const {
    Bytes out = phone->wire().bytes(sim::Direction::to_phone, log_mark_);
    const Bytes in_flight = phone->wire().pc_in_flight();
    out.insert(out.end(), in_flight.begin(), in_flight.end());
    return out;
}

int64_t PhoneTest::now_ms() const { return phone->clock().now() / sim::ns_per_ms; }
// Division drops the remainder: 1,999,999 ns reads as 1 ms.
int64_t PhoneTest::elapsed_ms() const { return (phone->clock().now() - mark_ns_) / sim::ns_per_ms; }
int64_t PhoneTest::elapsed_us() const { return (phone->clock().now() - mark_ns_) / 1000; }

} // namespace qvx::testing

// Test fixtures: every test starts with the library as freshly loaded. PhoneTest also plugs
// a simulated phone (in service mode at 115200 baud, on virtual time) into COM1 and opens it.
#pragma once

#include "core/reset.h"
#include "qvx/qvx.h"
#include "sim/phone.h"
#include "sim/sim.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#if defined(_WIN32)
// POSIX's environment calls, so that tests which set $QVX_SETTINGS run on Windows as well.
int setenv(const char *name, const char *value, int overwrite);
int unsetenv(const char *name);
#endif

namespace qvx::testing {

using Bytes = std::vector<uint8_t>;

class LibraryTest : public ::testing::Test {
  protected:
    void SetUp() override { reset_library_state(); }
    void TearDown() override { reset_library_state(); }
};

// A frame as it appears on the wire: type, length, check byte, data.
Bytes frame(uint8_t type, std::initializer_list<uint8_t> data);
Bytes frame(uint8_t type, const Bytes &data);
// Concatenation of byte strings.
Bytes concat(std::initializer_list<Bytes> parts);
// Hex text "05 01 04 3F" for readable failure messages.
std::string hex(const Bytes &bytes);
// Splits what the PC sent into frames (the PC only sends well-formed ones).
std::vector<Bytes> split_frames(const Bytes &bytes);
// Frames as "02 01 03 14 | 05 01 04 3F", so that one EXPECT_EQ says which frames crossed
// the wire in which order, and a failure shows them readably.
std::string frames_hex(const std::vector<Bytes> &frames);

// Error word (identifier << 16) | number.
constexpr uint32_t error_word(uint16_t function_id, uint16_t number) {
    return (static_cast<uint32_t>(function_id) << 16) | number;
}

class PhoneTest : public LibraryTest {
  protected:
    void SetUp() override;

    // Virtual time in ms, and how much passed since `mark()`.
    int64_t now_ms() const;
    void mark() { mark_ns_ = phone->clock().now(); log_mark_ = phone->wire().log().size(); }
    int64_t elapsed_ms() const;
    int64_t elapsed_us() const;

    // What crossed the wire since the last mark(), each way; sent() includes the bytes the
    // PC has written that are still on their way.
    Bytes sent() const;
    Bytes received() const { return phone->wire().bytes(sim::Direction::to_pc, log_mark_); }
    std::vector<Bytes> sent_frames() const { return split_frames(sent()); }
    // EXPECT_EQ(sent_hex(), "02 01 03 14 | 05 01 04 3F"): these frames, in this order.
    std::string sent_hex() const { return frames_hex(sent_frames()); }
    std::string received_hex() const { return frames_hex(split_frames(received())); }

    std::shared_ptr<sim::Phone> phone;
    QvxHandle h = QVX_INVALID_HANDLE;

  private:
    sim::Time mark_ns_ = 0;
    size_t log_mark_ = 0;
};

} // namespace qvx::testing

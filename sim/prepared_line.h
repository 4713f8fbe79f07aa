// A peer that answers from a prepared buffer instead of modelling a phone: the benchmark's
// cheapest possible partner (so its figure is the library's own cost) and the fuzzers'
// way of feeding the frame reader arbitrary bytes. Time is a counter that waits advance.
#pragma once

#include "platform/line.h"

#include <cstddef>
#include <cstdint>

namespace qvx::sim {

class PreparedLine final : public platform::Line {
  public:
    enum class Replay {
        once,          // the bytes are read once, in order, then the line is silent
        on_each_write, // every write makes the bytes readable again from their start
    };
    // The bytes must outlive the line.
    PreparedLine(const uint8_t *bytes, size_t size, Replay replay) : bytes_(bytes), size_(size), replay_(replay) {}

    bool exhausted() const { return position_ >= size_; }
    size_t writes() const { return writes_; }
    size_t bytes_written() const { return bytes_written_; }

    bool apply(const platform::LineSettings &settings) override;
    bool current_baud_rate(uint32_t &baud_rate) override;
    bool set_timeouts(uint32_t read_ms, uint32_t write_ms) override;
    bool read(uint8_t *buffer, size_t n, size_t &got) override;
    bool write(const uint8_t *bytes, size_t n, size_t &written) override;
    bool set_rts(bool) override { return true; }
    bool set_dtr(bool) override { return true; }
    bool purge() override;
    bool clear_errors() override { return true; }
    bool close() override { return true; }
    bool set_buffer_sizes(uint32_t, uint32_t) override { return true; }
    bool read_configuration(platform::DeviceConfiguration &configuration) override;
    bool apply_configuration(const platform::DeviceConfiguration &configuration) override;
    bool bytes_waiting(size_t &count) override;
    bool purge_receive() override;
    void sleep_ms(uint32_t ms) override { now_ms_ += ms; }
    uint64_t monotonic_ms() override { return now_ms_; }
    uint64_t counter() override { return now_ms_ * 1000u; }
    uint64_t counter_frequency() override { return 1000000u; }

  private:
    bool dtr_control_ = false, rts_control_ = false;
    const uint8_t *bytes_;
    size_t size_;
    Replay replay_;
    size_t position_ = 0;
    uint32_t baud_rate_ = 0;
    uint32_t read_timeout_ms_ = 0;
    uint64_t now_ms_ = 0;
    size_t writes_ = 0;
    size_t bytes_written_ = 0;
};

} // namespace qvx::sim

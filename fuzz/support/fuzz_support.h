// What every fuzz target needs: the library as freshly loaded for each input, a simulated
// phone or a prepared peer on COM1, and guarded buffers that show a write past their size.
#pragma once

#include "platform/line.h"
#include "qvx/qvx.h"
#include "sim/phone.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qvx::fuzz {

// Puts the library back as freshly loaded (ports, stores, virtual clock, plugs).
void fresh_library();

// A simulated phone in service mode at 115200 on COM1, the port open at that speed.
struct PhoneOnCom1 {
    std::shared_ptr<sim::Phone> phone;
    QvxHandle handle = QVX_INVALID_HANDLE;
};
PhoneOnCom1 open_phone_on_com1();

// A caller's buffer of exactly `size` bytes on the heap (so that AddressSanitizer sees a
// write past it), filled with a pattern; `untouched_from(n)` says whether nothing from byte n
// on was written, the check for functions that report how much they filled.
class GuardedBuffer {
  public:
    explicit GuardedBuffer(size_t size);
    uint8_t *data() { return bytes_.get(); }
    size_t size() const { return size_; }
    bool untouched_from(size_t n) const;

  private:
    static constexpr uint8_t pattern = 0xA7;
    std::unique_ptr<uint8_t[]> bytes_;
    size_t size_;
};

// Stops the run with a message when a promise the library makes about its outputs breaks.
void require(bool holds, const char *what);

// A file in the temporary directory with these bytes, removed on destruction.
class TemporaryFile {
  public:
    TemporaryFile(const char *name, const uint8_t *bytes, size_t size);
    ~TemporaryFile();
    const std::string &path() const { return path_; }

  private:
    std::string path_;
};

// A peer below the frame level, for the byte dialogues (boot ROM, boot core, the AT channel):
// whenever the library reads and nothing is waiting, the script's next byte n makes its next
// n bytes arrive (n = 0: this read times out). Writes are taken and dropped; a purge drops
// what waits. Time is a counter that waits and time-outs advance.
class ScriptedLine final : public platform::Line {
  public:
    explicit ScriptedLine(std::vector<uint8_t> script) : script_(std::move(script)) {}
    bool exhausted() const { return position_ >= script_.size() && waiting_.empty(); }

    bool apply(const platform::LineSettings &settings) override;
    bool current_baud_rate(uint32_t &baud_rate) override;
    bool set_timeouts(uint32_t read_ms, uint32_t) override;
    bool read(uint8_t *buffer, size_t n, size_t &got) override;
    bool write(const uint8_t *, size_t n, size_t &written) override;
    bool set_rts(bool) override { return true; }
    bool set_dtr(bool) override { return true; }
    bool purge() override;
    bool clear_errors() override { return true; }
    bool close() override { return true; }
    bool set_buffer_sizes(uint32_t, uint32_t) override { return true; }
    bool read_configuration(platform::DeviceConfiguration &configuration) override;
    bool apply_configuration(const platform::DeviceConfiguration &configuration) override;
    bool bytes_waiting(size_t &count) override;
    bool purge_receive() override { return purge(); }
    void sleep_ms(uint32_t ms) override { now_ms_ += ms; }
    uint64_t monotonic_ms() override { return now_ms_; }
    uint64_t counter() override { return now_ms_ * 1000u; }
    uint64_t counter_frequency() override { return 1000000u; }

  private:
    void next_answer();
    std::vector<uint8_t> script_;
    size_t position_ = 0;
    std::vector<uint8_t> waiting_;
    platform::DeviceConfiguration configuration_{};
    uint32_t read_timeout_ms_ = 0;
    uint64_t now_ms_ = 0;
};

// Plugs a ScriptedLine with `script` into COM1 and opens the port at 115200.
QvxHandle open_scripted_com1(std::vector<uint8_t> script);

// Calls of a target's named entries (a table's rows), printed at exit as
// "entry calls: NAME COUNT" so that fuzz/run can fail seeds that never call one.
class EntryCounts {
  public:
    explicit EntryCounts(std::vector<std::string> names);
    void called(size_t index) { ++counts_.at(index); }
    void print() const;

  private:
    std::vector<std::string> names_;
    std::vector<size_t> counts_;
};
std::vector<const EntryCounts *> &all_counts();

} // namespace qvx::fuzz

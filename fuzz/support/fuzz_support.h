// What every fuzz target needs: the library as freshly loaded for each input, a simulated
// phone or a prepared peer on COM1, and guarded buffers that show a write past their size.
#pragma once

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

} // namespace qvx::fuzz

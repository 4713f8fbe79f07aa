#include "support/fuzz_support.h"

#include "core/reset.h"
#include "sim/sim.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace qvx::fuzz {

void fresh_library() { reset_library_state(); }

PhoneOnCom1 open_phone_on_com1() {
    fresh_library();
    PhoneOnCom1 p;
    p.phone = std::make_shared<sim::Phone>();
    p.phone->listen(115200);
    sim::plug("COM1", p.phone);
    p.handle = WComOpen(0, 115200);
    require(p.handle != QVX_INVALID_HANDLE, "COM1 opens on the simulated phone");
    return p;
}

GuardedBuffer::GuardedBuffer(size_t size) : bytes_(new uint8_t[size ? size : 1]), size_(size) {
    std::memset(bytes_.get(), pattern, size ? size : 1);
}

bool GuardedBuffer::untouched_from(size_t n) const {
    for (size_t i = n; i < size_; ++i)
        if (bytes_[i] != pattern) return false;
    return true;
}

void require(bool holds, const char *what) {
    if (holds) return;
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
}

TemporaryFile::TemporaryFile(const char *name, const uint8_t *bytes, size_t size) {
    const char *dir = std::getenv("TMPDIR");
    path_ = std::string(dir && *dir ? dir : "/tmp") + "/qvx-fuzz-" + std::to_string(::getpid()) + "-" + name;
    std::FILE *f = std::fopen(path_.c_str(), "wb");
    require(f != nullptr, "the temporary file opens");
    if (size) std::fwrite(bytes, 1, size, f);
    std::fclose(f);
}

TemporaryFile::~TemporaryFile() { std::remove(path_.c_str()); }

} // namespace qvx::fuzz

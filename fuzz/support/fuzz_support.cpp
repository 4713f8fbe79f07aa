/*
 * Gives fuzz programs a freshly reset library with COM1 open on one of two peers: a simulated
 * phone, or a scripted line that plays the fuzz input back as the peer's answers. The scripted
 * line keeps its own millisecond count, which writes and short reads move forward, so time-outs
 * pass without real waiting. Guarded buffers and temporary files serve as arguments for the calls
 * under test, and a broken expectation aborts the process. Counts of entry calls register
 * themselves on construction and are printed at exit.
 */
#include "support/fuzz_support.h"

#include "core/reset.h"
#include "sim/registrations.h"
#include "sim/sim.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace qvx::fuzz {

void fresh_library() { reset_library_state(); }

// The phone listens at the same 115200 baud the port is opened with, and is plugged in before the
// open, which needs something behind COM1.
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

// Size 0 still allocates and fills one byte, so the pointer can be dereferenced, while size_ stays
// 0.
GuardedBuffer::GuardedBuffer(size_t size) : bytes_(new uint8_t[size ? size : 1]), size_(size) {
    std::memset(bytes_.get(), pattern, size ? size : 1);
}

// Checks the tail from n on, for a call that may fill only the first n bytes. With n at or past
// the size there is nothing to check and the answer is true.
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

// The process id in the name keeps fuzz processes running side by side apart; within one process,
// the same name means the same file, emptied again by the "wb" open.
TemporaryFile::TemporaryFile(const char *name, const uint8_t *bytes, size_t size) {
    const char *dir = std::getenv("TMPDIR");
    path_ = std::string(dir && *dir ? dir : "/tmp") + "/qvx-fuzz-" + std::to_string(::getpid()) + "-" + name;
    std::FILE *f = std::fopen(path_.c_str(), "wb");
    require(f != nullptr, "the temporary file opens");
    if (size) std::fwrite(bytes, 1, size, f);
    std::fclose(f);
}

TemporaryFile::~TemporaryFile() { std::remove(path_.c_str()); }

// Refused settings leave the stored configuration as it was.
bool ScriptedLine::apply(const platform::LineSettings &settings) {
    if (settings.baud_rate == 0 || settings.parity > 4) return false;
    configuration_.settings = settings;
    return true;
}

bool ScriptedLine::current_baud_rate(uint32_t &baud_rate) {
    baud_rate = configuration_.settings.baud_rate;
    return true;
}

bool ScriptedLine::set_timeouts(uint32_t read_ms, uint32_t) {
    read_timeout_ms_ = read_ms;
    return true;
}

// The script is a row of answers, each a length byte and that many bytes; a length beyond the end
// is cut to what is left. From 2, AA, BB, 5, 01 the first answer is AA BB and the second just 01.
void ScriptedLine::next_answer() {
    if (position_ >= script_.size()) return;
    const size_t n = script_[position_++];
    const size_t take = std::min(n, script_.size() - position_);
    waiting_.insert(waiting_.end(), script_.begin() + static_cast<std::ptrdiff_t>(position_),
                    script_.begin() + static_cast<std::ptrdiff_t>(position_ + take));
    position_ += take;
}

bool ScriptedLine::read(uint8_t *buffer, size_t n, size_t &got) {
    // At most one answer is loaded per read, and only when nothing is left of the last one: asking
    // for 4 bytes with 2 waiting returns 2.
    if (waiting_.empty()) next_answer();
    got = std::min(n, waiting_.size());
    std::copy(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(got), buffer);
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(got));
    // A read that comes back short has waited out its time-out.
    if (got < n) now_ms_ += read_timeout_ms_;
    return true;
}

bool ScriptedLine::write(const uint8_t *, size_t n, size_t &written) {
    written = n;
    // Each write costs one millisecond whatever its length, so the clock also moves for a caller
    // that only writes.
    now_ms_ += 1;
    return true;
}

// Drops only the answer already loaded; the script position stays, so the next read starts on the
// following answer.
bool ScriptedLine::purge() {
    waiting_.clear();
    return true;
}

bool ScriptedLine::read_configuration(platform::DeviceConfiguration &configuration) {
    configuration = configuration_;
    return true;
}

bool ScriptedLine::apply_configuration(const platform::DeviceConfiguration &configuration) {
    // Checked first, so that a refused configuration changes nothing.
    if (!apply(configuration.settings)) return false;
    configuration_ = configuration;
    return true;
}

bool ScriptedLine::bytes_waiting(size_t &count) {
    count = waiting_.size();
    return true;
}

QvxHandle open_scripted_com1(std::vector<uint8_t> script) {
    fresh_library();
    // Shared ownership keeps the script alive inside the factory after this function returns.
    auto shared = std::make_shared<std::vector<uint8_t>>(std::move(script));
    sim::plug_line("COM1", [shared] { return std::make_unique<ScriptedLine>(*shared); });
    const QvxHandle h = WComOpen(0, 115200);
    require(h != QVX_INVALID_HANDLE, "COM1 opens on the scripted peer");
    return h;
}

std::vector<const EntryCounts *> &all_counts() {
    // Built on first use, so counters that are static objects in other source files can register
    // whatever the order of initialisation. The list holds plain pointers, so a counter must live
    // until the exit handler has run.
    static std::vector<const EntryCounts *> all;
    return all;
}

// The size comes from names_ because names has already been moved from, which needs names_
// declared ahead of counts_.
EntryCounts::EntryCounts(std::vector<std::string> names) : names_(std::move(names)), counts_(names_.size(), 0) {
    all_counts().push_back(this);
}

void EntryCounts::print() const {
    for (size_t i = 0; i < names_.size(); ++i)
        std::fprintf(stderr, "entry calls: %s %zu\n", names_[i].c_str(), counts_[i]);
}

} // namespace qvx::fuzz

// Before the first input: a program that lost a registration would fuzz a phone with a
// service missing (every request unanswered) and report nothing, so it stops here instead.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // Registered after every static object is made, so it runs before any is destroyed.
    std::atexit([] {
        for (const qvx::fuzz::EntryCounts *counts : qvx::fuzz::all_counts()) counts->print();
    });
    const std::vector<std::string> missing = qvx::sim::missing_registrations();
    if (missing.empty()) return 0;
    std::fprintf(stderr, "this fuzz program lacks %zu registration(s) of the library's sources:\n", missing.size());
    for (const std::string &line : missing) std::fprintf(stderr, "  missing %s\n", line.c_str());
    // Leaving through std::exit also runs the handler registered above, so the counts are printed
    // here too.
    std::exit(1);
}

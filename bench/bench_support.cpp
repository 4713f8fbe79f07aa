/*
 * Counts heap allocations by replacing the process's global operator new and delete, and wraps a
 * line so that a Meter collects where its time went. MeteredLine forwards to the line it owns,
 * with bookkeeping added in read and sleep_ms. The report functions pack a result into counters
 * and a label, which the reporter in main.cpp turns into a table row.
 */
#include "bench_support.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<size_t> g_allocations{0};
} // namespace

void *operator new(size_t size) {
    // Threads may allocate at once, hence the atomic; relaxed order is enough because no other
    // data is published through the count.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like exhausted memory, so a request for zero
    // bytes asks for one.
    if (void *p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void *operator new[](size_t size) { return operator new(size); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t) noexcept { std::free(p); }
void operator delete[](void *p, size_t) noexcept { std::free(p); }

namespace qvx::bench {

size_t heap_allocations() { return g_allocations.load(std::memory_order_relaxed); }

namespace {

class MeteredLine final : public platform::Line {
  public:
    MeteredLine(std::unique_ptr<platform::Line> inner, Meter &meter) : inner_(std::move(inner)), meter_(meter) {}
    bool apply(const platform::LineSettings &s) override { return inner_->apply(s); }
    bool current_baud_rate(uint32_t &b) override { return inner_->current_baud_rate(b); }
    bool set_timeouts(uint32_t r, uint32_t w) override { return inner_->set_timeouts(r, w); }
    bool read(uint8_t *buffer, size_t n, size_t &got) override {
        const uint64_t before = inner_->counter();
        const bool ok = inner_->read(buffer, n, got);
        if (ok && got < n) {
            // A successful read that fell short counts as a time-out, and the call's whole
            // duration is charged to it. The ticks are added unscaled, so the inner counter must
            // tick in nanoseconds.
            const auto waited = static_cast<int64_t>(inner_->counter() - before);
            meter_.timed_out_ns += waited;
            ++meter_.short_reads;
            // A short read that took no time still raises short_reads, so this list can be shorter
            // than that count.
            if (waited > 0) meter_.time_outs_ns.push_back(waited);
        }
        return ok;
    }
    bool write(const uint8_t *b, size_t n, size_t &w) override { return inner_->write(b, n, w); }
    bool set_rts(bool h) override { return inner_->set_rts(h); }
    bool set_dtr(bool h) override { return inner_->set_dtr(h); }
    bool purge() override { return inner_->purge(); }
    bool clear_errors() override { return inner_->clear_errors(); }
    bool set_buffer_sizes(uint32_t in, uint32_t out) override {
        return inner_->set_buffer_sizes(in, out);
    }
    bool read_configuration(platform::DeviceConfiguration &c) override {
        return inner_->read_configuration(c);
    }
    bool apply_configuration(const platform::DeviceConfiguration &c) override {
        return inner_->apply_configuration(c);
    }
    bool bytes_waiting(size_t &count) override { return inner_->bytes_waiting(count); }
    bool purge_receive() override { return inner_->purge_receive(); }
    bool close() override { return inner_->close(); }
    void sleep_ms(uint32_t ms) override {
        // Widened before multiplying: 5000 ms is 5000000000 ns, more than 32 bits hold.
        meter_.slept_ns += int64_t{ms} * 1000000;
        inner_->sleep_ms(ms);
    }
    uint64_t monotonic_ms() override { return inner_->monotonic_ms(); }
    uint64_t counter() override { return inner_->counter(); }
    uint64_t counter_frequency() override { return inner_->counter_frequency(); }

  private:
    std::unique_ptr<platform::Line> inner_;
    // Held by reference, so the meter must outlive the line.
    Meter &meter_;
};

} // namespace

std::unique_ptr<platform::Line> metered(std::unique_ptr<platform::Line> line, Meter &meter) {
    return std::make_unique<MeteredLine>(std::move(line), meter);
}

void report_row(benchmark::State &state, double figure, const std::string &unit,
                const std::string &goal, bool met, const std::string &note) {
    state.counters["figure"] = figure;
    state.counters["met"] = met ? 1 : 0;
    // The reporter splits the label at its bars, so a '|' inside the unit, goal or note would
    // shift or cut the columns.
    state.SetLabel(unit + "|" + goal + "|" + note);
}

void report_figure(benchmark::State &state, double figure, const std::string &unit,
                   const std::string &note) {
    state.counters["figure"] = figure;
    // Negative means there is no goal; the reporter then prints "reported".
    state.counters["met"] = -1;
    state.SetLabel(unit + "|(none)|" + note);
}

} // namespace qvx::bench

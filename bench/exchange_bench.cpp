// The library's own cost of one level-1 exchange: a request written and its answer read
// through the platform seam, against a peer that hands back a prepared answer at once, so
// that no simulated phone's work is in the figure. Heap allocations are counted on the way.
#include "bench_support.h"

#include "core/reset.h"
#include "qvx/qvx.h"
#include "sim/prepared_line.h"
#include "sim/sim.h"

#include <chrono>
#include <string>
#include <vector>

namespace qvx::bench {
namespace {

// A type-0x02 answer echoing the read command 0x02, with `count` bytes read.
std::vector<uint8_t> read_answer(uint8_t count) {
    const auto n = static_cast<uint8_t>(count + 1);
    std::vector<uint8_t> frame = {0x02, n, static_cast<uint8_t>(0x02 ^ n), 0x02};
    for (uint8_t i = 0; i < count; ++i) frame.push_back(i);
    return frame;
}

} // namespace

// ns per frame sent or received, and heap allocations per exchange.
void library_cost_per_exchange(benchmark::State &state, uint8_t answer_bytes) {
    auto exchange = [answer_bytes](QvxHandle h) {
        uint8_t buffer[32];
        uint16_t value = 0;
        return answer_bytes == 2 ? WPeekWord(h, 0x400000, &value) != 0
                                 : WPeekMemory(h, 0x400000, 0x400000u + answer_bytes, buffer) != 0;
    };
    reset_library_state();
    const std::vector<uint8_t> answer = read_answer(answer_bytes);
    sim::plug_line("COM1", [&answer] {
        return std::make_unique<sim::PreparedLine>(answer.data(), answer.size(),
                                                   sim::PreparedLine::Replay::on_each_write);
    });
    const QvxHandle h = WComOpen(0, 115200);
    if (h == QVX_INVALID_HANDLE || !exchange(h)) {
        state.SkipWithError("the prepared peer did not answer");
        return;
    }
    const size_t allocations_before = heap_allocations();
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(exchange(h));
    const double elapsed_ns =
        static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count());
    const double iterations = static_cast<double>(state.iterations());
    const double allocations = static_cast<double>(heap_allocations() - allocations_before) / iterations;
    WComClose(h);
    reset_library_state();
    const double ns_per_frame = elapsed_ns / iterations / 2;
    state.counters["allocations_per_exchange"] = allocations;
    report_row(state, ns_per_frame, "ns per frame", "<= 1000 ns per frame, 0 allocations",
               ns_per_frame <= 1000 && allocations == 0,
               std::to_string(static_cast<int>(allocations)) + " heap allocations per exchange");
}

BENCHMARK_CAPTURE(library_cost_per_exchange, peek_word, uint8_t{2});
BENCHMARK_CAPTURE(library_cost_per_exchange, peek_31_bytes, uint8_t{31});

} // namespace qvx::bench

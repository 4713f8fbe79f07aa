// Shared by the benchmarks: heap allocations counted process-wide, the table's goals, and a
// line that meters how the virtual time of a simulated exchange was spent.
#pragma once

#include "platform/platform.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qvx::bench {

// Every operator new of the process so far.
size_t heap_allocations();

// The simulated line with a meter: how long the library slept on purpose (the waits its
// behaviour prescribes) and how long reads waited out their time-out for bytes that never came.
struct Meter {
    int64_t slept_ns = 0;
    int64_t timed_out_ns = 0;
    size_t short_reads = 0;
    std::vector<int64_t> time_outs_ns; // each read that waited out its time-out, in order
};
std::unique_ptr<platform::Line> metered(std::unique_ptr<platform::Line> line, Meter &meter);

// One row of the table: what is measured, the figure and its unit, the goal and whether the
// figure meets it, and a note (the reason when it does not).
void report_row(benchmark::State &state, double figure, const std::string &unit,
                const std::string &goal, bool met, const std::string &note = "");
// A row without a goal: its figure is reported, never "met".
void report_figure(benchmark::State &state, double figure, const std::string &unit,
                   const std::string &note = "");

} // namespace qvx::bench

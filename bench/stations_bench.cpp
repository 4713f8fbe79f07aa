// Many stations at once: the same bulk job (a 64-KiB peek, then a backup of the EELITE store
// to a file) on 1, 2, 4 and 10 ports at once, one thread per port, as a production PC drives
// its phones. Every port is a simulated phone on real time at 460800 baud, so a job takes the
// wall time its wire takes; ports that share nothing finish N jobs in the time of one. The
// figure is the aggregate throughput against N times the single-port figure of the same run.
#include "bench_support.h"

#include "core/reset.h"
#include "qvx/qvx.h"
#include "sim/services/stores/block_stores.h"
#include "sim/sim.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qvx::bench {
namespace {

constexpr uint32_t baud = 460800;
constexpr uint32_t ram = 0x400000;
constexpr uint32_t peek_bytes = 64 * 1024;
constexpr int backup_blocks = 100;
constexpr uint16_t block_bytes = 64;
// What one job moves from the phone to the PC: the peek and the blocks' contents.
constexpr double job_bytes = peek_bytes + double{backup_blocks} * block_bytes;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A phone on a clock of its own, in service mode, with blocks 0..99 in its EELITE store.
struct Station {
    std::unique_ptr<sim::Scheduler> clock = std::make_unique<sim::Scheduler>(sim::Scheduler::Mode::real_time);
    std::shared_ptr<sim::Phone> phone = std::make_shared<sim::Phone>(*clock);
    QvxHandle handle = QVX_INVALID_HANDLE;
};

bool job(QvxHandle h) {
    std::vector<uint8_t> memory(peek_bytes);
    if (WPeekMemory(h, ram, ram + peek_bytes, memory.data()) != 1) return false;
    std::FILE *backup = std::tmpfile();
    if (!backup) return false;
    const bool backed_up = WComWriteUsedBlocksFromEeliteToFile(h, backup, nullptr) == 1;
    std::fclose(backup);
    return backed_up;
}

// Runs the job on n ports at once, all threads released together; the wall time from the
// release until the last port is done, or a negative value when a job failed.
double run_stations(int n) {
    reset_library_state();
    std::vector<Station> stations(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        Station &s = stations[static_cast<size_t>(i)];
        s.phone->listen(baud);
        auto &store = s.phone->state<sim::stores::StoreModel>().eelite;
        for (uint16_t id = 0; id < backup_blocks; ++id)
            store.put(id, 1, std::vector<uint8_t>(block_bytes, static_cast<uint8_t>(id)));
        sim::plug("COM" + std::to_string(i + 1), s.phone);
        s.handle = WComOpen(i, baud);
        if (s.handle == QVX_INVALID_HANDLE) return -1;
    }
    std::mutex mutex;
    std::condition_variable released;
    bool go = false;
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (Station &s : stations)
        threads.emplace_back([&, h = s.handle] {
            {
                std::unique_lock lock(mutex);
                released.wait(lock, [&] { return go; });
            }
            if (!job(h)) ++failed;
        });
    const auto start = std::chrono::steady_clock::now();
    {
        const std::lock_guard lock(mutex);
        go = true;
    }
    released.notify_all();
    for (std::thread &t : threads) t.join();
    const double took = seconds_since(start);
    for (Station &s : stations) WComClose(s.handle);
    reset_library_state(); // unplugs the phones before their clocks go
    return failed ? -1 : took;
}

// The single-port time of this run, measured once, by the first row that needs it.
double single_port_seconds() {
    static const double seconds = run_stations(1);
    return seconds;
}

void stations(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    double single = 0, took = 0;
    for (auto _ : state) {
        single = single_port_seconds();
        took = n == 1 ? single : run_stations(n);
    }
    if (single <= 0 || took <= 0) {
        state.SkipWithError("a job failed");
        return;
    }
    const double single_rate = job_bytes / single / 1e3;    // kB/s of one port alone
    const double aggregate = n * job_bytes / took / 1e3;    // kB/s of all n ports together
    const double ratio = aggregate / (n * single_rate);
    char note[200];
    std::snprintf(note, sizeof note, "%.0f kB/s on %d ports against %d x %.1f kB/s alone; %.2f s against %.2f s",
                  aggregate, n, n, single_rate, took, single);
    if (n == 1)
        report_figure(state, single_rate, "kB/s", "one port alone: a 64-KiB peek and a backup of 100 EELITE blocks of 64 bytes, 460800 baud, real time");
    else if (n == 10)
        report_row(state, ratio, "", ">= 0.95 of 10 x one port", ratio >= 0.95, note);
    else
        report_figure(state, ratio, "", note);
}

BENCHMARK(stations)->Arg(1)->Arg(2)->Arg(4)->Arg(10)->Iterations(1)->UseRealTime();

} // namespace
} // namespace qvx::bench

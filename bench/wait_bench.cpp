// Waiting costs nothing: the CPU time WComReceive uses while it waits out a silent real line
// (a pseudo-terminal nobody writes to) for 2 s.
#include "bench_support.h"

#include "core/reset.h"
#include "qvx/qvx.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace qvx::bench {
namespace {

// The process clock sums the CPU time of all threads, so work done on a helper thread would count
// too.
double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void silent_line_wait(benchmark::State &state) {
    reset_library_state();
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    // COM1 maps to the pseudo-terminal's other end through a settings file of our own.
    const std::string settings = "/tmp/qvx-bench-" + std::to_string(getpid()) + ".reg";
    if (std::FILE *f = std::fopen(settings.c_str(), "w")) {
        std::fprintf(f, "[QVX_Library\\Ports]\n\"COM1\"=\"%s\"\n", ptsname(master));
        std::fclose(f);
    }
    const char *saved = std::getenv("QVX_SETTINGS");
    // Copied because setenv may invalidate the pointer getenv returned; saved itself serves
    // afterwards only to tell unset from empty.
    const std::string saved_value = saved ? saved : "";
    // Set before WComOpen so that index 0, COM1, leads to the pseudo-terminal.
    setenv("QVX_SETTINGS", settings.c_str(), 1);
    const QvxHandle h = WComOpen(0, 115200);
    double cpu = 0, wall = 0;
    if (h == QVX_INVALID_HANDLE || !WComSetTimeOut(h, 2000)) {
        state.SkipWithError("the pseudo-terminal did not open as COM1");
    } else {
        for (auto _ : state) {
            uint8_t type = 0, length = 0, data[QVX_FRAME_DATA_SIZE];
            const double cpu_start = cpu_seconds();
            const auto wall_start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(WComReceive(h, 0, 0, &type, &length, data));
            cpu += cpu_seconds() - cpu_start;
            wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
        }
        WComClose(h);
    }
    // The environment belongs to the whole process, so it is put back for the benchmarks that
    // follow, after a failed open as well.
    if (saved) setenv("QVX_SETTINGS", saved_value.c_str(), 1); else unsetenv("QVX_SETTINGS");
    std::remove(settings.c_str());
    close(master);
    reset_library_state();
    // Returns only after the clean-up, and before dividing by a wall time that is zero when no
    // wait ran.
    if (state.error_occurred()) return;
    // Both sums cover all iterations: 4 ms of CPU over two waits of 2 s gives 100 * 0.004 / 4 =
    // 0.1 %, and the note shows 2.00 ms in 2000 ms.
    const double percent = 100 * cpu / wall;
    char note[120];
    std::snprintf(note, sizeof note, "%.2f ms CPU in %.0f ms of waiting", cpu * 1000 / static_cast<double>(state.iterations()),
                  wall * 1000 / static_cast<double>(state.iterations()));
    report_row(state, percent, "% CPU", "<= 2% of the wall time", percent <= 2, note);
}

} // namespace

// The fixed count keeps the run to about four seconds of waiting.
BENCHMARK(silent_line_wait)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace qvx::bench

// The POSIX line against the floor: the CPU one exchange costs the calling thread (a 10-byte
// request out, a 35-byte answer in) through the library, and through a hand-written termios
// loop (write; poll and read until the answer is in) on the same pseudo-terminal in the same
// run, rounds of each interleaved. The peer is a thread that answers every request at once.
#include "bench_support.h"

#include "core/reset.h"
#include "qvx/qvx.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qvx::bench {
namespace {

constexpr size_t request_size = 10; // a frame of 7 data bytes
constexpr size_t answer_size = 35;  // a frame of 32 data bytes

int64_t thread_cpu_ns() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

// Answers each 10-byte request with one 35-byte frame, as fast as it can.
class EchoPeer {
  public:
    explicit EchoPeer(int master) : master_(master), thread_([this] { run(); }) {}
    ~EchoPeer() {
        stop_ = true;
        thread_.join();
    }

  private:
    void run() {
        uint8_t answer[answer_size] = {0x02, 32, 0x02 ^ 32, 0x02};
        for (size_t i = 4; i < answer_size; ++i) answer[i] = static_cast<uint8_t>(i);
        uint8_t in[64];
        size_t have = 0;
        while (!stop_) {
            struct pollfd p {master_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            const ssize_t r = read(master_, in, sizeof in);
            if (r <= 0) continue;
            for (have += static_cast<size_t>(r); have >= request_size; have -= request_size)
                if (write(master_, answer, sizeof answer) != static_cast<ssize_t>(sizeof answer)) return;
        }
    }
    int master_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// One exchange the way a careful hand-written program does it.
bool hand_written_exchange(int fd, const uint8_t *request) {
    if (write(fd, request, request_size) != static_cast<ssize_t>(request_size)) return false;
    uint8_t answer[answer_size];
    size_t got = 0;
    while (got < answer_size) {
        struct pollfd p {fd, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) return false;
        const ssize_t r = read(fd, answer + got, answer_size - got);
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

bool library_exchange(QvxHandle h, const uint8_t *request) {
    uint8_t type = 0, length = 0, data[QVX_FRAME_DATA_SIZE];
    return WComWrite(h, 0x02, 7, request + 3) && WComRead(h, &type, &length, data) && length == 32;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void pty_exchange(benchmark::State &state) {
    reset_library_state();
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    const std::string device = ptsname(master);
    // The hand-written side keeps its own descriptor of the same terminal, in raw mode.
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    cfsetspeed(&tio, B115200);
    tcsetattr(fd, TCSANOW, &tio);
    const std::string settings = "/tmp/qvx-bench-pty-" + std::to_string(getpid()) + ".reg";
    if (std::FILE *f = std::fopen(settings.c_str(), "w")) {
        std::fprintf(f, "[QVX_Library\\Ports]\n\"COM1\"=\"%s\"\n", device.c_str());
        std::fclose(f);
    }
    const char *saved = std::getenv("QVX_SETTINGS");
    const std::string saved_value = saved ? saved : "";
    setenv("QVX_SETTINGS", settings.c_str(), 1);
    const uint8_t request[request_size] = {0x02, 7, 0x02 ^ 7, 0x02, 0, 0, 0x10, 0, 0x20, 0};
    std::vector<double> library_ns, hand_ns;
    {
        EchoPeer peer(master);
        // The library opens the same terminal; only one side reads at a time, and the peer
        // answers whichever wrote.
        const QvxHandle h = WComOpen(0, 115200);
        if (h == QVX_INVALID_HANDLE || fd < 0) {
            state.SkipWithError("the pseudo-terminal did not open as COM1");
        } else {
            constexpr int per_round = 200;
            for (auto _ : state) {
                int64_t start = thread_cpu_ns();
                for (int i = 0; i < per_round; ++i)
                    if (!library_exchange(h, request)) state.SkipWithError("a library exchange failed");
                library_ns.push_back(static_cast<double>(thread_cpu_ns() - start) / per_round);
                start = thread_cpu_ns();
                for (int i = 0; i < per_round; ++i)
                    if (!hand_written_exchange(fd, request)) state.SkipWithError("a hand-written exchange failed");
                hand_ns.push_back(static_cast<double>(thread_cpu_ns() - start) / per_round);
                if (state.error_occurred()) break;
            }
            WComClose(h);
        }
    }
    if (saved) setenv("QVX_SETTINGS", saved_value.c_str(), 1); else unsetenv("QVX_SETTINGS");
    std::remove(settings.c_str());
    if (fd >= 0) close(fd);
    close(master);
    reset_library_state();
    if (state.error_occurred() || library_ns.empty()) return;
    const double library = median(library_ns) / 1000, hand = median(hand_ns) / 1000;
    const double ratio = library / hand;
    char goal[80], note[120];
    std::snprintf(goal, sizeof goal, "<= 1.10 x the hand-written loop (%.2f us)", hand);
    std::snprintf(note, sizeof note, "ratio %.3f; CPU of the calling thread, median of %zu interleaved rounds",
                  ratio, library_ns.size());
    report_row(state, library, "us CPU/exchange", goal, ratio <= 1.10, note);
}

} // namespace

BENCHMARK(pty_exchange)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace qvx::bench

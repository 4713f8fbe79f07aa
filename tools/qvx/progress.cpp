#include "progress.h"

#include <cstdio>
#include <unistd.h>

namespace qvx_tool {
namespace {
bool bars_enabled = false;
// Its own copy of the terminal: while the library's reader messages are collected, standard
// error points elsewhere, and the bar must still reach the person.
FILE *bar_stream = nullptr;

std::string duration_text(double seconds) {
    if (seconds < 0 || seconds > 359999) return "--:--";
    const long s = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%02ld:%02ld", s / 60, s % 60);
    return text;
}
} // namespace

void Progress::enable(bool on) {
    bars_enabled = on && isatty(STDERR_FILENO);
    if (bars_enabled && !bar_stream) {
        const int fd = dup(STDERR_FILENO);
        bar_stream = fd >= 0 ? fdopen(fd, "w") : nullptr;
        bars_enabled = bar_stream != nullptr;
    }
}

Progress::Progress(std::string label, uint64_t total, std::string unit)
    : label_(std::move(label)), unit_(std::move(unit)), total_(total),
      start_(std::chrono::steady_clock::now()) {}

Progress::~Progress() { finish(); }

void Progress::update(uint64_t done) {
    done_ = done;
    const auto now = std::chrono::steady_clock::now();
    // A redraw ten times a second is plenty for a person and costs nothing on the line.
    if (drawn_ && now - last_draw_ < std::chrono::milliseconds(100) && done_ < total_) return;
    last_draw_ = now;
    draw(false);
}

void Progress::finish() {
    if (finished_) return;
    finished_ = true;
    if (drawn_) draw(true);
}

void Progress::draw(bool final) {
    if (!bars_enabled) return;
    drawn_ = true;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double rate = elapsed > 0 ? static_cast<double>(done_) / elapsed : 0;
    const double left = rate > 0 && total_ >= done_ ? static_cast<double>(total_ - done_) / rate : -1;
    constexpr int width = 24;
    const int filled = total_ ? static_cast<int>(width * std::min(done_, total_) / total_) : width;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.resize(width, '.');
    std::fprintf(bar_stream, "\r%s [%s] %llu/%llu %s  %.1f %s/s  %s left\033[K%s", label_.c_str(),
                 bar.c_str(), static_cast<unsigned long long>(done_),
                 static_cast<unsigned long long>(total_), unit_.c_str(), rate, unit_.c_str(),
                 duration_text(left).c_str(), final ? "\n" : "");
    std::fflush(bar_stream);
}

} // namespace qvx_tool

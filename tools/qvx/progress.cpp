/*
 * Keeps one terminal line up to date for a count that grows towards a total. Progress::enable
 * decides for the whole process whether bars are drawn, and has to run before a bar is
 * constructed, since the constructor reads the caller's clock only while bars are on. update
 * stores the count and redraws at intervals; finish, which the destructor also calls, draws the
 * last state and ends the line. Rate and time left come from the average since construction.
 */
#include "progress.h"

#include "system.h"

#include <algorithm>
#include <cstdio>

namespace qvx_tool {
namespace {
bool bars_enabled = false;
// Its own copy of the terminal: while the library's reader messages are collected, standard
// error points elsewhere, and the bar must still reach the person.
FILE *bar_stream = nullptr;

// Minutes are not split into hours: 3700 seconds give "61:40". A negative value is how draw passes
// an unknown time.
std::string duration_text(double seconds) {
    if (seconds < 0 || seconds > 359999) return "--:--";
    const long s = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%02ld:%02ld", s / 60, s % 60);
    return text;
}
} // namespace

void Progress::enable(bool on) {
    bars_enabled = on && system::stderr_is_terminal();
    // The copy is made once and kept. If it fails, bars go off again, so draw never gets a null
    // stream.
    if (bars_enabled && !bar_stream) {
        bar_stream = system::duplicate_stderr();
        bars_enabled = bar_stream != nullptr;
    }
}

std::string Progress::rate_text(double per_second, const std::string &unit) {
    char text[64];
    if (unit != "B") {
        std::snprintf(text, sizeof text, "%.1f %s/s", per_second, unit.c_str());
    } else if (per_second >= 1e6) {
        std::snprintf(text, sizeof text, "%.1f MB/s", per_second / 1e6);
    } else if (per_second >= 1e3) {
        std::snprintf(text, sizeof text, "%.1f kB/s", per_second / 1e3);
    } else {
        std::snprintf(text, sizeof text, "%.0f B/s", per_second);
    }
    return text;
}

Progress::Progress(std::string label, uint64_t total, std::string unit, Clock clock)
    : label_(std::move(label)), unit_(std::move(unit)), total_(total), clock_(std::move(clock)),
      start_(std::chrono::steady_clock::now()) {
    // A trace with no line yet has just started: its clock stands at 0.
    if (clock_ && bars_enabled) clock_start_ = clock_().value_or(0);
}

Progress::~Progress() { finish(); }

double Progress::elapsed_seconds() {
    // A start value exists only when a clock was given, so clock_ can be called here. If it has no
    // value now, the host's clock steps in.
    if (clock_start_) {
        if (const auto now = clock_()) return static_cast<double>(*now - *clock_start_) / 1000.0;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void Progress::update(uint64_t done) {
    done_ = done;
    if (!bars_enabled) return;
    const auto now = std::chrono::steady_clock::now();
    // A redraw ten times a second is plenty for a person and costs nothing on the line.
    if (drawn_ && now - last_draw_ < std::chrono::milliseconds(100) && done_ < total_) return;
    last_draw_ = now;
    draw(false);
}

void Progress::finish() {
    // An explicit finish followed by the destructor must not print a second line end.
    if (finished_) return;
    finished_ = true;
    if (drawn_) draw(true);
}

void Progress::draw(bool final) {
    if (!bars_enabled) return;
    drawn_ = true;
    const double elapsed = elapsed_seconds();
    const double rate = elapsed > 0 ? static_cast<double>(done_) / elapsed : 0;
    // With done_ above total_ the unsigned subtraction would wrap, so the time counts as unknown.
    const double left = rate > 0 && total_ >= done_ ? static_cast<double>(total_ - done_) / rate : -1;
    constexpr int width = 24;
    // Multiplying first keeps the fraction: 50 of 200 gives 24 * 50 / 200 = 6 marks. A total of 0
    // shows a full bar.
    const int filled = total_ ? static_cast<int>(width * std::min(done_, total_) / total_) : width;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.resize(width, '.');
    // The carriage return overwrites the previous drawing, and the escape sequence at the end
    // erases what a longer one left behind.
    std::fprintf(bar_stream, "\r%s [%s] %llu/%llu %s%s  %s  %s left\033[K%s", label_.c_str(), bar.c_str(),
                 static_cast<unsigned long long>(done_), static_cast<unsigned long long>(total_), unit_.c_str(),
                 note_.empty() ? "" : (", " + note_).c_str(), rate > 0 ? rate_text(rate, unit_).c_str() : "",
                 duration_text(left).c_str(), final ? "\n" : "");
    std::fflush(bar_stream);
}

} // namespace qvx_tool

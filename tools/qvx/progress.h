// A progress bar on standard error for long work: count, rate and time left. It draws only
// when standard error is a terminal (and --quiet is not given); otherwise it stays silent.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qvx_tool {

class Progress {
  public:
    // `clock` gives the port's own milliseconds (the wire time of a simulated port); without
    // it the rate is measured on the host's clock.
    using Clock = std::function<std::optional<int64_t>()>;
    Progress(std::string label, uint64_t total, std::string unit, Clock clock = {});
    ~Progress();
    void update(uint64_t done);
    // A word on what the count stands for, shown after it ("17 blocks").
    void note(std::string text) { note_ = std::move(text); }
    void finish();

    // Whether bars are drawn in this process (set once from the options).
    static void enable(bool on);

    // "4.2 kB/s", "12.0 blocks/s": bytes in scaled units, other counts as they are.
    static std::string rate_text(double per_second, const std::string &unit);

  private:
    double elapsed_seconds();
    void draw(bool final);
    std::string label_, unit_, note_;
    uint64_t total_, done_ = 0;
    Clock clock_;
    std::optional<int64_t> clock_start_;
    std::chrono::steady_clock::time_point start_, last_draw_;
    bool drawn_ = false, finished_ = false;
};

} // namespace qvx_tool

// A progress bar on standard error for long work: count, rate and time left. It draws only
// when standard error is a terminal (and --quiet is not given); otherwise it stays silent.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace qvx_tool {

class Progress {
  public:
    Progress(std::string label, uint64_t total, std::string unit);
    ~Progress();
    void update(uint64_t done);
    void finish();

    // Whether bars are drawn in this process (set once from the options).
    static void enable(bool on);

  private:
    void draw(bool final);
    std::string label_, unit_;
    uint64_t total_, done_ = 0;
    std::chrono::steady_clock::time_point start_, last_draw_;
    bool drawn_ = false, finished_ = false;
};

} // namespace qvx_tool

// Time for the simulated phone: a discrete-event scheduler. On virtual time, waiting for
// something advances the clock to the next event at once; on real time it sleeps until then.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <queue>
#include <vector>

namespace qvx::sim {

using Time = int64_t; // nanoseconds since the clock started

constexpr Time ns_per_ms = 1000000;
constexpr Time from_ms(int64_t ms) { return ms * ns_per_ms; }
constexpr Time from_us(int64_t us) { return us * 1000; }

// Whether this thread is inside one of the peer's events (the simulated phone or the cable)
// rather than in the library's own code. The test of allocation failures fails only the
// library's allocations: the phone is another machine, whose memory the PC's does not share.
bool running_peer_event();

class Scheduler {
  public:
    enum class Mode { virtual_time, real_time };

    explicit Scheduler(Mode mode);

    Mode mode() const { return mode_; }
    Time now() const;

    // Runs fn at time t (or now, if t is in the past). Events due at the same time run in the
    // order they were scheduled. Returns an id for cancel().
    uint64_t at(Time t, std::function<void()> fn);
    uint64_t after(Time delay, std::function<void()> fn) { return at(now() + delay, std::move(fn)); }
    void cancel(uint64_t id);

    // Runs events in time order until done() holds (checked before each step) or deadline is
    // reached. Returns whether done() held. On a miss the clock ends at the deadline.
    bool run_until(Time deadline, const std::function<bool()> &done);
    // Lets time pass: every event up to now + delay runs.
    void advance(Time delay);

    // Keeps every other thread off this clock, its events and what they touch, until the
    // lock goes. The lines joined to one phone hold it for each of their operations.
    std::unique_lock<std::recursive_mutex> hold() const { return std::unique_lock(mutex_); }

    // Forgets every pending event and, on virtual time, sets the clock back to 0.
    void reset();

  private:
    struct Event {
        Time time;
        uint64_t seq;
        std::function<void()> fn;
    };
    struct Later {
        bool operator()(const Event &a, const Event &b) const {
            return a.time != b.time ? a.time > b.time : a.seq > b.seq;
        }
    };

    void wait_real_until(Time t) const;
    void run_due();

    Mode mode_;
    Time virtual_now_ = 0;
    int64_t real_epoch_ns_ = 0;
    uint64_t next_seq_ = 1;
    std::priority_queue<Event, std::vector<Event>, Later> queue_;
    std::vector<uint64_t> cancelled_;
    // The lines joined to one phone may be driven from several threads; events run under it.
    mutable std::recursive_mutex mutex_;
};

// The virtual clock shared by the test suite's phones unless they are given their own, so
// that two ports of a test see the same time. Phones made from "sim:fast" have their own.
Scheduler &virtual_clock();

} // namespace qvx::sim

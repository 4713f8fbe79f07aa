/*
 * Keeps a time-ordered queue of callbacks and runs them on the thread that calls run_until,
 * against either a simulated clock or the steady clock. Callbacks run with the mutex held; because
 * it is recursive, they can call at, cancel or now themselves.
 */
#include "sim/scheduler.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace qvx::sim {
namespace {
int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
// A count rather than a flag, so an event that runs the scheduler again still counts as inside
// once the inner event ends.
thread_local int peer_depth = 0;

struct PeerEvent {
    PeerEvent() { ++peer_depth; }
    ~PeerEvent() { --peer_depth; }
};
} // namespace

bool running_peer_event() { return peer_depth > 0; }

Scheduler::Scheduler(Mode mode) : mode_(mode), real_epoch_ns_(steady_ns()) {}

Time Scheduler::now() const {
    const std::lock_guard lock(mutex_);
    return mode_ == Mode::virtual_time ? virtual_now_ : steady_ns() - real_epoch_ns_;
}

uint64_t Scheduler::at(Time t, std::function<void()> fn) {
    const std::lock_guard lock(mutex_);
    const uint64_t id = next_seq_++;
    queue_.push(Event{std::max(t, now()), id, std::move(fn)});
    return id;
}

void Scheduler::cancel(uint64_t id) {
    const std::lock_guard lock(mutex_);
    cancelled_.push_back(id);
}

void Scheduler::wait_real_until(Time t) const {
    const Time n = now();
    if (t > n) std::this_thread::sleep_for(std::chrono::nanoseconds(t - n));
}

bool Scheduler::run_until(Time deadline, const std::function<bool()> &done) {
    const std::lock_guard lock(mutex_);
    for (;;) {
        if (done()) return true;
        if (queue_.empty() || queue_.top().time > deadline) break;
        // Copied and popped before it runs, since fn may push new events or start a nested
        // run_until.
        Event ev = queue_.top();
        queue_.pop();
        if (auto it = std::find(cancelled_.begin(), cancelled_.end(), ev.seq);
            it != cancelled_.end()) {
            cancelled_.erase(it);
            continue;
        }
        if (mode_ == Mode::virtual_time)
            virtual_now_ = std::max(virtual_now_, ev.time);
        else
            wait_real_until(ev.time);
        const PeerEvent peer;
        ev.fn();
    }
    // The maximum keeps time from going backwards when a nested run has already passed this
    // deadline.
    if (mode_ == Mode::virtual_time)
        virtual_now_ = std::max(virtual_now_, deadline);
    else
        wait_real_until(deadline);
    return done();
}

void Scheduler::advance(Time delay) {
    run_until(now() + delay, [] { return false; });
}

void Scheduler::reset() {
    // next_seq_ carries on, so an id handed out before the reset can't match a later event.
    const std::lock_guard lock(mutex_);
    queue_ = {};
    cancelled_.clear();
    virtual_now_ = 0;
    real_epoch_ns_ = steady_ns();
}

Scheduler &virtual_clock() {
    static Scheduler clock(Scheduler::Mode::virtual_time);
    return clock;
}

} // namespace qvx::sim

// A record that keeps its latest entries only: the simulated phone runs for as long as the
// process does (a test station all day), so what it records of the wire and of the requests
// it understood is bounded. Positions count every entry ever added, so a position taken
// earlier (a test's mark) still names the same entry while it is kept.
#pragma once

#include <cstddef>
#include <deque>
#include <stdexcept>

namespace qvx::sim {

template <class T> class Ring {
  public:
    explicit Ring(size_t capacity) : capacity_(capacity) {}

    // Entries added since the start or the last clear(), the ones no longer kept included.
    size_t size() const { return first_ + kept_.size(); }
    bool empty() const { return kept_.empty(); }
    // The position of the oldest entry still kept.
    size_t first_kept() const { return first_; }
    size_t capacity() const { return capacity_; }

    // An entry no longer kept is an error of the caller's, never a silent other entry.
    const T &operator[](size_t position) const { return at(position); }
    const T &at(size_t position) const {
        if (position < first_ || position - first_ >= kept_.size())
            throw std::out_of_range("sim::Ring: position not kept");
        return kept_[position - first_];
    }
    const T &back() const { return kept_.back(); }

    // The entries kept, oldest first.
    auto begin() const { return kept_.begin(); }
    auto end() const { return kept_.end(); }
    auto rbegin() const { return kept_.rbegin(); }
    auto rend() const { return kept_.rend(); }

    // Keeps at most `capacity` entries from now on, dropping the oldest beyond it.
    void set_capacity(size_t capacity) {
        capacity_ = capacity;
        while (kept_.size() > capacity_) {
            kept_.pop_front();
            ++first_;
        }
    }

    void push_back(T entry) {
        if (capacity_ == 0) {
            ++first_;
            return;
        }
        if (kept_.size() == capacity_) {
            kept_.pop_front();
            ++first_;
        }
        kept_.push_back(std::move(entry));
    }
    // Forgets everything; positions start at 0 again.
    void clear() {
        kept_.clear();
        first_ = 0;
    }

  private:
    size_t capacity_;
    size_t first_ = 0;
    std::deque<T> kept_;
};

} // namespace qvx::sim

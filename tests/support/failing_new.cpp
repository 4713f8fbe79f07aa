// Replaces the global operator new of the test program (and of the library objects linked
// into it). Unarmed, or inside the simulated phone, it is malloc; delete is free, so the two
// always match.
#include "support/failing_new.h"

#include "sim/scheduler.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(_WIN32)
#include <malloc.h>
#define QVX_BLOCK_SIZE(p) _msize(p)
#elif defined(__GLIBC__)
#include <malloc.h>
#define QVX_BLOCK_SIZE(p) malloc_usable_size(p)
#else
#define QVX_BLOCK_SIZE(p) 0
#endif

namespace qvx::testing::allocations {
namespace {

std::atomic<long> countdown{0};
std::atomic<bool> tripped{false};
std::atomic<size_t> requested{0};

} // namespace

std::atomic<long long> held{0};

void fail_nth(long n) {
    tripped = false;
    countdown = n;
}

bool disarm() {
    countdown = 0;
    return tripped.exchange(false);
}

size_t bytes_requested() { return requested.load(); }
long long live_bytes() { return held.load(); }

} // namespace qvx::testing::allocations

void *operator new(std::size_t size) {
    using namespace qvx::testing::allocations;
    // Only the thread that brings the count from 1 to 0 fails, and only in the library's code.
    long left = qvx::sim::running_peer_event() ? 0 : countdown.load();
    while (left > 0 && !countdown.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 1) {
        tripped = true;
        throw std::bad_alloc();
    }
    if (void *p = std::malloc(size ? size : 1)) {
        requested.fetch_add(size, std::memory_order_relaxed);
        held += static_cast<long long>(QVX_BLOCK_SIZE(p));
        return p;
    }
    throw std::bad_alloc();
}
void *operator new[](std::size_t size) { return ::operator new(size); }
namespace {
void release(void *p) noexcept {
    if (!p) return;
    qvx::testing::allocations::held -= static_cast<long long>(QVX_BLOCK_SIZE(p));
    std::free(p);
}
} // namespace
void operator delete(void *p) noexcept { release(p); }
void operator delete[](void *p) noexcept { release(p); }
void operator delete(void *p, std::size_t) noexcept { release(p); }
void operator delete[](void *p, std::size_t) noexcept { release(p); }

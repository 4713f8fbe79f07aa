// The test program's operator new counts allocations and can fail one of them on cue, so that
// a test sees what an exported call does when memory runs out at any point inside it. It also
// counts the bytes it holds, so a test can see memory that grows with the work done.
#pragma once

#include <cstddef>

namespace qvx::testing::allocations {

// The nth allocation from now (n >= 1) throws std::bad_alloc; the ones after it succeed.
void fail_nth(long n);
// Stops counting; true when the armed failure happened.
bool disarm();
// Bytes asked of operator new by the whole program so far, failed requests left out: the
// difference over a call bounds what the call held at any one time. Stays 0 where another
// operator new stands in for this one (valgrind's).
size_t bytes_requested();
// Bytes the program's operator new has handed out and delete not yet taken back, as the
// allocator counts them (0 where the allocator cannot tell a block's size).
long long live_bytes();

} // namespace qvx::testing::allocations

// The test program's operator new counts allocations and can fail one of them on cue, so that
// a test sees what an exported call does when memory runs out at any point inside it.
#pragma once

namespace qvx::testing::allocations {

// The nth allocation from now (n >= 1) throws std::bad_alloc; the ones after it succeed.
void fail_nth(long n);
// Stops counting; true when the armed failure happened.
bool disarm();

} // namespace qvx::testing::allocations

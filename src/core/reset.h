// Process-wide state lives in the file that owns it. Each owner registers how to put its
// state back as a freshly loaded library has it, so that every test starts from scratch.
#pragma once

namespace qvx {

using ResetFunction = void (*)();
struct ResetHook {
    explicit ResetHook(ResetFunction fn);
};

// Runs every registered reset (the test suite calls it before each test).
void reset_library_state();

} // namespace qvx

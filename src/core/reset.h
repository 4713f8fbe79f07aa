// Process-wide state lives in the file that owns it. Each owner registers how to put its
// state back as a freshly loaded library has it, so that every test starts from scratch.
#pragma once

#include <vector>

namespace qvx {

using ResetFunction = void (*)();

// The order resets run in: the library's own state, then the open ports (closing a port is
// traffic that still reaches its peer), then the peers at the other end of the lines.
enum class ResetStage { library, ports, peers };

// `file` is where the hook is defined (filled in by the compiler), so that a program can tell
// which hooks it lacks (sim/registrations.h).
struct ResetHook {
    explicit ResetHook(ResetFunction fn, ResetStage stage = ResetStage::library,
                       const char *file = __builtin_FILE());
};

// The files that registered the hooks in this program, one entry per hook.
std::vector<const char *> reset_hook_files();

// Runs every registered reset, stage by stage (the test suite calls it before each test).
void reset_library_state();

} // namespace qvx

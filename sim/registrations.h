// Load-time registrations checked against what the sources hold. Services, profiles, line
// schemes and reset hooks register themselves from static objects; a file the linker leaves
// out takes its registration with it, and nothing fails until a phone falls silent. Programs
// check at start-up instead (the fuzzers), and the test suite checks its own program.
#pragma once

#include <string>
#include <vector>

namespace qvx::sim {

// What the build found in the sources but this program did not register, one line each
// ("service ees_service", "line scheme rfc2217", "reset hook of src/stores/ees.cpp"); empty
// when everything is there.
std::vector<std::string> missing_registrations();

} // namespace qvx::sim

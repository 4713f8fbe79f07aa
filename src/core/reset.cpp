#include "core/reset.h"

#include "platform/platform.h"
#include "sim/sim.h"

#include <vector>

namespace qvx {
namespace platform {
void reset_ports_for_tests();
}

namespace {
std::vector<ResetFunction> &hooks() {
    static std::vector<ResetFunction> h;
    return h;
}
} // namespace

ResetHook::ResetHook(ResetFunction fn) { hooks().push_back(fn); }

void reset_library_state() {
    for (ResetFunction fn : hooks()) fn();
    platform::reset_ports_for_tests();
    sim::reset();
}

} // namespace qvx

#include "core/reset.h"

#include <utility>
#include <vector>

namespace qvx {
namespace {
std::vector<std::pair<ResetStage, ResetFunction>> &hooks() {
    static std::vector<std::pair<ResetStage, ResetFunction>> h;
    return h;
}
} // namespace

ResetHook::ResetHook(ResetFunction fn, ResetStage stage) { hooks().emplace_back(stage, fn); }

void reset_library_state() {
    for (ResetStage stage : {ResetStage::library, ResetStage::ports, ResetStage::peers})
        for (const auto &[hook_stage, fn] : hooks())
            if (hook_stage == stage) fn();
}

} // namespace qvx

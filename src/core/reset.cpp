/*
 * ResetHook constructors append to one shared list, and reset_library_state walks it once per
 * stage, so hooks of the same stage run in registration order.
 */
#include "core/reset.h"

#include <vector>

namespace qvx {
namespace {
struct Hook {
    ResetStage stage;
    ResetFunction fn;
    const char *file;
};
// Built on first use, so a hook constructed during another file's static initialisation finds it
// ready.
std::vector<Hook> &hooks() {
    static std::vector<Hook> h;
    return h;
}
} // namespace

ResetHook::ResetHook(ResetFunction fn, ResetStage stage, const char *file) {
    hooks().push_back({stage, fn, file});
}

std::vector<const char *> reset_hook_files() {
    std::vector<const char *> files;
    for (const Hook &hook : hooks()) files.push_back(hook.file);
    return files;
}

void reset_library_state() {
    for (ResetStage stage : {ResetStage::library, ResetStage::ports, ResetStage::peers})
        for (const Hook &hook : hooks())
            if (hook.stage == stage) hook.fn();
}

} // namespace qvx

/*
 * Gives a temporary file an owner object: the constructor creates it and enters its path in a
 * fixed table, and the destructor removes it and frees the entry unless commit has renamed it. The
 * table is what the interrupt handler walks, so an entry's first character doubles as its in-use
 * mark.
 */
#include "temporary.h"

#include "report.h"
#include "system.h"

#include <array>
#include <cstring>
#include <filesystem>

namespace qvx_tool {
namespace {

// Fixed storage the interrupt handler reads without allocating.
constexpr size_t slots = 16, path_capacity = 4096;
std::array<std::array<char, path_capacity>, slots> registered{};
std::array<const char *, slots> registered_paths{};

int take_slot(const std::string &path) {
    static bool handlers_installed = false;
    if (!handlers_installed) {
        for (size_t i = 0; i < slots; ++i) registered_paths[i] = registered[i].data();
        system::remove_on_interrupt(registered_paths.data(), slots);
        handlers_installed = true;
    }
    // A path that is too long, or a full table, gives -1: the file still works and its destructor
    // removes it, but an interrupt does not.
    if (path.size() >= path_capacity) return -1;
    for (size_t i = 0; i < slots; ++i) {
        if (registered[i][0]) continue;
        std::memcpy(registered[i].data(), path.c_str(), path.size() + 1);
        return static_cast<int>(i);
    }
    return -1;
}

void release_slot(int slot) {
    if (slot >= 0) registered[static_cast<size_t>(slot)][0] = '\0';
}

} // namespace

TemporaryFile::TemporaryFile(const std::string &stem, const std::string &suffix, const std::string &near) {
    std::string dir = system::temporary_directory();
    if (!near.empty()) {
        const auto parent = std::filesystem::path(near).parent_path();
        dir = parent.empty() ? "." : parent.string();
    }
    path_ = system::create_unique_file(dir, stem, suffix);
    if (path_.empty())
        tool_failure("making a temporary file", "cannot create a file in " + dir);
    slot_ = take_slot(path_);
}

TemporaryFile::~TemporaryFile() {
    if (!path_.empty()) system::remove_file(path_.c_str());
    release_slot(slot_);
}

void TemporaryFile::commit(const std::string &target) {
    std::error_code error;
    std::filesystem::rename(path_, target, error);
    if (error) tool_failure("writing " + target, "cannot rename " + path_ + " over it: " + error.message());
    // Clearing the path stops the destructor from deleting by the old name; a failed rename throws
    // before this, so clean-up still happens.
    path_.clear();
    release_slot(slot_);
    slot_ = -1;
}

} // namespace qvx_tool

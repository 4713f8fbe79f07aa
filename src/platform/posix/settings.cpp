// On POSIX the settings store is the settings file.
#include "platform/platform.h"
#include "platform/settings_file.h"

namespace qvx::platform::settings {

bool key_exists(const std::string &key) {
    return settings_file::key_exists(settings_file::default_path(), key);
}
// Returns true without rewriting the file when the key already exists.
bool create_key(const std::string &key) {
    return settings_file::create_key(settings_file::default_path(), key);
}
// An unreadable file also gives nullopt; store_readable() tells the two apart.
std::optional<Value> read(const std::string &key, const std::string &name) {
    return settings_file::read(settings_file::default_path(), key, name);
}
// Adds a missing key's section, but fails if any line in the file does not parse.
bool write(const std::string &key, const std::string &name, const Value &value) {
    return settings_file::write(settings_file::default_path(), key, name, value);
}

// A missing file still gives true: it is merely an empty store.
bool store_readable() {
    return settings_file::file_state(settings_file::default_path()) !=
           settings_file::FileState::unreadable;
}

} // namespace qvx::platform::settings

// Placeholder settings store until the settings file lands: nothing is configured.
#include "platform/platform.h"

namespace qvx::platform::settings {
bool key_exists(const std::string &) { return false; }
bool create_key(const std::string &) { return false; }
std::optional<Value> read(const std::string &, const std::string &) { return std::nullopt; }
bool write(const std::string &, const std::string &, const Value &) { return false; }
std::optional<std::string> port_mapping(const std::string &) { return std::nullopt; }
} // namespace qvx::platform::settings

// The settings store as a text file in the registry editor's export format. It is the store
// on POSIX, and on Windows too when $QVX_SETTINGS names a file.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvx::platform::settings_file {

// $QVX_SETTINGS, else $XDG_CONFIG_HOME/qvx/settings.reg, else ~/.config/qvx/settings.reg.
std::string default_path();
// The file named by $QVX_SETTINGS, if that is set.
std::optional<std::string> override_path();

// One parsed line of the file. Lines keep their text so that a rewrite changes nothing else.
struct Line {
    enum Kind { blank_line, comment_line, header_line, section_line, value_line, bad_line } kind = blank_line;
    std::string text;
    std::string section; // for section lines: the key path as written
    std::string name;    // for value lines
    settings::Value value;
};

std::vector<Line> parse(const std::string &content);
// The text of a value line, as the file writes it.
std::string format_value(const std::string &name, const settings::Value &value);

// Whether the file is there to read. A file that exists but cannot be read (no permission,
// a folder) leaves every value absent, every write refused and the file as it is.
// A file above max_file_size is no settings file and counts as one that cannot be read.
enum class FileState { absent, readable, unreadable };
constexpr std::uintmax_t max_file_size = 1u << 20;
FileState file_state(const std::string &path);

// How many texts parse() has been given in this process (tests see the cache at work).
size_t parse_count();

// The store operations on the file at `path`. Reads parse the file once per version of it
// (file, size and write time, asked on every call; a version younger than two seconds is read
// afresh each time); writes parse it afresh and rewrite it.
bool key_exists(const std::string &path, const std::string &key);
bool create_key(const std::string &path, const std::string &key);
std::optional<settings::Value> read(const std::string &path, const std::string &key,
                                    const std::string &name);
bool write(const std::string &path, const std::string &key, const std::string &name,
           const settings::Value &value);

} // namespace qvx::platform::settings_file

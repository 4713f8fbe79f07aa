// The command line's own failures: a usage error said plainly (and as JSON under --json),
// a misspelt command answered with the closest one.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace qvx_tool {

// "qvx 4.72.0, library 4.72 ...": the tool's version and the loaded library's.
std::string tool_version_text();

// Prints what went wrong with the command line (help and version as asked); the exit status.
int usage_error(CLI::App &app, const CLI::ParseError &error, int argc, char **argv);

// The candidate closest to `word` by edit distance, or "" when none is near.
std::string closest(const std::string &word, const std::vector<std::string> &candidates);

} // namespace qvx_tool

// Runs the built qvx binary as a station would: arguments, environment, exit status and both
// output streams. Its simulated phones run on virtual time, so nothing here waits for real.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace qvx::testing {

struct ToolRun {
    int status = -1;
    std::string out, err;
    // The one JSON object a --json command prints.
    nlohmann::json json() const { return nlohmann::json::parse(out); }
};

// `environment` is "NAME=value ..." put in front of the command line.
ToolRun run_qvx(const std::vector<std::string> &arguments, const std::string &environment = "");
// A file in a fresh per-test directory.
std::string scratch_file(const std::string &name, const std::string &contents = "");

} // namespace qvx::testing

// Runs the built qvx binary as a station would: arguments, environment, exit status and both
// output streams. Its simulated phones run on virtual time, so nothing here waits for real.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace qvx::testing {

struct ToolRun {
    int status = -1;
    std::string out, err;
    // The one JSON object a --json command prints.
    nlohmann::json json() const { return nlohmann::json::parse(out); }
};

// A fresh directory in the temporary directory, removed with all it holds when this goes.
class ScratchDirectory {
  public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory &) = delete;
    ScratchDirectory &operator=(const ScratchDirectory &) = delete;

    // A path in the directory; with contents, the file is written.
    std::string file(const std::string &name, const std::string &contents = "") const;

  private:
    std::filesystem::path path_;
};

// `environment` is "NAME=value ..." put in front of the command line; the tool's output and
// its own settings file go to `scratch`.
ToolRun run_qvx(const ScratchDirectory &scratch, const std::vector<std::string> &arguments,
                const std::string &environment = "");

// Every tool test works in a scratch directory of its own that ends with the test.
class ToolTest : public ::testing::Test {
  protected:
    std::string scratch_file(const std::string &name, const std::string &contents = "") const {
        return scratch_.file(name, contents);
    }
    ToolRun run_qvx(const std::vector<std::string> &arguments,
                    const std::string &environment = "") const {
        return qvx::testing::run_qvx(scratch_, arguments, environment);
    }

  private:
    ScratchDirectory scratch_;
};

template <class Param>
class ToolTestWithParam : public ToolTest, public ::testing::WithParamInterface<Param> {};

} // namespace qvx::testing

#include "tool/tool_runner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace qvx::testing {
namespace {

std::string quote(const std::string &s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::filesystem::path scratch_dir() {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char &c : name)
        if (c == '/') c = '_';
    auto dir = std::filesystem::temp_directory_path() /
               ("qvx-tool-test-" + std::to_string(getpid())) / name;
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace

std::string scratch_file(const std::string &name, const std::string &contents) {
    const auto path = scratch_dir() / name;
    if (!contents.empty()) std::ofstream(path, std::ios::binary) << contents;
    return path.string();
}

ToolRun run_qvx(const std::vector<std::string> &arguments, const std::string &environment) {
    const std::string out = scratch_file("stdout.txt"), err = scratch_file("stderr.txt");
    // The tool's own settings stay out of the user's files.
    std::string command = "env QVX_SETTINGS=" + quote(scratch_file("absent.reg")) + " " + environment + " " +
                          quote(std::string(QVX_BINARY_DIR) + "/tools/qvx/qvx");
    for (const auto &a : arguments) command += " " + quote(a);
    command += " </dev/null >" + quote(out) + " 2>" + quote(err);
    ToolRun run;
    const int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = slurp(out);
    run.err = slurp(err);
    return run;
}

} // namespace qvx::testing

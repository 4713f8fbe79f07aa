/*
 * Runs the built tool through the shell and collects its results. One command line is put together
 * with every argument quoted, both output streams go to files in the scratch directory, and these
 * are read back after the process ends. The scratch directory must therefore outlive the call, but
 * the returned ToolRun holds its own copies.
 */
#include "tool/tool_runner.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace qvx::testing {
namespace {

std::string quote(const std::string &s) {
    std::string q = "'";
    // A single quote closes the string, adds an escaped quote and opens it again: it's becomes
    // 'it'\''s'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

ScratchDirectory::ScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qvx-tool-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create " + pattern);
    path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDirectory::file(const std::string &name, const std::string &contents) const {
    const auto path = path_ / name;
    // Empty contents create nothing, so the path may name a file that does not exist.
    if (!contents.empty()) std::ofstream(path, std::ios::binary) << contents;
    return path.string();
}

ToolRun run_qvx(const ScratchDirectory &scratch, const std::vector<std::string> &arguments,
                const std::string &environment) {
    // The names are fixed, so a second run in the same directory overwrites these files.
    const std::string out = scratch.file("stdout.txt"), err = scratch.file("stderr.txt");
    // The tool's own settings stay out of the user's files.
    std::string command = "env QVX_SETTINGS=" + quote(scratch.file("absent.reg")) + " " + environment + " " +
                          quote(std::string(QVX_BINARY_DIR "/tools/qvx/qvx"));
    for (const auto &a : arguments) command += " " + quote(a);
    // Empty standard input keeps the tool from waiting on a terminal.
    command += " </dev/null >" + quote(out) + " 2>" + quote(err);
    ToolRun run;
    const int raw = std::system(command.c_str());
    // Anything but a normal exit of the shell becomes -1.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = slurp(out);
    run.err = slurp(err);
    return run;
}

} // namespace qvx::testing

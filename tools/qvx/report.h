// What a command tells: lines on standard output for a person, or one JSON object for a
// script (--json). A failing step throws Failure with the library's own account of it.
#pragma once

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

namespace qvx_tool {

using json = nlohmann::json;

struct Failure : std::runtime_error {
    Failure(const std::string &step, json detail, int exit_status = 1)
        : std::runtime_error(step), detail(std::move(detail)), exit_status(exit_status) {}
    json detail; // "step", "error", "function", "store_error" ... as the library gave them
    int exit_status;
};

// The step failed with the reason in the last-error word (WComGetErrorString and
// WComGetErrorFunction of WComGetLastError).
[[noreturn]] void library_failure(const std::string &step);
// The step failed with the reason in the store-error number (GiveLastEeError).
[[noreturn]] void store_failure(const std::string &step);
// An EES step: the last-error word and the store's own sentence.
[[noreturn]] void ees_failure(const std::string &step);
// A failure the tool itself finds (bad arguments, a file it cannot open ...).
[[noreturn]] void tool_failure(const std::string &step, const std::string &text, int exit_status = 1);

class Report {
  public:
    Report(std::string command, bool json_output, bool quiet);

    // A fact: a key in the JSON object; in text "label: text", also under --quiet.
    void fact(const std::string &key, json value, const std::string &label, const std::string &text);
    void fact(const std::string &key, json value, const std::string &label);
    // Narration for a person only (suppressed by --quiet and --json).
    void say(const std::string &line);
    // Output the command exists for (a hex dump, a listing): shown even with --quiet.
    void data(const std::string &line);
    // Something the user should know that does not stop the command (a line of a file that
    // does not parse ...): on standard error in text, listed under "notices" in JSON.
    void notice(const std::string &line);
    json &object() { return object_; }
    bool json_output() const { return json_; }
    bool quiet() const { return quiet_; }

    // Prints the JSON object (or the failure) and gives the exit status.
    int succeed();
    int fail(const Failure &failure);

  private:
    std::string command_;
    bool json_;
    bool quiet_;
    json object_;
};

} // namespace qvx_tool

/*
 * Collects what a command finds and turns a failed step into an exception. The failure functions
 * put the details of an error under fixed keys in a JSON object and throw it in a Failure;
 * Report::fail looks up the same keys to build its message, so a key renamed on one side must be
 * renamed on the other. Report fills one JSON object while the command runs. In JSON mode nothing
 * is printed before succeed or fail writes that object; in text mode lines go out as they come.
 */
#include "report.h"

#include "qvx/qvx.h"

#include <cstdio>
#include <iostream>

namespace qvx_tool {

[[noreturn]] void library_failure(const std::string &step) {
    char text[QVX_TEXT_SIZE] = {}, function[QVX_TEXT_SIZE] = {};
    const uint32_t word = WComGetLastError();
    json detail = {{"step", step}, {"error_word", word}};
    // The word is never cleared: 0 means no call of this process stored a reason.
    if (word != 0) {
        detail["error"] = WComGetErrorString(word, text);
        detail["function"] = WComGetErrorFunction(word, function);
    }
    throw Failure(step, detail);
}

[[noreturn]] void store_failure(const std::string &step) {
    const uint32_t number = GiveLastEeError();
    const char *text = GiveEeErrorStringToErrorNum(number);
    // A null text becomes an empty string, because fail reads this value as a string.
    throw Failure(step, {{"step", step}, {"store_error", number}, {"store_error_text", text ? text : ""}});
}

[[noreturn]] void ees_failure(const std::string &step) {
    try {
        // library_failure builds and throws the Failure; it is caught by reference, so the added
        // sentence travels on with the rethrown object.
        library_failure(step);
    } catch (Failure &f) {
        const char *sentence = WEesGiveExtendedErrInformation();
        if (sentence && *sentence) f.detail["ees_message"] = sentence;
        throw;
    }
}

[[noreturn]] void tool_failure(const std::string &step, const std::string &text, int exit_status) {
    throw Failure(step, {{"step", step}, {"error", text}}, exit_status);
}

Report::Report(std::string command, bool json_output, bool quiet)
    : command_(std::move(command)), json_(json_output), quiet_(quiet),
      object_({{"command", command_}}) {}

void Report::fact(const std::string &key, json value, const std::string &label, const std::string &text) {
    object_[key] = std::move(value);
    // A fact is what a command exists for: --quiet keeps it and drops only the narration.
    if (!json_) std::cout << label << ": " << text << '\n' << std::flush;
}

void Report::fact(const std::string &key, json value, const std::string &label) {
    // Strings are taken as they are, since dump would put quotes around them. The text must be
    // made before value is moved from.
    const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
    fact(key, std::move(value), label, text);
}

void Report::say(const std::string &line) {
    if (!json_ && !quiet_) std::cout << line << '\n' << std::flush;
}

void Report::notice(const std::string &line) {
    // The array appears with the first notice, so a run without notices has no such key.
    if (!object_.contains("notices")) object_["notices"] = json::array();
    object_["notices"].push_back(line);
    if (!json_) std::cerr << "qvx: " << line << '\n';
}

void Report::data(const std::string &line) {
    if (!json_) std::cout << line << '\n' << std::flush;
}

int Report::succeed() {
    object_["ok"] = true;
    // The indent of -1 keeps the object on one line. With the replace handler, bytes that are not
    // valid UTF-8 are substituted instead of making dump throw.
    if (json_) std::cout << object_.dump(-1, ' ', false, json::error_handler_t::replace) << '\n' << std::flush;
    return 0;
}

int Report::fail(const Failure &failure) {
    // Facts stored before the failure stay in the object and are printed with it.
    object_["ok"] = false;
    object_["failure"] = failure.detail;
    if (json_) {
        std::cout << object_.dump(-1, ' ', false, json::error_handler_t::replace) << '\n' << std::flush;
        return failure.exit_status;
    }
    const json &d = failure.detail;
    std::string line = "qvx " + command_ + ": " + d.value("step", std::string(failure.what())) + " failed";
    if (d.contains("error")) line += ": " + d["error"].get<std::string>();
    if (d.contains("function")) line += " (in " + d["function"].get<std::string>() + ")";
    // store_failure sets number and text together, so testing for one key covers both.
    if (d.contains("store_error_text"))
        line += ": store error " + std::to_string(d["store_error"].get<uint32_t>()) + " \"" +
                d["store_error_text"].get<std::string>() + "\"";
    if (d.contains("ees_message")) line += "\n  " + d["ees_message"].get<std::string>();
    if (d.contains("hint")) line += "\n  " + d["hint"].get<std::string>();
    std::cerr << line << '\n';
    return failure.exit_status;
}

} // namespace qvx_tool

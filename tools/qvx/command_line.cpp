#include "command_line.h"

#include "qvx/qvx.h"
#include "report.h"

#include <algorithm>
#include <iostream>
#include <regex>

namespace qvx_tool {
namespace {

// CLI11 2.1 runs a count into the next word in a few of its messages ("only 1were given").
std::string spaced(const std::string &message) {
    static const std::regex run_together("([0-9])(were|options|option)\\b");
    return std::regex_replace(message, run_together, "$1 $2");
}

size_t edit_distance(const std::string &a, const std::string &b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The first word of the line that should have been a command and is none: walks the
// subcommands the words name, passing over options and their values.
struct UnknownCommand {
    std::string word;
    std::vector<std::string> known;
    std::string path; // the commands before it, "blocks"
};
std::optional<UnknownCommand> unknown_command(CLI::App &app, int argc, char **argv) {
    CLI::App *current = &app;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word.rfind("-", 0) == 0) {
            // An option of the current command that takes a value takes the next word too.
            const CLI::Option *option = current->get_option_no_throw(word.substr(0, word.find('=')));
            if (option && option->get_items_expected_max() > 0 && word.find('=') == std::string::npos) ++i;
            continue;
        }
        const auto subcommands = current->get_subcommands([](CLI::App *) { return true; });
        if (subcommands.empty()) return std::nullopt; // a command's own arguments from here
        CLI::App *next = nullptr;
        std::vector<std::string> names;
        for (CLI::App *sub : subcommands) {
            names.push_back(sub->get_name());
            if (sub->check_name(word)) next = sub;
        }
        if (!next) return UnknownCommand{word, names, path};
        current = next;
        path += (path.empty() ? "" : " ") + word;
    }
    // The line ends where a command was still needed.
    const auto subcommands = current->get_subcommands([](CLI::App *) { return true; });
    if (subcommands.empty()) return std::nullopt;
    UnknownCommand missing{"", {}, path};
    for (CLI::App *sub : subcommands) missing.known.push_back(sub->get_name());
    return missing;
}

} // namespace

std::string tool_version_text() {
    char text[QVX_TEXT_SIZE] = {};
    return std::string("qvx ") + QVX_TOOL_VERSION + ", library " + WLibraryVersion(text);
}

std::string closest(const std::string &word, const std::vector<std::string> &candidates) {
    std::string best;
    size_t best_distance = std::max<size_t>(2, word.size() / 3) + 1;
    for (const auto &c : candidates) {
        const size_t d = edit_distance(word, c);
        if (d < best_distance) best = c, best_distance = d;
    }
    return best;
}

int usage_error(CLI::App &app, const CLI::ParseError &error, int argc, char **argv) {
    // Help and version are answers, not errors.
    if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(error);
    bool json_output = false;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--json") json_output = true;

    std::string message = spaced(error.what());
    std::string hint = "run qvx --help for the commands and options";
    if (const auto unknown = unknown_command(app, argc, argv)) {
        const std::string near = unknown->word.empty() ? "" : closest(unknown->word, unknown->known);
        std::string list;
        for (const auto &k : unknown->known) list += (list.empty() ? "" : ", ") + k;
        const std::string prefix = unknown->path.empty() ? "" : unknown->path + " ";
        message = unknown->word.empty() ? "qvx " + prefix + "needs a command"
                                        : "there is no command \"" + prefix + unknown->word + "\"";
        hint = near.empty() ? "the commands here are: " + list : "did you mean \"" + near + "\"?";
    }
    if (json_output) {
        const json object = {{"command", nullptr},
                             {"ok", false},
                             {"failure", {{"step", "reading the command line"}, {"error", message}, {"hint", hint}}}};
        std::cout << object.dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
    } else {
        std::cerr << "qvx: " << message << "\n  " << hint << '\n';
    }
    return 2;
}

} // namespace qvx_tool

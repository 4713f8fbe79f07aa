// docs/json.md is the contract for scripts: every example in it is run against the simulated
// phone, and the output must have the example's keys, nested alike, with values of its kinds.
#include "tool/tool_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

namespace qvx::testing {
namespace {

using nlohmann::json;

struct Example {
    std::string line; // after "$ qvx "
    json object;
};

std::vector<Example> examples_in(const std::string &path) {
    std::ifstream in(path);
    std::vector<Example> examples;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("$ qvx ", 0) != 0) continue;
        std::string output;
        std::getline(in, output);
        examples.push_back({line.substr(6), json::parse(output)});
    }
    return examples;
}

// Words as a shell splits them, with double quotes; DIR/ is the scratch folder.
std::vector<std::string> words(const std::string &line, const std::string &dir) {
    std::vector<std::string> out;
    std::string word;
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any) out.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) out.push_back(word);
    for (auto &w : out)
        if (w.rfind("DIR/", 0) == 0) w = dir + "/" + w.substr(4);
    return out;
}

// The same keys at every level, values of the same kind; a list is judged by its first item.
void expect_same_shape(const json &documented, const json &actual, const std::string &where) {
    ASSERT_EQ(documented.type_name(), std::string(actual.type_name())) << where;
    if (documented.is_object()) {
        std::vector<std::string> want, got;
        for (auto it = documented.begin(); it != documented.end(); ++it) want.push_back(it.key());
        for (auto it = actual.begin(); it != actual.end(); ++it) got.push_back(it.key());
        ASSERT_EQ(want, got) << where;
        for (const auto &key : want) expect_same_shape(documented[key], actual[key], where + "." + key);
    } else if (documented.is_array() && !documented.empty() && !actual.empty()) {
        expect_same_shape(documented.front(), actual.front(), where + "[0]");
    }
}

// The tool's leaf commands, as its --help pages list them ("blocks export", "ping" ...).
std::vector<std::string> subcommands_in(const std::string &help) {
    std::vector<std::string> names;
    std::istringstream in(help);
    std::string line;
    bool listing = false;
    while (std::getline(in, line)) {
        if (line == "Subcommands:") listing = true;
        else if (line.empty()) listing = false;
        else if (listing && line.rfind("  ", 0) == 0) names.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
    return names;
}

class JsonDocument : public ToolTest {
  protected:
    void collect_leaves(const std::vector<std::string> &path, std::set<std::string> &leaves) const {
        std::vector<std::string> arguments = path;
        arguments.push_back("--help");
        const auto names = subcommands_in(run_qvx(arguments).out);
        if (names.empty() && !path.empty()) {
            std::string name;
            for (const auto &p : path) name += (name.empty() ? "" : " ") + p;
            leaves.insert(name);
        }
        for (const auto &n : names) {
            auto next = path;
            next.push_back(n);
            collect_leaves(next, leaves);
        }
    }
};

TEST_F(JsonDocument, HasAnExampleOfEveryCommand) {
    std::set<std::string> documented, leaves;
    for (const auto &example : examples_in(std::string(QVX_TEST_DATA_DIR "/../../docs/json.md")))
        if (example.object["command"].is_string()) documented.insert(example.object["command"].get<std::string>());
    collect_leaves({}, leaves);
    ASSERT_GT(leaves.size(), 1u);
    for (const auto &leaf : leaves) EXPECT_TRUE(documented.count(leaf)) << "no example of qvx " << leaf;
}

TEST_F(JsonDocument, EveryExampleHasTheKeysOfTheOutput) {
    const auto examples = examples_in(std::string(QVX_TEST_DATA_DIR "/../../docs/json.md"));
    ASSERT_FALSE(examples.empty());
    // The examples share one folder, in document order: a restore finds the backup before it.
    const std::string dir = scratch_file("DIR");
    std::filesystem::create_directory(dir);
    for (const auto &example : examples) {
        SCOPED_TRACE("qvx " + example.line);
        const ToolRun run = run_qvx(words(example.line, dir));
        const json actual = json::parse(run.out, nullptr, false);
        ASSERT_FALSE(actual.is_discarded()) << run.out << run.err;
        EXPECT_EQ(actual["ok"], run.status == 0);
        expect_same_shape(example.object, actual, "");
    }
}

} // namespace
} // namespace qvx::testing

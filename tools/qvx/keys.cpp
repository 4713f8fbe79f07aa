// qvx keys: press keys on a phone by their characters and read the keys it reports.
#include "ui_commands.h"

#include <map>

namespace qvx_tool {
namespace {

struct Keypad {
    int32_t(QVX_CALL *press)(QvxHandle, char, int32_t);
    int32_t(QVX_CALL *get)(QvxHandle, char *, uint32_t *); // null: the model reports no keys
};

const std::map<std::string, Keypad> keypads = {
    {"r62", {WPressR62Keypad, WGetR62Keypad}},
    {"d27x", {WPressD27XKeypad, WGetD27XKeypad}},
    {"v28", {WPressV28Keypad, WGetV28Keypad}},
    {"g74", {WPressG74Keypad, WGetG74Keypad}},
    {"g74hinge", {WPressG74HingeKeypad, WGetG74HingeKeypad}},
    {"j68", {WPressJ68Keypad, WGetJ68Keypad}},
    {"n83", {WPressN83Keypad, WGetN83Keypad}},
    {"n83slider", {WPressN83SliderKeypad, WGetN83SliderKeypad}},
    {"ht09", {WPressHT09Keypad, WGetHT09Keypad}},
    {"z9", {WPressKeypadZ9, nullptr}},
};

struct KeysArguments {
    std::string model, keys, state = "1", count = "1";
} args;

const Keypad &keypad() {
    const auto it = keypads.find(args.model);
    if (it == keypads.end())
        tool_failure("reading the arguments", "unknown model " + args.model +
                                                  " (r62, d27x, v28, g74, g74hinge, j68, n83, n83slider, ht09, z9)", 2);
    return it->second;
}

void cmd_keys_press(Context &c) {
    const Keypad &model = keypad();
    const auto state = static_cast<int32_t>(number_argument("state", args.state, 0xFF));
    if (!WRedirectKeypad(c.handle())) library_failure("handing the keypad to the PC");
    json pressed = json::array();
    for (char key : args.keys) {
        if (!model.press(c.handle(), key, state)) {
            WRestoreKeypad(c.handle());
            tool_failure("pressing " + std::string(1, key), "the " + args.model + " has no such key, or it did not answer");
        }
        pressed.push_back(std::string(1, key));
    }
    if (!WRestoreKeypad(c.handle())) library_failure("giving the keypad back");
    c.report.fact("pressed", pressed, "pressed", args.keys);
}

void cmd_keys_read(Context &c) {
    const Keypad &model = keypad();
    if (!model.get) tool_failure("reading the arguments", "the " + args.model + " reports keys only in a key scan", 2);
    const auto count = number_argument("count", args.count, 1000);
    json keys = json::array();
    for (uint64_t i = 0; i < count; ++i) {
        char key = 0;
        uint32_t state = 0;
        if (!model.get(c.handle(), &key, &state)) tool_failure("reading a key", "no known key was reported");
        keys.push_back({{"key", std::string(1, key)}, {"state", state}});
        c.report.say(std::string("key ") + key + " state " + std::to_string(state));
    }
    c.report.object()["keys"] = keys;
}

} // namespace

void add_keys_commands(CLI::App &app, const AddLeaf &leaf) {
    CLI::App *keys = app.add_subcommand("keys", "the phone's keypad, by key characters");
    keys->require_subcommand(1);
    auto *press = leaf(keys, "press", "keys press", "press keys (the keypad is handed to the PC and back)",
                       cmd_keys_press);
    press->add_option("MODEL", args.model, "r62, d27x, v28, g74, g74hinge, j68, n83, n83slider, ht09 or z9")->required();
    press->add_option("KEYS", args.keys, "the key characters, such as \"12#u\"")->required();
    press->add_option("--state", args.state, "the key state sent with each key (1: flag set; default 1)");
    auto *read = leaf(keys, "read", "keys read", "wait for keys the phone reports", cmd_keys_read);
    read->add_option("MODEL", args.model, "as for press, but not z9")->required();
    read->add_option("--count", args.count, "how many keys to wait for (default 1)");
}

} // namespace qvx_tool

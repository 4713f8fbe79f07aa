// qvx light: the display and keypad illumination.
#include "ui_commands.h"

namespace qvx_tool {
namespace {

struct LightArguments {
    std::string percent, a, b, value, c;
} args;

uint8_t byte_argument(const std::string &what, const std::string &text) {
    return static_cast<uint8_t>(number_argument(what, text, 0xFF));
}

void cmd_light_off(Context &c) {
    if (!WLightOff(c.handle())) library_failure("switching the light off");
    c.report.fact("light", "off", "light");
}

void cmd_light_set(Context &c) {
    const auto percent = byte_argument("percentage", args.percent);
    if (percent > 100) tool_failure("reading the arguments", "the percentage is 0 to 100", 2);
    if (!WSetLight(c.handle(), percent)) library_failure("setting the light");
    c.report.fact("percent", percent, "light", std::to_string(percent) + " %");
}

void cmd_light_control(Context &c) {
    const auto a = byte_argument("a", args.a), b = byte_argument("b", args.b);
    if (!WControlLight(c.handle(), a, b)) library_failure("switching the light");
    c.report.fact("a", a, "a");
    c.report.fact("b", b, "b");
}

void cmd_light_illumination(Context &c) {
    const auto a = byte_argument("a", args.a);
    uint8_t value = byte_argument("value", args.value);
    const auto cc = static_cast<uint16_t>(number_argument("c", args.c, 0xFFFF));
    if (!WSetIllumination(c.handle(), a, &value, cc)) library_failure("setting the illumination");
    c.report.fact("value", value, "illumination now");
}

} // namespace

void add_light_commands(CLI::App &app, const AddLeaf &leaf) {
    CLI::App *light = app.add_subcommand("light", "the phone's display and keypad light");
    light->require_subcommand(1);
    leaf(light, "off", "light off", "switch the light off (poke script)", cmd_light_off);
    leaf(light, "set", "light set", "set the light to a percentage (poke script)", cmd_light_set)
        ->add_option("PERCENT", args.percent, "0 to 100")
        ->required();
    auto *control = leaf(light, "control", "light control", "switch a light with command 0x46", cmd_light_control);
    control->add_option("A", args.a, "first parameter")->required();
    control->add_option("B", args.b, "second parameter")->required();
    auto *level = leaf(light, "illumination", "light illumination", "set an illumination level and read it back",
                       cmd_light_illumination);
    level->add_option("A", args.a, "the light")->required();
    level->add_option("VALUE", args.value, "the level")->required();
    level->add_option("C", args.c, "third parameter (16 bits)")->required();
}

} // namespace qvx_tool

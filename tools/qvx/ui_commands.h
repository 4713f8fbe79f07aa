// The test-station commands for the phone's keypad, display, light and camera: each family
// adds its subcommands to the command line (keys.cpp, display.cpp, light.cpp, camera.cpp).
#pragma once

#include "commands.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <string>

namespace qvx_tool {

// Adds a leaf command under parent: its word, its full name for the report, its help and
// what it does once the line has parsed.
using AddLeaf = std::function<CLI::App *(CLI::App *parent, const std::string &command, const std::string &full_name,
                                         const std::string &help, std::function<void(Context &)> run)>;

void add_keys_commands(CLI::App &app, const AddLeaf &leaf);
void add_display_commands(CLI::App &app, const AddLeaf &leaf);
void add_light_commands(CLI::App &app, const AddLeaf &leaf);
void add_camera_commands(CLI::App &app, const AddLeaf &leaf);

} // namespace qvx_tool

// The hardware-test commands (audio, vibra, accessory, sensors, fm, usb; irda, mmc and bt in
// links.cpp), one family per file.
// Each adds its subcommands through `leaf`, as the keypad, display, light and camera ones do.
#pragma once

#include "text.h"
#include "ui_commands.h"

#include <string>

namespace qvx_tool {

void add_audio_commands(CLI::App &app, const AddLeaf &leaf);
void add_vibra_commands(CLI::App &app, const AddLeaf &leaf);
void add_accessory_commands(CLI::App &app, const AddLeaf &leaf);
void add_sensor_commands(CLI::App &app, const AddLeaf &leaf);
void add_fm_commands(CLI::App &app, const AddLeaf &leaf);
void add_usb_commands(CLI::App &app, const AddLeaf &leaf);
void add_link_commands(CLI::App &app, const AddLeaf &leaf);

// A named variant ("r62", "g74" ...) or a usage failure listing the names.
template <class Table> const auto &pick(const Table &table, const std::string &name, const char *what) {
    std::string names;
    for (const auto &row : table) {
        if (name == row.name) return row;
        names += std::string(names.empty() ? "" : ", ") + row.name;
    }
    tool_failure("reading the arguments", std::string(what) + " must be one of " + names + ", not \"" + name + "\"", 2);
}

} // namespace qvx_tool

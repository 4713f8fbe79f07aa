// The radio calibration stores' commands under "rf": ramp-store get|put|check, gaindev, afc
// and iq (rf_store.cpp).
#pragma once

#include "ui_commands.h"

namespace qvx_tool {

void add_rf_store_commands(CLI::App &rf, const AddLeaf &leaf);

} // namespace qvx_tool

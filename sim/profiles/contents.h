// What a phone holds after the factory: the contents the "sim:" profiles start from.
#pragma once

#include "sim/phone.h"

#include <string>

namespace qvx::sim::profiles {

// Identity the phone gives on its AT interpreter.
inline constexpr const char *factory_imei = "351234567890124";
inline constexpr const char *factory_software_version = "04.72.00";
inline constexpr const char *factory_speech_group = "EU-FR-EFR 07";

// Blocks in EELITE and EEFULL (operating and talk time in 5011, the terminal speed in 5066),
// a formatted EES area holding the station's records (logical blocks 1 and 7), a software
// header at the start of flash, the software information record with its speech group, and +CGSN / +CGMR on the AT interpreter.
void load_factory_contents(Phone &phone);

} // namespace qvx::sim::profiles

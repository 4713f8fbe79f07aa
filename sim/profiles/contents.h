// What a phone holds after the factory: the contents the "sim:" profiles start from.
#pragma once

#include "sim/phone.h"

#include <array>
#include <cstdint>
#include <string>

namespace qvx::sim::profiles {

// Identity the phone gives on its AT interpreter.
inline constexpr const char *factory_imei = "351234567890124";
inline constexpr const char *factory_software_version = "04.72.00";
inline constexpr const char *factory_speech_group = "EU-FR-EFR 07";
inline constexpr const char *factory_build_date = "24.11.06";
inline constexpr const char *factory_build_time = "17:42:10";
inline constexpr std::array<uint8_t, 8> factory_ffs_identity = {0x46, 0x46, 0x53, 0x32, 0x00, 0x1C, 0x04, 0x07};

// The blocks of a phone of the N83 generation on top of the factory contents: the newer
// exit record and list (5335, 5336) beside the older list (5004), the customer information
// (5415) and the stored flash file system identity (EELITE 219).
void load_n83_blocks(Phone &phone);

// Blocks in EELITE and EEFULL (operating and talk time in 5011, the terminal speed in 5066),
// a formatted EES area holding the station's records (logical blocks 1 and 7), a software
// header at the start of flash, the software information record (build date, speech group)
// with the flash identifier record below it, the chip word, the identity the phone reports
// (IMEI, versions, hardware information) and +CGMR on the AT interpreter; the Bluetooth
// module's configuration in EELITE 218 and a memory card holding a version.txt.
void load_factory_contents(Phone &phone);

} // namespace qvx::sim::profiles

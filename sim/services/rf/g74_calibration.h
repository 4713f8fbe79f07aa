// The radio calibration a G74 phone carries after the factory, for the "g74" profile.
#pragma once

#include "sim/phone.h"

#include <cstdint>

namespace qvx::sim::rf {

// The one ramp block the factory stored in a size no G74 reader takes (900 MHz, PCL 14).
constexpr uint16_t g74_misstored_ramp = 36;

// EELITE: key values (blocks 1, 2), a 64-byte version-1 ramp for every slot of both bands
// (3-51, 77-126) but block 36, which holds 48 bytes; the dual-band AGC blocks 55, 56, 57,
// 144, the stored GainDevPgc table (58), the IQ block 65 and the IP block 154. The phone
// identifies as hardware 0x81 with information item 4 = 2.
void load_g74_calibration(Phone &phone);

} // namespace qvx::sim::rf

// The EES area of the simulated phone's flash: 8192 bytes at 0x104000, erased (0xFF) on a new
// phone like the rest of its flash. Tests make it hold what another store leaves there and cut
// the phone's power between flash writes or in the middle of one, the moments the store must
// survive.
#pragma once

#include "sim/phone.h"
#include "sim/services/memory/phone_memory.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace qvx::sim::ees {

constexpr uint32_t area_start = 0x104000;
constexpr uint32_t area_size = 8192;

// The area as an EEFULL store leaves it: erased, with the store's "EE" marker at offset 0x12.
void hold_eefull_marker(Phone &phone);

// Power for the store's tests, reached as `phone.state<PowerSupply>()`.
struct PowerSupply {
    size_t cut_after = 0;             // the piece at which the power goes; 0: never
    std::optional<TornWrite> torn;    // set: it goes while that piece is programmed
    size_t pieces_written = 0;        // flash-block writes the phone carried out since arming
    std::vector<size_t> piece_sizes;  // their sizes in bytes, in order
    bool cut = false;                 // the power went and has not come back
};

// The phone loses its power right after it acknowledged the k-th flash-block write it carries
// out from now on (0 disarms). It then hears nothing and says nothing.
void cut_power_after(Phone &phone, size_t k);
// The phone loses its power while it programs the k-th flash-block write from now on: that
// piece is left as `torn` says and never acknowledged. Writes the flash refuses do not count.
void tear_piece(Phone &phone, size_t k, TornWrite torn);
// Power comes back: the software starts in service mode; the flash is as the cut left it.
void power_on(Phone &phone);

} // namespace qvx::sim::ees

/*
 * Prepares the area's flash contents and stages power failures during flash writes. Arming picks a
 * target piece and installs two hooks in phone memory: one can tear a write in progress, the other
 * counts completed writes and can cut the power after one. Both work on the shared PowerSupply
 * state and stay idle from a cut until power_on().
 */
#include "sim/services/ees/ees_area.h"

#include "sim/services/connection/lifecycle.h"

namespace qvx::sim::ees {

void hold_eefull_marker(Phone &phone) {
    auto &memory = phone.state<PhoneMemory>();
    memory.erase(area_start, area_size);
    memory.write(area_start + 0x12, {'E', 'E'});
}

namespace {

void arm(Phone &phone, size_t k, std::optional<TornWrite> torn) {
    auto &supply = phone.state<PowerSupply>();
    supply.cut_after = k;
    supply.torn = torn;
    supply.pieces_written = 0;
    supply.piece_sizes.clear();
    auto &memory = phone.state<PhoneMemory>();
    memory.power_fails_during = [](Phone &p, uint32_t, size_t) -> std::optional<TornWrite> {
        auto &power = p.state<PowerSupply>();
        // The piece in progress is not counted yet, hence the + 1: with cut_after 3, two are
        // counted when the third is torn. A cut_after of 0 matches no piece.
        if (!power.torn || power.cut || power.pieces_written + 1 != power.cut_after)
            return std::nullopt;
        power.cut = true;
        connection::power_off(p);
        return power.torn;
    };
    memory.after_flash_write = [](Phone &p, const FlashWrite &write) {
        auto &power = p.state<PowerSupply>();
        if (write.status != flash_status::written || power.cut) return;
        ++power.pieces_written;
        power.piece_sizes.push_back(write.bytes.size());
        // The acknowledgment is already on its way; everything after it is lost.
        if (!power.torn && power.pieces_written == power.cut_after) {
            power.cut = true;
            connection::power_off(p);
        }
    };
}

} // namespace

void cut_power_after(Phone &phone, size_t k) { arm(phone, k, std::nullopt); }

void tear_piece(Phone &phone, size_t k, TornWrite torn) { arm(phone, k, torn); }

void power_on(Phone &phone) {
    phone.state<PowerSupply>().cut = false;
    connection::run_software(phone, connection::Software::service);
}

} // namespace qvx::sim::ees

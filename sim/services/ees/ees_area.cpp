#include "sim/services/ees/ees_area.h"

#include "sim/services/connection/lifecycle.h"
#include "sim/services/memory/phone_memory.h"

namespace qvx::sim::ees {

void hold_eefull_marker(Phone &phone) {
    auto &memory = phone.state<PhoneMemory>();
    memory.erase(area_start, area_size);
    memory.write(area_start + 0x12, {'E', 'E'});
}

void cut_power_after(Phone &phone, size_t k) {
    auto &supply = phone.state<PowerSupply>();
    supply.cut_after = k;
    supply.pieces_written = 0;
    phone.state<PhoneMemory>().after_flash_write = [](Phone &p, const FlashWrite &write) {
        auto &power = p.state<PowerSupply>();
        if (write.status != flash_status::written || power.cut) return;
        // The acknowledgment is already on its way; everything after it is lost.
        if (++power.pieces_written == power.cut_after) {
            power.cut = true;
            connection::power_off(p);
        }
    };
}

void power_on(Phone &phone) {
    phone.state<PowerSupply>().cut = false;
    connection::run_software(phone, connection::Software::service);
}

} // namespace qvx::sim::ees

#include "sim/profiles/contents.h"

#include "sim/services/connection/at_interpreter.h"
#include "sim/services/ees/ees_area.h"
#include "sim/services/memory/phone_memory.h"
#include "sim/services/stores/block_stores.h"

#include <cstdint>
#include <vector>

namespace qvx::sim::profiles {
namespace {

// Calibration data looks like noise; a fixed generator keeps every run's phone the same.
std::vector<uint8_t> calibration_bytes(uint16_t id, size_t size) {
    std::vector<uint8_t> bytes(size);
    uint32_t x = 0x9E3779B9u ^ (static_cast<uint32_t>(id) * 2654435761u);
    for (auto &b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return bytes;
}

std::vector<uint8_t> little_endian_u32(std::initializer_list<uint32_t> values) {
    std::vector<uint8_t> out;
    for (uint32_t v : values)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return out;
}

void load_block_stores(Phone &phone) {
    auto &stores = phone.state<stores::StoreModel>();
    // EELITE: the radio's calibration (ramps, gain tables, AFC), a few of them versioned up.
    struct Entry {
        uint16_t id;
        uint16_t size;
        uint8_t version;
    };
    static const Entry eelite[] = {
        {1, 8, 1},   {2, 16, 1},  {3, 4, 2},   {10, 64, 1}, {11, 64, 1}, {12, 64, 1},
        {13, 64, 1}, {20, 32, 3}, {21, 32, 3}, {30, 6, 1},  {31, 6, 1},  {40, 100, 2},
        {41, 100, 2}, {65, 12, 1}, {66, 24, 1}, {80, 2, 1},  {120, 48, 4},
    };
    for (const auto &e : eelite) stores.eelite.put(e.id, e.version, calibration_bytes(e.id, e.size));

    // EEFULL: configuration and counters of the running software.
    static const Entry eefull[] = {
        {5000, 16, 1}, {5001, 32, 1}, {5005, 10, 2}, {5020, 64, 1}, {5100, 128, 1}, {5200, 40, 3},
    };
    for (const auto &e : eefull) stores.eefull.put(e.id, e.version, calibration_bytes(e.id, e.size));
    // Operating time and talk time, two little-endian 32-bit counters.
    stores.eefull.put(5011, 1, little_endian_u32({18250, 4721}));
    // Maximum terminal speed: 1 selects 115200 baud.
    stores.eefull.put(5066, 0, {0x01});
}

void put_u16(PhoneMemory &memory, uint32_t address, uint16_t value) { memory.write_u16(address, value); }

// The EES area as the library's format and two finished writes leave it.
void load_ees_area(Phone &phone) {
    auto &memory = phone.state<PhoneMemory>();
    constexpr uint32_t base = ees::area_start;
    constexpr uint32_t directory = base + 0x100, data_area = base + 0x500;
    constexpr uint16_t valid = 0xFFFC;
    memory.write(base, {'E', 'E', 'S', 'V', 0x00, 0x0A});
    put_u16(memory, base + 0x10, 0x0100);
    put_u16(memory, base + 0x12, 0x0400);

    struct Record {
        uint16_t logical;
        std::string text;
    };
    const Record records[] = {{1, "LINE 4 STATION 12"}, {7, "CAL 2024-03-07 PASS"}};
    uint16_t offset = 0, entry = 0;
    for (const auto &r : records) {
        const uint32_t at = directory + 8u * entry++;
        const auto length = static_cast<uint16_t>(r.text.size());
        put_u16(memory, at, r.logical);
        put_u16(memory, at + 2, length);
        put_u16(memory, at + 4, offset);
        put_u16(memory, at + 6, valid);
        memory.write(data_area + offset, std::vector<uint8_t>(r.text.begin(), r.text.end()));
        offset = static_cast<uint16_t>(offset + length);
    }
}

void load_memory(Phone &phone) {
    auto &memory = phone.state<PhoneMemory>();
    // The software header at the start of flash: a tag, the version text, the image length.
    const std::string header = std::string("QVXSW ") + factory_software_version;
    memory.write(PhoneMemory::flash_start, std::vector<uint8_t>(header.begin(), header.end()));
    memory.write_u32(PhoneMemory::flash_start + 0x20, 0x000E4000);
    // The software information record: its version text, and the speech group at +0x60.
    const std::string version = std::string("SW ") + factory_software_version;
    memory.write(memory.software_record, std::vector<uint8_t>(version.begin(), version.end()));
    const std::string speech_group = factory_speech_group;
    std::vector<uint8_t> group(speech_group.begin(), speech_group.end());
    group.resize(16, 0x00);
    memory.write(memory.software_record + 0x60, group);
    // Some of the software's working data in external RAM.
    memory.write(PhoneMemory::external_ram_start, calibration_bytes(0xE000, 256));
}

void load_identity(Phone &phone) {
    auto &at = phone.state<connection::AtInterpreter>();
    at.add("+CGSN", [](Phone &, const std::string &args, connection::AtChannel) {
        if (!args.empty()) return connection::AtReply{{}, false, {}};
        return connection::AtReply{{factory_imei}, true, {}};
    });
    at.add("+CGMR", [](Phone &, const std::string &args, connection::AtChannel) {
        if (!args.empty()) return connection::AtReply{{}, false, {}};
        return connection::AtReply{{factory_software_version}, true, {}};
    });
}

} // namespace

void load_factory_contents(Phone &phone) {
    load_block_stores(phone);
    load_ees_area(phone);
    load_memory(phone);
    load_identity(phone);
}

} // namespace qvx::sim::profiles

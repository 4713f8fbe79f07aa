#include "sim/profiles/contents.h"

#include "sim/services/connection/at_interpreter.h"
#include "sim/services/ees/ees_area.h"
#include "sim/services/info/info_model.h"
#include "sim/services/links/bluetooth_model.h"
#include "sim/services/links/memory_card_model.h"
#include "sim/services/memory/phone_memory.h"
#include "sim/services/stores/block_stores.h"

#include <algorithm>
#include <cstdint>
#include <string>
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
        {5000, 16, 1}, {5005, 10, 2}, {5020, 64, 1}, {5100, 128, 1}, {5200, 40, 3},
    };
    for (const auto &e : eefull) stores.eefull.put(e.id, e.version, calibration_bytes(e.id, e.size));
    // The exit code the production line left: ten characters of text and the code.
    std::vector<uint8_t> exit_code(32, 0xFF);
    const std::string exit_text = "FINAL PASS";
    std::copy(exit_text.begin(), exit_text.end(), exit_code.begin());
    const auto code = little_endian_u32({0x00000000});
    std::copy(code.begin(), code.end(), exit_code.begin() + 10);
    stores.eefull.put(5001, 1, exit_code);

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
    // The software information record: build date and time, a variant byte, the speech
    // group and the product text.
    const uint32_t rec = memory.software_record;
    auto put_text = [&memory](uint32_t at, const std::string &text, size_t width) {
        std::vector<uint8_t> field(text.begin(), text.end());
        field.resize(width, 0x00);
        memory.write(at, field);
    };
    put_text(rec + info::record::build_date, factory_build_date, 8);
    put_text(rec + info::record::build_time, factory_build_time, 8);
    memory.write(rec + info::record::variant, 0x03);
    put_text(rec + info::record::speech_group, factory_speech_group, 16);
    put_text(rec + info::record::product, "QVX-PHONE S1", 16);
    // Below it, the flash identifier record in its newer form: maker and device of the two
    // flash chips.
    const uint32_t flash_ids = rec - info::flash_record_below;
    memory.write_u16(flash_ids + info::flash_record::marker, 0x0010);
    memory.write_u16(flash_ids + info::flash_record::first_ids, 0x0089);
    memory.write_u16(flash_ids + info::flash_record::first_ids + 2, 0x8817);
    memory.write_u16(flash_ids + info::flash_record::second_ids, 0x0089);
    memory.write_u16(flash_ids + info::flash_record::second_ids + 2, 0x8818);
    // The baseband's chip identification word (Gold version 9).
    memory.write_u16(info::chip_word_address, 0x0414);
    // Some of the software's working data in external RAM.
    memory.write(PhoneMemory::external_ram_start, calibration_bytes(0xE000, 256));
}

void load_identity(Phone &phone) {
    auto &id = phone.state<info::Identity>();
    id.imei = factory_imei;
    id.hardware_identification = 0x0024;
    id.hardware_info = {{1, 3}, {4, 2}, {5, 7}, {6, 1}};
    id.hardware_data = {{1, {0x14, 0x04, 0x00, 0x01}}};
    id.hardware_version_9 = 20061124;
    id.software_version_1 = 47;
    id.build_date = factory_build_date;
    id.build_time = factory_build_time;
    id.info_text_9 = "S1 EU";
    id.info_text_7 = "QVX-PHONE S1";
    id.software_versions = {{0, std::string("SW ") + factory_software_version},
                            {1, "APP 2.14.3"},
                            {2, "LANGUAGE PACK WESTERN EUROPE 07 (EN DE FR IT ES PT NL)"}};
    id.pci_versions = {{0, "PCI 3.1"}};
    id.version_label = std::string("V") + factory_software_version;
    id.battery_id = {0x42, 0x4C, 0x35, 0x31, 0x00, 0x07, 0x10, 0x24};
    id.battery_pin_status = 0x0001;
    id.bler_first = 12;
    id.bler_second = 1380;
    id.ffs_info.push_back(0x00);
    id.ffs_info.insert(id.ffs_info.end(), factory_ffs_identity.begin(), factory_ffs_identity.end());
    id.information_elements = {{0x0001, 0x0100}, {0x0002, 0x0003}, {0x0010, 0x0001},
                               {0x0011, 0x00FF}, {0x0020, 0x1234}};

    auto &at = phone.state<connection::AtInterpreter>();
    at.add("+CGMR", [](Phone &, const std::string &args, connection::AtChannel) {
        if (!args.empty()) return connection::AtReply{{}, false, {}};
        return connection::AtReply{{factory_software_version}, true, {}};
    });
}

// The Bluetooth module provisioned from EELITE block 218 (its device address first), and a
// memory card with its version.txt.
void load_links(Phone &phone) {
    auto data = calibration_bytes(BluetoothModel::data_block, BluetoothModel::data_size);
    const uint8_t address[] = {0x00, 0x0E, 0x07, 0x3A, 0x51, 0xC4};
    std::copy(std::begin(address), std::end(address), data.begin());
    phone.state<stores::StoreModel>().eelite.put(BluetoothModel::data_block, BluetoothModel::data_block_version, data);
    auto &module = phone.state<BluetoothModel>();
    std::copy(data.begin(), data.end(), module.data.begin());
    const std::string version = "SW 41.72.03\r\nHW 2.1\r\nMMC 64MB\r\n";
    phone.state<MemoryCardModel>().file.assign(version.begin(), version.end());
}

} // namespace

void load_n83_blocks(Phone &phone) {
    auto &eefull = phone.state<stores::StoreModel>().eefull;
    // The flash file system's identity as the phone last stored it; the service reports
    // the same bytes while the file system is unchanged.
    phone.state<stores::StoreModel>().eelite.put(
        219, 1, std::vector<uint8_t>(factory_ffs_identity.begin(), factory_ffs_identity.end()));
    // Customer information, read whole by the service station.
    eefull.put(5415, 2, calibration_bytes(5415, 200));
    // The older list, which the newer phones still keep beside the new one.
    eefull.put(5004, 1, std::vector<uint8_t>(64, 0xFF));
    // The exit record: station, test plan and result fields the repair station shows.
    std::vector<uint8_t> record(160, 0xFF);
    const std::string result = "N83 LINE 2 FINAL PASS";
    std::copy(result.begin(), result.end(), record.begin());
    eefull.put(5335, 3, record);
    // The exit list: 22-byte entries, two of them, then an entry marked as the end.
    std::vector<uint8_t> list(440, 0xFF);
    const std::string entries[] = {"RF CAL", "AUDIO"};
    for (size_t i = 0; i < 2; ++i) {
        uint8_t *entry = list.data() + 22 * i;
        entry[0] = static_cast<uint8_t>(i + 1);
        entry[2] = static_cast<uint8_t>(0x10 + i);
        entry[3] = 0x00;
        std::copy(entries[i].begin(), entries[i].end(), entry + 4);
    }
    eefull.put(5336, 3, list);
}

void load_factory_contents(Phone &phone) {
    load_block_stores(phone);
    load_links(phone);
    load_ees_area(phone);
    load_memory(phone);
    load_identity(phone);
}

} // namespace qvx::sim::profiles

// What the phone tells about itself: hardware and software versions, the build date, the
// options and counters of its service software, its information elements and its IMEIs.
// Tests reach it as phone.state<qvx::sim::info::Identity>() to set what the phone reports;
// memory-held facts (the chip word at 0xF07C, the software information record, the flash
// identifier record below it) are ordinary PhoneMemory contents.
#pragma once

#include "sim/scheduler.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qvx::sim::info {

// Where the baseband keeps its chip identification word, and the layout of the software
// information record (type 0x05, 0x3B answers its address).
constexpr uint32_t chip_word_address = 0xF07C;
namespace record {
constexpr uint32_t build_date = 0;  // 8 characters
constexpr uint32_t build_time = 8;  // 8 characters
constexpr uint32_t variant = 80;    // one byte
constexpr uint32_t speech_group = 96;
constexpr uint32_t product = 112;   // 16 characters
} // namespace record
// The flash identifier record lies this far below the software information record.
constexpr uint32_t flash_record_below = 0x100;
namespace flash_record {
constexpr uint32_t old_ids = 0x18; // two bytes
constexpr uint32_t marker = 0x24;  // 0x0010 new form, 0xFFFF old form
constexpr uint32_t first_ids = 0x26;
constexpr uint32_t second_ids = 0x32;
} // namespace flash_record

// How the phone's AT interpreter puts the IMEI (+CGSN).
enum class ImeiForm {
    digits,   // "\r\n<15 digits>\r\n"
    prefixed, // "\r\n+CGSN: <15 digits>\r\n"
    quoted,   // "+CGSN: \"<15 digits>\"\r", 25 characters, as some software sends it
};

struct InformationElement {
    uint16_t identifier = 0;
    uint16_t value = 0;
};

struct Identity {
    // ---- Service commands, type 0x05 ----
    uint16_t hardware_identification = 0x0024;     // 0x21
    std::map<uint8_t, uint8_t> hardware_info;      // 0x24 selector -> value (absent: 0)
    std::map<uint8_t, std::vector<uint8_t>> hardware_data; // 0x25 selector -> bytes
    uint32_t hardware_version_9 = 0;               // 0x8D 0x02
    std::vector<uint8_t> hardware_version_12;      // 0x82 12, bytes as they are
    // 0x83 index (0-10) -> text; a text over 30 bytes continues in a second frame.
    std::map<uint8_t, std::string> software_versions;
    std::string version_label;                     // 0x95
    std::map<uint8_t, std::array<uint8_t, 5>> hw_properties; // 0x28 / 0x29 by selector
    std::array<uint8_t, 8> battery_id{};           // 0x88 0x02
    uint16_t battery_pin_status = 0;               // 0x88 0x03
    uint16_t bler_first = 0, bler_second = 0;      // 0x71; 0x70 clears them
    int bler_resets = 0;

    // ---- Information service, type 0x0E ----
    uint8_t software_version_1 = 0;                // 0x03
    std::string build_date, build_time;            // 0x08, 8 characters each
    std::string info_text_9, info_text_7;          // 0x09, 0x07
    std::map<uint8_t, std::string> pci_versions;   // 0x10 selector -> text
    std::vector<InformationElement> information_elements; // 0x0B, in the phone's order
    // The element list is handed out 15 identifiers an answer from a cursor; a request whose
    // start identifier differs from the previous one starts the cursor behind that element.
    std::optional<uint16_t> list_start;
    size_t list_cursor = 0;
    uint8_t boot_pin_status = 0;                   // 0x0C
    std::vector<std::vector<uint8_t>> boot_pin_requests;

    // ---- Flash file system, type 0x23 ----
    std::vector<uint8_t> ffs_info;                 // 0x05: the bytes after the echo

    // ---- IMEI and SIM ----
    std::string imei = "351234567890124";
    ImeiForm imei_form = ImeiForm::digits;
    uint8_t imei_status = 0;                       // 0x0E 0x0A byte 1
    std::string imsi = "262011234567890";
    std::optional<std::string> sim_id = std::string("89490200001234567890"); // none: no SIM
    int network_state = 1;                         // +CREG: 0,<state>
    int pin_state = 0;                             // +CXXPIN: <state>
    uint8_t init_imei_status = 0;                  // 0xA0
    int chip_card_simulations = 0;                 // 0x39
    // Held by the block-store service (0x60, 0x62, 0x63).
    std::string customer_imei = "490154203237518";
    uint8_t customer_imei_mode = 0;

    // ---- Flash and one-wire serial numbers, security-data freeze ----
    uint32_t flash_serial = 0x00A1B2C3;            // 0x23, answered in 4 bytes
    std::array<uint8_t, 8> dallas_id{0x01, 0x6E, 0x21, 0x4B, 0x0D, 0x00, 0x00, 0x9A}; // 0x4C
    uint16_t freeze_status = 0x0001;
    std::vector<std::vector<uint8_t>> freezes;     // the 15 data bytes of each freeze
};

// The FM radio's identifier (0x86 0x02), told after its delay, or not at all when absent.
// (The camera's is the camera service's, sim/services/peripherals/camera_model.h.)
struct PeripheralIdentifiers {
    std::optional<uint32_t> fm_radio = 0x00001002;
    Time fm_radio_delay = from_ms(120);
};

} // namespace qvx::sim::info

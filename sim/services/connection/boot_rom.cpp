// The boot ROM: woken by a rising ignition line, it listens at 19200 baud with even parity,
// answers wake-up bytes while the ignition is held, then loads one boot block and starts
// the software that the block's parameters select.
#include "sim/services/connection/lifecycle.h"

#include "sim/services/connection/at_interpreter.h"

namespace qvx::sim::connection {
namespace {

// Where the loader program keeps its parameters: A twice, B and C once each.
constexpr size_t offset_a = 50, offset_a_copy = 70, offset_b = 78, offset_c = 86;

constexpr UartSettings rom_uart{19200, 2};
constexpr uint8_t wake_up_byte = 0x55;
constexpr uint8_t wake_up_answer = 0xA0;

bool is_parameter_offset(size_t i) {
    return i == offset_a || i == offset_a_copy || i == offset_b || i == offset_c;
}

// What the loader program does with its parameters.
Software software_for(const Lifecycle::Parameters &p) {
    switch (p.a) {
    case 7: return p.b == 129 ? Software::tdma_service : Software::service;
    case 11: return Software::co_processor;
    case 2: return Software::normal;
    case 12: return Software::keypress;
    case 8: return Software::burn_in;
    default: return Software::unknown_block;
    }
}

void wake_up(Phone &phone) {
    auto &m = phone.state<Lifecycle>();
    ++m.wakeups;
    m.triggers = 0;
    m.answered = false;
    m.block.clear();
    m.software = Software::none;
    phone.set_mode(Mode::boot_rom);
    phone.listen(rom_uart.baud_rate, rom_uart.parity);
}

void on_rom_byte(Phone &phone, uint8_t byte) {
    auto &m = phone.state<Lifecycle>();
    if (phone.wire().dtr) {
        // Wake-up: the ROM answers only while the ignition is held.
        if (byte != wake_up_byte) return;
        ++m.triggers;
        if (m.rom.answer_from > 0 && m.triggers >= m.rom.answer_from) {
            m.answered = true;
            phone.later(phone.turnaround, [&phone] { phone.send_raw({wake_up_answer}); });
        }
        return;
    }
    if (!m.answered) return;
    m.block.push_back(byte);
    const size_t length = m.block.front();
    if (m.block.size() < length + 2) return;

    std::vector<uint8_t> bytes(m.block.begin() + 1, m.block.end() - 1);
    const uint8_t check = m.block.back();
    m.block.clear();
    uint8_t sum = 0;
    for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum ^ b);
    if (sum != check) {
        phone.later(phone.turnaround, [&phone] { phone.send_raw({phone.state<Lifecycle>().rom.nak}); });
        return;
    }
    m.boot_blocks.push_back(bytes);
    phone.later(phone.turnaround, [&phone] { phone.send_raw({phone.state<Lifecycle>().rom.ack}); });
    if (m.boot_core && m.boot_core(phone, bytes)) return;

    // The ROM jumps into the block. Only the loader program starts software; anything else
    // runs but never speaks.
    const auto &loader = loader_program();
    bool is_loader = bytes.size() == loader.size();
    for (size_t i = 0; is_loader && i < bytes.size(); ++i)
        if (!is_parameter_offset(i) && bytes[i] != loader[i]) is_loader = false;
    Software next = Software::unknown_block;
    if (is_loader && bytes[offset_a] == bytes[offset_a_copy]) {
        m.last_parameters = {bytes[offset_a], bytes[offset_b], bytes[offset_c]};
        next = software_for(m.last_parameters);
    }
    restart_software(phone, next);
}

void on_modem_lines(Phone &phone, bool dtr, bool /*rts*/) {
    auto &m = phone.state<Lifecycle>();
    const bool rising = dtr && !m.dtr;
    m.dtr = dtr;
    if (rising && phone.mode() == Mode::off) {
        wake_up(phone);
    } else if (!dtr && phone.mode() == Mode::boot_rom && !m.answered) {
        // Nothing holds the power once the ignition drops before the ROM took over.
        power_off(phone);
    }
}

} // namespace

const std::vector<uint8_t> &loader_program() {
    // The loader program the phone's software is started with, its parameter bytes at 0xFF;
    // the ROM recognises it by these bytes.
    static const std::vector<uint8_t> program = {
        0xA5, 0x5A, 0xA5, 0xA5, 0xE6, 0x89, 0x46, 0x14, 0xD1, 0x90, 0xFF, 0x9A, 0xFE, 0x9B, 0xE6, 0x0C,
        0x09, 0x00, 0xE6, 0x8A, 0xBF, 0x04, 0xD1, 0x90, 0xE6, 0x0A, 0xF0, 0x0E, 0xE6, 0x8A, 0xAF, 0x04,
        0xB5, 0x4A, 0xB5, 0xB5, 0xE6, 0x00, 0x40, 0x00, 0xE7, 0xF0, 0x00, 0x00, 0xF7, 0xF0, 0x00, 0x02,
        0xE7, 0xF0, 0xFF, 0x00, 0xF7, 0xF0, 0x01, 0x02, 0xE6, 0x03, 0x03, 0x00, 0xE7, 0xF0, 0x00, 0x00,
        0xF7, 0xF0, 0x00, 0xF6, 0xE7, 0xF0, 0xFF, 0x00, 0xF7, 0xF0, 0x01, 0xF6, 0xE7, 0xF0, 0xFF, 0x00,
        0xF7, 0xF0, 0x02, 0xF6, 0xE7, 0xF0, 0xFF, 0x00, 0xF7, 0xF0, 0x03, 0xF6, 0xE6, 0xF0, 0x80, 0x00,
        0x74, 0xF0, 0xE0, 0xEF, 0xB7, 0x48, 0xB7, 0xB7,
    };
    return program;
}

void power_off(Phone &phone) {
    auto &m = phone.state<Lifecycle>();
    ++m.start_generation;
    m.software = Software::none;
    m.rccp = false;
    m.answered = false;
    m.triggers = 0;
    m.block.clear();
    phone.set_mode(Mode::off);
}

void run_software(Phone &phone, Software software) {
    auto &m = phone.state<Lifecycle>();
    m.software = software;
    m.rccp = false;
    m.answered = false;
    m.block.clear();
    phone.listen(m.software_uart.baud_rate, m.software_uart.parity);
    phone.state<AtInterpreter>().reset_line();
    switch (software) {
    case Software::none: power_off(phone); return;
    case Software::unknown_block: phone.set_mode(Mode::starting); return;
    case Software::normal:
        m.mode = mode_word::not_service;
        phone.set_mode(Mode::at_command);
        return;
    case Software::service: m.mode = mode_word::service; break;
    case Software::tdma_service: m.mode = mode_word::tdma_service; break;
    case Software::co_processor: m.mode = mode_word::co_processor; break;
    case Software::keypress: m.mode = mode_word::not_service; break;
    case Software::burn_in: m.mode = mode_word::burn_in; break;
    }
    phone.set_mode(Mode::service);
}

void restart_software(Phone &phone, Software software) {
    auto &m = phone.state<Lifecycle>();
    m.software = Software::none;
    phone.set_mode(Mode::starting);
    // A later restart or switch-off wins over a start still pending from before.
    const uint64_t generation = ++m.start_generation;
    phone.later(m.rom.startup, [&phone, software, generation] {
        if (phone.state<Lifecycle>().start_generation == generation && phone.mode() == Mode::starting)
            run_software(phone, software);
    });
}

QVX_SIM_SERVICE(boot_rom_service) {
    phone.on_bytes(Mode::boot_rom, on_rom_byte);
    phone.on_modem_lines(on_modem_lines);
}

} // namespace qvx::sim::connection

// The boot ROM: woken by a rising ignition line, it listens at 19200 baud with even parity,
// answers wake-up bytes while the ignition is held, then loads one boot block and starts
// the software that the block's parameters select.
#include "sim/services/connection/lifecycle.h"

#include "sim/services/connection/at_interpreter.h"

#include "connection/boot_block.h"

namespace qvx::sim::connection {
namespace {

using qvx::connection::offset_a;
using qvx::connection::offset_a_copy;
using qvx::connection::offset_b;
using qvx::connection::offset_c;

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
    // The phone runs the library's loader program; it recognises it by its bytes.
    static const std::vector<uint8_t> program(qvx::connection::pristine_boot_block().begin(),
                                              qvx::connection::pristine_boot_block().end());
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

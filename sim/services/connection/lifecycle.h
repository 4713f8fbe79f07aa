// The phone's life cycle: switched off, the boot ROM woken by the ignition line (DTR), the
// boot block it loads, and the software that block starts. Tests reach the model as
// `phone.state<sim::connection::Lifecycle>()` to configure the peer and to see what happened.
#pragma once

#include "sim/phone.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace qvx::sim::connection {

// What is running once the boot ROM has handed over (or what a phone was found running).
enum class Software : uint8_t {
    none,          // switched off, or the boot ROM still waiting
    service,       // QVX service mode (boot block A = 7, B = 128)
    tdma_service,  // QVX service mode for TDMA (A = 7, B = 129)
    co_processor,  // co-processor mode, speaking QVX (A = 11)
    normal,        // the phone's normal software with its AT interpreter (A = 2)
    keypress,      // normal software started as by the power key, QVX channel open (A = 12)
    burn_in,       // the burn-in program (A = 8), which speaks QVX
    unknown_block, // a block the ROM ran that is not the loader program: silent
};

// The 16-bit answer to the mobile-mode request (type 0x05, command 0x3F).
namespace mode_word {
constexpr uint16_t service = 0x0001;
constexpr uint16_t tdma_service = 0x0002;
constexpr uint16_t co_processor = 0x0003;
constexpr uint16_t burn_in = 0x0008;
constexpr uint16_t not_service = 0x0007; // normal software, whichever channel it speaks
} // namespace mode_word

struct BootRomConfig {
    // The ROM answers the k-th 0x55 of a wake-up and every later one; 0: it never answers.
    int answer_from = 1;
    uint8_t ack = 0xA5; // for a block whose check byte is right
    uint8_t nak = 0x5A; // for a block that arrived damaged; the ROM then waits for another
    // From the acknowledgement until the started software answers anything.
    Time startup = from_ms(200);
};

struct Lifecycle {
    BootRomConfig rom;
    // What started software listens and answers with (the AT interpreter of the normal
    // software and the QVX channel of every mode). RCCP mode always runs at 19200 8N1.
    UartSettings software_uart{115200, 0};

    // ---- What happened (tests read these) ----
    Software software = Software::service;
    uint16_t mode = mode_word::service;
    bool rccp = false;
    int wakeups = 0;                              // rising DTR edges that woke the ROM
    std::vector<std::vector<uint8_t>> boot_blocks; // every block the ROM acknowledged
    struct Parameters {
        uint8_t a = 0, b = 0, c = 0;
    };
    Parameters last_parameters; // of the last loader block the ROM ran
    // The boot core in flash sees every block the ROM acknowledged first; when it takes the
    // block as its own packet, the ROM starts nothing.
    std::function<bool(Phone &, const std::vector<uint8_t> &)> boot_core;

    // ---- The ROM's own state ----
    bool dtr = false;      // the ignition level the phone last saw
    int triggers = 0;      // 0x55 bytes heard in this wake-up
    bool answered = false; // the ROM answered a trigger and holds its power on
    std::vector<uint8_t> block; // boot block being received: length, bytes, check byte
    uint64_t start_generation = 0; // a pending software start runs only if still current
};

// The loader program the ROM recognises (parameters at offsets 50, 70, 78 and 86 are 0xFF).
const std::vector<uint8_t> &loader_program();

// Puts the phone in a state, as a test or a service needs it.
void power_off(Phone &phone);
void run_software(Phone &phone, Software software);
// Software restarting: silent for the start-up time, then running `software`.
void restart_software(Phone &phone, Software software);

} // namespace qvx::sim::connection

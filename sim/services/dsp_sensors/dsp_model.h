// The phone's signal processor as the service software presents it: a loader that takes a
// program image from phone memory (boot command 0x13), checks its container and copies it
// into the DSP, and a command channel (0x30) on which the DSP firmware answers 16-bit words.
#pragma once

#include "sim/scheduler.h"
#include "sim/services/dsp_sensors/dsp_loader.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace qvx::sim {

class Phone;

struct DspModel {
    // ---- Configuration ----
    uint16_t firmware_version = 0x0412;
    // How long the loader takes to check and copy an image before it acknowledges.
    Time load_time = from_ms(20);

    // ---- State ----
    // The program held in DSP memory after a boot command the loader accepted.
    std::optional<dsp_loader::ProgramHeader> loaded;
    bool running = false;       // started with the start command (0x000B, 0x0001)
    bool timing_active = false; // after 0x45
    uint16_t factory_mode = 0;
    std::vector<uint16_t> init_parameters; // the eight of the last initialisation command
    int audio_test_reboots = 0;

    // The DSP loses its program when the phone goes off or its software starts anew.
    void reset_program() {
        loaded.reset();
        running = false;
        timing_active = false;
        factory_mode = 0;
        init_parameters.clear();
    }

    // ---- What happened, for tests ----
    struct BootAttempt {
        uint32_t address;
        dsp_loader::Verdict verdict;
    };
    std::vector<BootAttempt> boots;
    std::vector<std::vector<uint16_t>> commands; // every DSP command, in order
    // Models that follow the DSP program's own commands (the audio test) add a hook; each
    // command that reaches the DSP passes through every hook, in order.
    using CommandHook = std::function<void(Phone &, const std::vector<uint16_t> &)>;
    std::vector<CommandHook> on_command;
};

} // namespace qvx::sim

// The phone's Bluetooth side: the module behind the pass-through channel (frame type 0x28)
// and the phone's own Bluetooth service (type 0x05, command 0x72). Tests reach it as
// phone.state<qvx::sim::BluetoothModel>() to set what the module reports and to see what
// it was told.
#pragma once

#include "sim/scheduler.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace qvx::sim {

struct BluetoothModel {
    static constexpr uint8_t channel_type = 0x28;
    static constexpr uint16_t data_block = 218; // the module's configuration in EELITE
    static constexpr uint8_t data_block_version = 1;
    static constexpr size_t data_size = 60;

    // ---- The module ----
    // Where the module keeps its configuration in the phone's RAM (message 0x13 reports it):
    // the PC writes there and message 0x0F makes the module take it over.
    uint32_t data_address = 0x00410000;
    std::array<uint8_t, data_size> data{}; // the configuration the module works with
    std::array<uint32_t, 3> firmware = {0x00010203, 0x00000417, 0x20061124};
    bool power_line = false;
    bool low_power = false;
    bool manufacture_mode = false;
    bool test_mode = false;
    bool debug_events = false;
    bool accepting = false;
    bool default_bd_data = false;
    std::optional<uint8_t> scan_enable;
    std::optional<uint8_t> continuous_wave;
    std::vector<std::array<uint8_t, 2>> trims;
    std::vector<std::vector<uint8_t>> hci_commands;
    // How long the module takes to come up after message 0x01.
    Time init_time = from_ms(1800);
    // Message 0x14: the radio tester answers the module after this long; a tester slower
    // than the wait the PC gave is reported as not reached when the wait is over.
    Time tester_delay = from_ms(300);
    int tester_calls = 0;
    // Requests whose check byte was wrong (the module ignores them).
    int bad_requests = 0;

    // ---- The phone's Bluetooth service (0x72) ----
    bool mapper_active = false;
    bool switched_on = false;
    bool dut_mode = false;
    std::optional<uint8_t> wave_channel;
    uint16_t self_test_result = 0x0000;
    uint16_t identifier = 0x4A21;
    // The self test and the switch take longer than a port's usual 250 ms.
    Time self_test_time = from_ms(1200);
    Time switch_time = from_ms(600);
};

} // namespace qvx::sim

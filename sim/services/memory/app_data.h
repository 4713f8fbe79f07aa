// The phone application's data the library reaches besides raw memory: the application data
// area, the OTP and production data fields, the text console, the board-to-board test, and
// the EEPROM that the direct requests read and write. Reached as
// phone.state<ApplicationData>() and phone.state<PhoneEeprom>().
#pragma once

#include "sim/services/memory/phone_memory.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qvx::sim {

struct Frame;

struct ApplicationData {
    // Addressed like memory (type 0x02, commands 0x81 and 0x82); never-written bytes read 0xFF.
    SparseBytes area{[](uint32_t) { return uint8_t{0xFF}; }};

    // The T61 OTP record (type 0x05, 0x75 answers 0x75 and these bytes, at most 31).
    std::vector<uint8_t> t61_otp = std::vector<uint8_t>(16, 0xFF);
    size_t t61_otp_writes = 0; // requests 0x76 received

    // The application OTP field: programming only clears bits, like flash.
    std::array<uint8_t, 16> app_otp = filled<16>(0xFF);
    // The 20-byte production data field; a write replaces it (zero-filled behind the text).
    std::array<uint8_t, 20> data_field = filled<20>(0x00);

    // Everything written to the console, in order.
    std::string console;

    // Board-to-board test: byte 3 of the first answer (0xAA: ready), and the result of a
    // line (0: connected); a line not listed is connected.
    uint8_t board_to_board_ready = 0xAA;
    std::map<uint8_t, uint8_t> board_to_board_results;

    template <size_t N> static std::array<uint8_t, N> filled(uint8_t value) {
        std::array<uint8_t, N> a;
        a.fill(value);
        return a;
    }
};

// The EEPROM behind the direct requests (type 0x05, 0x04 read and 0x05 write), 16-bit
// addressed; erased bytes read 0xFF.
struct PhoneEeprom {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(0x10000, 0xFF);
};

// The console request shares type 0x02 and command 0x14 with the ping; the ping service
// hands it here (0x14, 0x02, text; answered with 0x80, 0x02).
void console_request(Phone &phone, const Frame &request);

} // namespace qvx::sim

// A phone with the EES area in its flash, and ways to lay out a store in it, to see what the
// library wrote and to make single flash writes fail.
#pragma once

#include "core/bytes.h"
#include "sim/services/ees/ees_area.h"
#include "sim/services/memory/phone_memory.h"
#include "stores/ees.h"
#include "support/library_test.h"
#include "transport/errors.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qvx::testing {

// One flash-block request as the PC sent it.
struct FlashPiece {
    uint32_t address = 0;
    Bytes bytes;
    bool operator==(const FlashPiece &other) const = default;
};
inline std::ostream &operator<<(std::ostream &out, const FlashPiece &piece) {
    char address[16];
    std::snprintf(address, sizeof address, "0x%06X", piece.address);
    return out << "{" << address << ": " << hex(piece.bytes) << "}";
}

struct DirEntry {
    uint16_t logical = 0xFFFF, length = 0xFFFF, offset = 0xFFFF, state = 0xFFFF;
    bool operator==(const DirEntry &other) const = default;
};
inline std::ostream &operator<<(std::ostream &out, const DirEntry &e) {
    char text[64];
    std::snprintf(text, sizeof text, "{block %u, length %u, offset %u, state %04X}", e.logical,
                  e.length, e.offset, e.state);
    return out << text;
}

namespace state = stores::entry_state;

class EesTest : public PhoneTest {
  protected:
    static constexpr uint32_t base = stores::store_base;
    static constexpr uint32_t directory = base + 0x100;
    static constexpr uint32_t data_area = base + 0x500;

    sim::PhoneMemory &memory() { return phone->state<sim::PhoneMemory>(); }

    // The header as the format leaves it.
    void put_formatted_header() {
        memory().write(base, {'E', 'E', 'S', 'V', 0x00, 0x0A});
        memory().write_u16(base + 0x10, 0x0100);
        memory().write_u16(base + 0x12, 0x0400);
    }
    void put_entry(uint16_t number, DirEntry e) {
        const uint32_t at = directory + 8u * number;
        memory().write_u16(at, e.logical);
        memory().write_u16(at + 2, e.length);
        memory().write_u16(at + 4, e.offset);
        memory().write_u16(at + 6, e.state);
    }
    void put_data(uint16_t offset, const Bytes &bytes) { memory().write(data_area + offset, bytes); }
    // A block as a finished write leaves it: entry and data.
    void put_block(uint16_t number, uint16_t logical, uint16_t offset, const Bytes &bytes,
                   uint16_t entry_state = state::valid) {
        put_entry(number, {logical, static_cast<uint16_t>(bytes.size()), offset, entry_state});
        put_data(offset, bytes);
    }
    DirEntry entry(uint16_t number) {
        const uint32_t at = directory + 8u * number;
        return {memory().read_u16(at), memory().read_u16(at + 2), memory().read_u16(at + 4),
                memory().read_u16(at + 6)};
    }

    // The flash-block requests sent since mark().
    std::vector<FlashPiece> flash_writes() const {
        std::vector<FlashPiece> pieces;
        for (const Bytes &f : sent_frames()) {
            if (f.size() < 10 || f[0] != 0x02 || f[3] != 0x71) continue;
            pieces.push_back({get_u32(&f[4]), Bytes(f.begin() + 10, f.end())});
        }
        return pieces;
    }
    size_t requests_sent(uint8_t command) const {
        size_t n = 0;
        for (const Bytes &f : sent_frames()) n += f.size() > 3 && f[0] == 0x02 && f[3] == command;
        return n;
    }

    // Answers the flash-block requests itself from now on: requests number first ... first +
    // count - 1 (1-based) get `status`, or no answer at all when status is nullopt; the others
    // are carried out as the phone does.
    void fault_flash_requests(size_t first, std::optional<uint8_t> status, size_t count = 1) {
        auto seen = std::make_shared<size_t>(0);
        phone->override_answer(0x02, 0x71, [=](sim::Phone &p, const sim::Frame &request) {
            const size_t number = ++*seen;
            if (number >= first && number < first + count) {
                if (status) p.reply(0x02, {0x71, *status});
                return;
            }
            const auto write = p.state<sim::PhoneMemory>().program_flash(
                get_u32(&request.data[1]), &request.data[7], request.data.size() - 7);
            p.reply(0x02, Bytes{0x71, write.status});
        });
    }

    std::string message() const { return WEesGiveExtendedErrInformation(); }

    Bytes read_block(uint16_t logical) {
        Bytes buffer(8192);
        uint16_t length = 0;
        EXPECT_EQ(WEesReadBlock(h, logical, &length, buffer.data()), 1) << "block " << logical;
        buffer.resize(length);
        return buffer;
    }
    int32_t write_block(uint16_t logical, const Bytes &bytes) {
        return WEesWriteBlock(h, logical, static_cast<uint16_t>(bytes.size()), bytes.data());
    }
    void expect_space(uint16_t entries, uint16_t bytes) {
        uint16_t free_entries = 0, free_bytes = 0;
        ASSERT_EQ(WEesGiveMaxSpaceValues(&free_entries, &free_bytes), 1);
        EXPECT_EQ(free_entries, entries);
        EXPECT_EQ(free_bytes, bytes);
    }
};

inline Bytes pattern(size_t n, uint8_t seed) {
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(seed + 7 * i);
    return bytes;
}

} // namespace qvx::testing

// Fixture of the connection tests: the phone's life cycle at hand, DTR edges recorded with
// their virtual time, and the line times the dialogues are made of.
#pragma once

#include "support/known_answers.h"
#include "support/library_test.h"

#include "sim/services/connection/at_interpreter.h"
#include "sim/services/connection/lifecycle.h"
#include "transport/errors.h"

#include <string>
#include <vector>

namespace qvx::testing {

// Line time of one byte, in ns, as the simulated wire clocks it.
constexpr int64_t byte_ns(uint32_t baud, bool parity) {
    return ((parity ? 11 : 10) * 1000000000LL + baud / 2) / baud;
}
constexpr int64_t rom_byte_ns = byte_ns(19200, true);
constexpr int64_t turnaround_ns = 500000;

class ConnectionTest : public PhoneTest {
  protected:
    void SetUp() override {
        PhoneTest::SetUp();
        phone->on_modem_lines([this](sim::Phone &p, bool dtr, bool) {
            if (dtr_edges.empty() ? dtr : dtr != dtr_edges.back().high)
                dtr_edges.push_back({p.clock().now(), dtr});
        });
        mark();
    }

    // mark() that also keeps the virtual time and log position for the tests' own use.
    void mark() {
        PhoneTest::mark();
        mark_time_ = phone->clock().now();
        log_start_ = phone->wire().log().size();
    }
    sim::Time mark_time() const { return mark_time_; }
    size_t log_start() const { return log_start_; }

    sim::connection::Lifecycle &life() { return phone->state<sim::connection::Lifecycle>(); }
    sim::connection::AtInterpreter &at() { return phone->state<sim::connection::AtInterpreter>(); }

    void switch_off() { sim::connection::power_off(*phone); }
    // The PC's side as the boot ROM needs it.
    void line_for_boot_rom() {
        ASSERT_EQ(WComConfigure(h, 19200), 1);
        ASSERT_EQ(WComParity(h, 2), 1);
    }
    // Running normal software whose AT interpreter listens at `baud`.
    void run_normal_software(uint32_t baud) {
        life().software_uart = {baud, 0};
        sim::connection::run_software(*phone, sim::connection::Software::normal);
    }
    void let_time_pass(int64_t ms) { phone->clock().advance(sim::from_ms(ms)); }

    // The stored boot block, from tests/data, and with the given parameters as the ROM must
    // receive it.
    static Bytes stored_boot_block() {
        return known_answers("connection/boot_block.txt")["boot_block"].at(0);
    }
    static Bytes boot_block(uint8_t a, uint8_t b, uint8_t c) {
        Bytes block = stored_boot_block();
        block[50] = a;
        block[70] = a;
        block[78] = b;
        block[86] = c;
        return block;
    }
    static Bytes boot_transfer(const Bytes &block) {
        uint8_t check = 0;
        Bytes out;
        out.push_back(static_cast<uint8_t>(block.size()));
        for (uint8_t x : block) {
            out.push_back(x);
            check ^= x;
        }
        out.push_back(check);
        return out;
    }
    static Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }

    struct Edge {
        sim::Time time;
        bool high;
    };
    std::vector<Edge> dtr_edges;

  private:
    sim::Time mark_time_ = 0;
    size_t log_start_ = 0;
};

} // namespace qvx::testing

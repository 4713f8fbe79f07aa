/*
 * Carries bytes both ways between a PC port and a phone by scheduling one clock event per byte at
 * the moment its last bit would arrive. Each direction keeps the time its transmitter falls free,
 * so later bytes queue behind earlier ones. Arrival logs the byte, then puts it in the PC's
 * receive queue or hands it to the phone's callback. Nothing moves unless the shared clock runs,
 * which pc_read does while it waits.
 */
#include "sim/wire.h"

#include <memory>

#include <algorithm>
#include <cstdlib>

namespace qvx::sim {

// Nanoseconds, rounded to nearest: 115200 baud without parity gives 10 bits and 86806 ns. A zero
// baud rate counts as 1 to avoid dividing by zero.
Time byte_time(const UartSettings &settings) {
    const int64_t bits = settings.parity == 0 ? 10 : 11;
    const int64_t baud = settings.baud_rate == 0 ? 1 : settings.baud_rate;
    return (bits * 1000000000LL + baud / 2) / baud;
}

// The tolerance is taken from the receiver's rate, so swapping the arguments can change the
// answer: a receiver at 100 accepts 98, but one at 98 refuses 100.
bool understands(const UartSettings &receiver, const UartSettings &sender) {
    if (receiver.parity != sender.parity) return false;
    const double a = receiver.baud_rate, b = sender.baud_rate;
    if (a <= 0 || b <= 0) return false;
    return std::abs(a - b) <= 0.02 * a;
}

// The position makes equal bytes garble differently: 0x00 is heard as 0xA5 at position 0 and as
// 0x99 at position 1.
uint8_t garble(uint8_t byte, uint64_t position) {
    // A mis-clocked UART samples the wrong bits; any fixed scramble will do as long as a
    // test sees the same garbage every run.
    uint32_t x = (static_cast<uint32_t>(byte) * 0x9Du) ^ static_cast<uint32_t>(position * 0x3Bu);
    x ^= x >> 3;
    const auto seen = static_cast<uint8_t>((x ^ 0xA5u) & 0xFFu);
    // Never the byte itself, so that a mismatch can never pass for a good line by chance.
    return seen == byte ? static_cast<uint8_t>(seen ^ 0x5Au) : seen;
}

Wire::Wire(Scheduler &clock) : clock_(clock) {}

void Wire::phone_send(const uint8_t *bytes, size_t n) {
    const Time step = byte_time(phone_uart);
    // Settings are judged once per call, so a later change of baud rate or parity does not affect
    // bytes already queued.
    const bool ok = pc_hears_everything || understands(pc_uart, phone_uart);
    for (size_t i = 0; i < n; ++i) {
        phone_tx_free_ = std::max(phone_tx_free_, clock_.now()) + step;
        uint8_t sent = bytes[i];
        uint8_t seen = ok ? sent : garble(sent, garble_position_++);
        const Time arrival = phone_tx_free_;
        clock_.at(arrival, [this, alive = std::weak_ptr<int>(alive_), sent, seen, arrival] {
            // This test must precede any use of the wire's members, since the event can outlive
            // the wire.
            if (alive.expired()) return;
            log_.push_back({arrival, Direction::to_pc, sent, seen});
            rx_.push_back(seen);
        });
    }
}

// Schedules nothing; it only moves the start of the next byte sent.
void Wire::phone_pause(Time gap) { phone_tx_free_ = std::max(phone_tx_free_, clock_.now()) + gap; }

void Wire::pc_write(const uint8_t *bytes, size_t n) {
    const Time step = byte_time(pc_uart);
    const bool ok = understands(phone_uart, pc_uart);
    const uint64_t generation = pc_tx_generation_;
    // A write is whole or not at all, as the operating system's is: should scheduling a byte
    // fail, the bytes scheduled before it never arrive.
    auto committed = std::make_shared<bool>(false);
    const Time free_before = pc_tx_free_;
    const size_t queued_before = tx_.size();
    try {
        for (size_t i = 0; i < n; ++i) {
            pc_tx_free_ = std::max(pc_tx_free_, clock_.now()) + step;
            uint8_t sent = bytes[i];
            uint8_t seen = ok ? sent : garble(sent, garble_position_++);
            const Time arrival = pc_tx_free_;
            tx_.push_back(sent);
            clock_.at(arrival, [this, alive = std::weak_ptr<int>(alive_), committed, sent, seen,
                                arrival, generation] {
                // Stale events must stop before pop_front: a purge or a failed write has already
                // taken their bytes out of tx_.
                if (alive.expired() || !*committed || generation != pc_tx_generation_) return;
                tx_.pop_front();
                log_.push_back({arrival, Direction::to_phone, sent, seen});
                if (on_phone_byte) on_phone_byte(seen);
            });
        }
    } catch (...) {
        pc_tx_free_ = free_before;
        tx_.resize(queued_before);
        throw;
    }
    *committed = true;
}

void Wire::pc_deliver(uint8_t byte) {
    log_.push_back({clock_.now(), Direction::to_phone, byte, byte});
    if (on_phone_byte) on_phone_byte(byte);
}

// With 100 bytes just queued on an idle line and a buffer of 64, this is 36 byte times from now;
// with fewer than 64 it lies in the past.
Time Wire::pc_write_done_at() const {
    return pc_tx_free_ - static_cast<Time>(pc_tx_fifo) * byte_time(pc_uart);
}

size_t Wire::pc_read(uint8_t *buffer, size_t n, uint32_t timeout_ms) {
    const Time deadline = clock_.now() + from_ms(timeout_ms);
    clock_.run_until(deadline, [&] { return rx_.size() >= n; });
    // On a timeout this is whatever arrived; bytes beyond n stay queued for the next read.
    const size_t got = std::min(n, rx_.size());
    std::copy_n(rx_.begin(), got, buffer);
    rx_.erase(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(got));
    return got;
}

void Wire::pc_set_modem_lines(bool new_dtr, bool new_rts) {
    if (new_dtr == dtr && new_rts == rts) return;
    dtr = new_dtr;
    rts = new_rts;
    // Both fields are set first, so the handler sees the new state, and a change of both lines is
    // a single call.
    if (on_modem_lines) on_modem_lines(dtr, rts);
}

// Bytes the phone is still sending are not cancelled and arrive later. Resetting the free time
// lets the next write start at once.
void Wire::pc_purge() {
    rx_.clear();
    tx_.clear();
    ++pc_tx_generation_;
    pc_tx_free_ = clock_.now();
}

// Returns bytes as sent, not as heard, so garbling does not show here.
std::vector<uint8_t> Wire::bytes(Direction direction, size_t from) const {
    std::vector<uint8_t> out;
    for (size_t i = from; i < log_.size(); ++i)
        if (log_[i].direction == direction) out.push_back(log_[i].byte);
    return out;
}

} // namespace qvx::sim

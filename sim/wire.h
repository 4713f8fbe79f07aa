// The cable between the PC's serial port and the simulated phone. Bytes take their line
// time at the sender's baud rate; a receiver listening with other settings gets garbage.
#pragma once

#include "platform/line.h"
#include "sim/ring.h"
#include "sim/scheduler.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvx::sim {

enum class Direction : uint8_t { to_phone = 1, to_pc = 2 };

struct WireByte {
    Time time; // when the byte's last bit reached the receiver
    Direction direction;
    uint8_t byte; // as the sender sent it
    uint8_t seen; // as the receiver heard it: another byte when their line settings disagree
};

// What a UART listens or sends with.
struct UartSettings {
    uint32_t baud_rate = 115200;
    uint8_t parity = 0; // 0 none, 1 odd, 2 even, 3 mark, 4 space
};

// Line time of one byte: start bit, 8 data bits, a parity bit if any, one stop bit.
Time byte_time(const UartSettings &settings);
// A receiver understands a sender when the parity matches and the baud rates are within 2%.
bool understands(const UartSettings &receiver, const UartSettings &sender);
// What a receiver makes of a byte sent with settings it does not understand: deterministic.
uint8_t garble(uint8_t byte, uint64_t position);

class Wire {
  public:
    explicit Wire(Scheduler &clock);

    Scheduler &clock() const { return clock_; }

    // ---- The phone's end ----
    // Bytes reaching the phone (already garbled when the settings disagree).
    std::function<void(uint8_t)> on_phone_byte;
    // DTR or RTS changed (DTR is the phone's ignition line).
    std::function<void(bool dtr, bool rts)> on_modem_lines;
    UartSettings phone_uart;
    // Queues bytes behind whatever the phone is still sending.
    void phone_send(const uint8_t *bytes, size_t n);
    void phone_send(const std::vector<uint8_t> &bytes) { phone_send(bytes.data(), bytes.size()); }
    // Keeps the phone's transmitter idle for `gap` after what is queued (a pause mid-answer).
    void phone_pause(Time gap);
    // When the phone's transmitter has sent everything queued.
    Time phone_idle_at() const { return phone_tx_free_; }

    // ---- The PC's end ----
    // Platform calls a test makes fail, to reach the library's failure paths.
    struct PcFaults {
        bool open = false, apply = false, timeouts = false, rts = false, dtr = false;
        bool write = false, read = false, close = false;
        // k > 0: the k-th write from now is refused (the ones before and after it go out).
        size_t refuse_write = 0;
        bool buffer_sizes = false, read_configuration = false, bytes_waiting = false;
        // The configuration applies that succeed before every later one fails (-1: all do).
        int configurations_before_failure = -1;
    } pc_faults;
    bool pc_open = false; // a PC port is open on this cable
    UartSettings pc_uart;
    // The PC's end has no line settings of its own (a pseudo-terminal): it hears every byte
    // the phone sends as sent, whatever pc_uart says.
    bool pc_hears_everything = false;
    bool dtr = false;
    bool rts = false;
    void pc_write(const uint8_t *bytes, size_t n);
    // A byte from a PC end that has no line time or settings (a pseudo-terminal): it reaches
    // the phone now and as sent, and the log has it.
    void pc_deliver(uint8_t byte);
    // When the PC's transmitter has sent everything queued.
    Time pc_idle_at() const { return pc_tx_free_; }
    // Bytes the PC's port holds in its transmit buffer: a write call returns once no more
    // than this many of its bytes are still waiting to go out (a USB serial adapter's 64).
    size_t pc_tx_fifo = 64;
    // When the bytes written so far fit in the transmit FIFO.
    Time pc_write_done_at() const;
    // Waits up to timeout_ms for n bytes; returns how many arrived.
    size_t pc_read(uint8_t *buffer, size_t n, uint32_t timeout_ms);
    void pc_set_modem_lines(bool new_dtr, bool new_rts);
    void pc_purge();
    // Drops what arrived and was not read; what the PC is still sending goes on.
    void pc_purge_receive() { rx_.clear(); }
    size_t pc_pending() const { return rx_.size(); }
    // Bytes the PC has written that have not reached the phone yet, oldest first.
    std::vector<uint8_t> pc_in_flight() const { return {tx_.begin(), tx_.end()}; }

    // ---- The log of the bytes each way ----
    // The latest log_capacity bytes (16 MiB of entries, some fifteen minutes of both ways at
    // 921600 baud): a phone that runs all day costs no more. Positions count every byte.
    static constexpr size_t log_capacity = size_t{1} << 20;
    const Ring<WireByte> &log() const { return log_; }
    void clear_log() { log_.clear(); }
    void set_log_capacity(size_t bytes) { log_.set_capacity(bytes); }
    // The bytes one way, in order, from log position `from` on (still kept).
    std::vector<uint8_t> bytes(Direction direction, size_t from = 0) const;

  private:
    Scheduler &clock_;
    // Events this wire scheduled are skipped once it is gone (the clock is shared).
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    Time pc_tx_free_ = 0;
    Time phone_tx_free_ = 0;
    uint64_t pc_tx_generation_ = 0; // bumped by a purge to abort bytes still queued
    uint64_t garble_position_ = 0;
    std::deque<uint8_t> rx_; // arrived at the PC, not yet read
    std::deque<uint8_t> tx_; // written by the PC, still on the line
    Ring<WireByte> log_{log_capacity};
};

} // namespace qvx::sim
